#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"

#include <algorithm>

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_parser.h"
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"
// OpenFst after the engine's logging.
#include <fst/concat.h>
#include <fst/shortest-path.h>

namespace zovoru {
namespace tts {
namespace {

const char kRequiredRule[] = "TOKENIZE_AND_CLASSIFY";
const char kContextMarker[] = "<pre></pre>";

}  // namespace

TokenizeAndClassifyGrm::TokenizeAndClassifyGrm()
    : GrmAlgorithm("tokenize_and_classify_grm") {}

bool TokenizeAndClassifyGrm::Setup(const TextnormParams& params,
                                   const Phonology* phonology,
                                   const LanguageLocale* locale,
                                   const WordLookup* lexicon,
                                   const MorphosyntacticFeatureMap* feature_map,
                                   const GrmManager* grm_manager) {
  set_grm_manager(grm_manager);
  set_rule(kRequiredRule);
  if (!Init()) return false;
  for (const FstRule& rule : params.tokenization_rule()) {
    if (!CheckRule(rule.name())) return false;
    if (!AddRule(rule.name(), rule.textnorm_level())) return false;
  }
  if (params.tokenization_rule().empty() &&
      !AddRule(kRequiredRule, google::protobuf::RepeatedField<int>())) {
    return false;
  }
  phonology_ = phonology;
  lexicon_ = lexicon;
  feature_map_ = feature_map;
  locale_ = locale;
  // "<pre></pre>" on the grammar's side, nothing on the text's.
  StringToFst(kContextMarker, &context_marker_);
  for (fst::StateIterator<fst::StdVectorFst> states(context_marker_);
       !states.Done(); states.Next()) {
    for (fst::MutableArcIterator<fst::StdVectorFst> arcs(&context_marker_,
                                                         states.Value());
         !arcs.Done(); arcs.Next()) {
      fst::StdArc arc = arcs.Value();
      arc.ilabel = 0;
      arcs.SetValue(arc);
    }
  }
  return true;
}

bool TokenizeAndClassifyGrm::AddRule(
    const std::string& name,
    const google::protobuf::RepeatedField<int>& levels) {
  const fst::Fst<Arc>* rule = grm_manager()->GetFst(name);
  if (rule == nullptr) {
    LOG(ERROR) << "TokenizeAndClassifyGrm: Missing FST " << name << ".";
    return false;
  }
  // Look-ahead rules were expanded when the archive was loaded; they keep
  // their type name and compose with a relabelled input.
  const GrmCore::LookAheadMode mode =
      rule->Type().find("ilabel_lookahead") != std::string::npos
          ? GrmCore::kLookAheadRequired
          : GrmCore::kLookAheadNone;
  for (int level = 0; level < 3; ++level) {
    if (levels.empty() ||
        std::find(levels.begin(), levels.end(), level) != levels.end()) {
      rule_tables_[level].push_back({name, mode});
    }
  }
  return true;
}

bool TokenizeAndClassifyGrm::Apply(Utterance* /*utterance*/,
                                   bool /*diagnostics*/) const {
  LOG(ERROR) << "Tokenizing a sentence's markup needs the lexicon's word "
                "records, which this build lacks";
  return false;
}

bool TokenizeAndClassifyGrm::Tokenize(const std::string& text, int level,
                                      bool first_say, bool last_say,
                                      Utterance* utterance,
                                      TextnormDiagnostics* diagnostics) const {
  if (text.empty()) return true;
  fst::StdVectorFst current;
  StringToFst(text, &current);
  if (!first_say) {
    fst::StdVectorFst marked(context_marker_);
    fst::Concat(&marked, current);
    current = marked;
  }
  if (!last_say) fst::Concat(&current, context_marker_);
  if (static_cast<unsigned>(level) > 2) {
    LOG(ERROR) << "Invalid value for textnorm_level";
    return false;
  }
  for (const RuleEntry& entry : rule_tables_[level]) {
    fst::StdVectorFst input(current);
    fst::StdVectorFst output;
    if (!RewriteFst(entry.name, entry.lookahead_mode, &input, &output,
                    diagnostics)) {
      LOG(ERROR) << "Failed to tokenize input: [" << text << "] with rule ["
                 << entry.name << "].";
      return false;
    }
    current.DeleteStates();
    fst::ShortestPath(output, &current, /*nshortest=*/1, /*unique=*/false,
                      /*first_path=*/false, fst::StdArc::Weight::Zero(),
                      fst::kNoStateId);
  }
  if (current.Start() == fst::kNoStateId) {
    LOG(ERROR) << "No shortest path after tokenization";
    return false;
  }
  if (!ProtobufParser(&current).Parse(utterance, /*set_type=*/true,
                                      /*fix_boundaries=*/true)) {
    LOG(ERROR) << "Error in reading token string.";
    return false;
  }
  return true;
}

void TokenizeAndClassifyGrm::AssignTokenTypes(
    LinguisticStructureHelper* helper, TextnormDiagnostics* diagnostics) const {
  auto* tokens = helper->mutable_structure()->mutable_tokens();
  for (Token& token : *tokens) {
    if (!token.has_name() && !token.has_type()) {
      token.set_type(Token::SEMIOTIC_CLASS);
      LogTokenType(token, "Setting type", "for unnamed and untyped token",
                   diagnostics);
    }
    if (token.has_letters() || token.has_verbatim()) {
      const std::string text =
          token.has_letters() ? token.letters() : token.verbatim();
      if (lexicon_ != nullptr && locale_ != nullptr &&
          lexicon_->HasSpelling(Utf8ToLower(*locale_, text))) {
        token.set_name(text);
        token.clear_letters();
        token.clear_verbatim();
        SetTokenTypeFromLexicon(*lexicon_, *locale_, &token);
      }
      LogTokenType(token, "Setting type", "for letter sequence token",
                   diagnostics);
    } else if (token.has_type()) {
      LogTokenType(token, "Leaving type", "unchanged for token", diagnostics);
    } else {
      if (lexicon_ != nullptr && locale_ != nullptr) {
        SetTokenTypeFromLexicon(*lexicon_, *locale_, &token);
      }
      LogTokenType(token, "Setting type", "for untyped token", diagnostics);
    }
  }
}

void TokenizeAndClassifyGrm::LogTokenType(
    const Token& token, const std::string& verb, const std::string& reason,
    TextnormDiagnostics* diagnostics) const {
  if (diagnostics == nullptr) return;
  DiagnosticsLog(name(), diagnostics)
      .Append(verb)
      .Append(" ")
      .Append(Token_Type_Name(token.type()))
      .Append(" ")
      .Append(reason)
      .Append(" [ name='")
      .Append(token.name())
      .Append("' spelling='")
      .Append(token.spelling())
      .Append("' ]");
}

}  // namespace tts
}  // namespace zovoru
