/*
 * Flattens the blank-separated words of all token names into one list, so that the analyzer sees
 * the utterance as a single sequence, then spreads the analyses back over the tokens. Init has to
 * come first, since Apply refuses to run without an analyzer and a map. The first pass collects
 * words and gives nameless semiotic tokens the map's default features; the second stores the
 * analyses and leaves the merging to ApplyFeaturesForSemioticToken. Both passes edit the utterance
 * in place, with no rollback when a later token fails.
 */
#include "zovoru/tts/engine/textnorm/analyze_morphology/analyze_morphology.h"

#include <vector>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "nlp/morphology/morphology.h"
#include "zovoru/tts/engine/phonology/base/spelling_stress.h"
#include "zovoru/tts/engine/textnorm/analyze_morphology/morphosyntactic_utils.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"

namespace zovoru {
namespace tts {

void AnalyzeMorphology::Init(
    const nlp::morphology::PortableSequenceAnalyzer* analyzer,
    const MorphosyntacticFeatureMap* feature_map,
    const std::string& stress_mark, const std::string& secondary_stress_mark) {
  analyzer_ = analyzer;
  feature_map_ = feature_map;
  stress_mark_ = stress_mark;
  secondary_stress_mark_ = secondary_stress_mark;
}

bool AnalyzeMorphology::Apply(Utterance* utterance, bool diagnostics) const {
  // Checked before the utterance is touched, so a step without Init leaves it unchanged.
  if (analyzer_ == nullptr || feature_map_ == nullptr) {
    LOG(ERROR) << "The morphological analysis step is not initialized";
    return false;
  }
  TextnormDiagnostics* log = GetTextnormDiagnostics(utterance, diagnostics);
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  std::vector<std::string> words;
  // Runs parallel to words: token_of[k] is the index of the token that words[k] came from.
  std::vector<int> token_of;
  words.reserve(tokens->size());
  token_of.reserve(tokens->size());
  for (int t = 0; t < tokens->size(); ++t) {
    Token* token = tokens->Mutable(t);
    if (token->has_name()) {
      const std::string& name = token->name();
      if (!IsStructurallyValid(name)) {
        LOG(ERROR) << "Token name is not valid UTF8: [" << name << "].";
        return false;
      }
      size_t i = 0;
      // Only blanks split a name, and runs of them give no empty words: "  в1 " yields just "в"
      // once the stress mark "1" is removed.
      while (i < name.size()) {
        size_t j = name.find(' ', i);
        if (j == std::string::npos) j = name.size();
        if (j > i) {
          token_of.push_back(t);
          words.push_back(RemoveStressMarks(name.substr(i, j - i), stress_mark_,
                                            secondary_stress_mark_));
        }
        i = j + 1;
      }
    } else if (token->type() == Token::SEMIOTIC_CLASS) {
      // The last argument false keeps features the token already has; the defaults only fill a
      // gap.
      if (!SetMorphosyntacticFeatures(feature_map_->default_features(), token,
                                      false)) {
        LOG(ERROR) << "Failed to set default morphosyntactic features!";
        return false;
      }
    }
  }
  std::vector<nlp::morphology::AttributeMap> analyses;
  const bool analyzed = analyzer_->Analyze(words, &analyses, nullptr);
  // With no words there is nothing to spread back, so the analyzer's result does not matter here.
  if (words.empty()) return true;
  // The analyzer gives up at a word without analyses; every word needs one.
  if (!analyzed || analyses.size() != words.size()) {
    LOG(ERROR) << "Morphological analysis failed: " << analyses.size()
               << " analyses for " << words.size() << " words";
    return false;
  }
  for (size_t k = 0; k < words.size(); ++k) {
    Token* token = tokens->Mutable(token_of[k]);
    const std::string s = ::nlp::morphology::AnalysisToString(analyses[k]);
    if (log != nullptr) {
      DiagnosticsLog(name(), log)
          .Append("Setting in token [")
          .AppendToken(*token)
          .Append("] the features [")
          .Append(s)
          .Append("]");
    }
    token->mutable_syntax()->add_pendrell_analyzer_features(s);
    // token_of never decreases, so comparing with the previous entry finds a token's first word:
    // for "в доме" in token 0, k = 0 qualifies and k = 1 does not.
    const bool first_word = k == 0 || token_of[k] != token_of[k - 1];
    if (token->type() == Token::SEMIOTIC_CLASS && first_word) {
      if (!ApplyFeaturesForSemioticToken(token, analyses[k], *feature_map_)) {
        return false;
      }
      if (log != nullptr) {
        std::string features;
        // Read back from the token, so the record shows the merged features and not the raw
        // analysis.
        GetMorphosyntacticFeatures(*token, &features);
        DiagnosticsLog(name(), log)
            .Append("Updated token [")
            .AppendToken(*token)
            .Append("] with features [")
            .Append(features)
            .Append("]");
      }
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
