/*
 * Gives a type to the tokens that have none, walking the utterance from left to right. Apply joins
 * up to three neighbours into one text, rewrites it with the grammar, and parses the best path
 * straight into the first token. When no run is accepted, ClassifyByLexicon decides from the
 * token's name alone. Setup has to succeed before Apply, which reads the grammar, lexicon and
 * phonology kept there without changing them. A run that was consumed is jumped over, so its
 * tokens are not classified twice.
 */
#include "zovoru/tts/engine/textnorm/japanese/classify/classify_grm.h"

#include <algorithm>
#include <vector>

#include "base/logging.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_parser.h"
// OpenFst after the engine's logging.
#include <fst/shortest-path.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {
namespace {

const char kClassifyRule[] = "CLASSIFY";

}  // namespace

bool ClassifyGrm::Setup(const GrmManager* grm_manager,
                        const Phonology* phonology, const Lexicon* lexicon) {
  set_rule(kClassifyRule);
  set_grm_manager(grm_manager);
  // A failure leaves before the two pointers are stored, so they keep their earlier values.
  if (!Init()) return false;
  phonology_ = phonology;
  lexicon_ = lexicon;
  return true;
}

bool ClassifyGrm::BuildChunkText(const LinguisticStructure& structure,
                                 int start, int end, std::string* text) {
  // An empty range succeeds before the bounds are examined and leaves *text alone.
  if (start >= end) return true;
  if (start < 0 || end > structure.tokens_size()) return false;
  std::string result;
  for (int k = start; k < end; ++k) {
    const Token& token = structure.tokens(k);
    if (token.name().empty()) return false;
    // A typed token may only close a run. For "3", "本" (typed), "1" the run of three is refused,
    // but "3本" is still tried.
    if (k < end - 1 && token.has_type()) return false;
    result += token.name();
    // The blank after the last token is kept too, so a rule can tell "3 " from "3".
    if (token.has_next_space() && token.next_space()) result += " ";
  }
  *text += result;
  return true;
}

std::string ClassifyGrm::SemioticClassName(const Token& token) {
  // The order of the tests decides the name when several fields are set.
  if (token.has_cardinal()) return "CARDINAL";
  if (token.has_ordinal()) return "ORDINAL";
  if (token.has_digit()) return "DIGIT";
  if (token.has_decimal()) return "DECIMAL";
  if (token.has_fraction()) return "FRACTION";
  if (token.has_time()) return "TIME";
  if (token.has_measure()) return "MEASURE";
  if (token.has_percent()) return "PERCENT";
  if (token.has_date()) return "DATE";
  if (token.has_address()) return "ADDRESS";
  if (token.has_verbatim()) return "VERBATIM";
  if (token.has_letters()) return "LETTERS";
  return "UNDEFINED";
}

bool ClassifyGrm::Apply(Utterance* utterance, bool diagnostics) const {
  if (utterance == nullptr) {
    LOG(ERROR) << "Found null Utterance object.";
    return false;
  }
  TextnormDiagnostics* record = GetTextnormDiagnostics(utterance, diagnostics);
  // Creates the structure if it is absent, so even an empty utterance has one afterwards.
  LinguisticStructure* structure = utterance->mutable_linguistic();
  const int count = structure->tokens_size();
  for (int i = 0; i < count; ++i) {
    if (structure->tokens(i).has_type()) continue;
    bool classified = false;
    // Runs begin at the token being classified, longest first.
    for (int end = std::min(i + kMaxRunLength, count); end > i && !classified;
         --end) {
      std::string text;
      if (!BuildChunkText(*structure, i, end, &text)) continue;
      fst::StdVectorFst input;
      if (!StringToFst(text, &input)) {
        LOG(ERROR) << "Failed to compile chunk [" << text << "] into FST";
        return false;
      }
      fst::StdVectorFst output;
      // A failed or empty rewrite means that the grammar does not read this run, so a shorter one
      // is tried. The errors around it end the whole call instead.
      if (!RewriteFst(kClassifyRule, GrmCore::kLookAheadOptional, &input,
                      &output, record) ||
          output.Start() == fst::kNoStateId) {
        continue;
      }
      fst::StdVectorFst best;
      std::string error;
      if (!nlp_fst::BestPath(output, &best, &error)) {
        LOG(ERROR) << "Failed to classify [" << text << "] using grammar ["
                   << kClassifyRule << "]: " << error << ".";
        return false;
      }
      if (best.Start() == fst::kNoStateId) continue;
      Token* token = structure->mutable_tokens(i);
      if (!ProtobufParser(&best).ParseMessage(token)) {
        LOG(ERROR) << "Failed to parse token generated from [" << text
                   << "] using grammar [" << kClassifyRule << "]";
        return false;
      }
      token->set_type(Token::SEMIOTIC_CLASS);
      token->set_skip(false);
      // The last token of the run may have had a type, which is overwritten here: a WORD "本" after
      // "3" becomes a skipped part of the number.
      for (int k = i + 1; k < end; ++k) {
        Token* skipped = structure->mutable_tokens(k);
        skipped->set_skip(true);
        skipped->set_type(Token::SEMIOTIC_CLASS);
      }
      // The loop's own increment then lands on the first token after the run: i = 3 with end = 6
      // becomes 5, and the walk goes on at 6.
      i = end - 1;
      classified = true;
    }
    // i has not moved in this case, so it still names the token whose runs all failed.
    if (!classified) ClassifyByLexicon(structure->mutable_tokens(i), record);
  }
  return true;
}

void ClassifyGrm::ClassifyByLexicon(Token* token,
                                    TextnormDiagnostics* diagnostics) const {
  const std::string name = token->name();
  std::vector<LexicalWord> words;
  // Without a lexicon the list stays empty and the later branches decide.
  if (lexicon_ != nullptr) lexicon_->GetWordsFromSpelling(name, &words);
  if (words.size() == 1) {
    token->set_type(Token::WORD);
    token->set_spelling(name);
    token->set_wordid(words[0].id());
  } else if (words.size() > 1) {
    // No word id is set, since several words share the spelling and nothing here chooses between
    // them.
    token->set_type(Token::HOMOGRAPH);
    token->set_spelling(name);
  } else if (phonology_ != nullptr &&
             phonology_->spelling_regex().FullMatch(name)) {
    token->set_type(Token::EXL);
    token->set_spelling(name);
  } else {
    token->set_type(Token::SEMIOTIC_CLASS);
    // The name becomes a semiotic field, so SemioticClassName reports VERBATIM for this token.
    token->set_verbatim(name);
    token->set_skip(false);
  }
  if (diagnostics != nullptr) {
    DiagnosticsLog("classify_grm", diagnostics)
        .Append("Adding token not recognized as semiotic class [")
        .Append(DebugString(*token))
        .Append("].");
  }
}

}  // namespace tts
}  // namespace zovoru
