/*
 * Decides for character strings in an utterance which part is read as a word and which is spelled,
 * and rewrites the tokens accordingly. Apply walks the tokens and sends them down one of three
 * paths: classification, telephone parts or domain labels. All three rely on TagAndSplit, which
 * asks the ranker for a tagging and cuts the string where the tag changes. ClassifyToken then
 * changes token types and may insert a token, while the other two paths keep the token and change
 * the case of its text through RecasePart. Setup has to return true first, because the later steps
 * dereference the locale and the lexicon lookup it creates last.
 */
#include "zovoru/tts/engine/textnorm/lseq/lseq_classifier.h"

#include <vector>

#include "base/logging.h"
#include "strings/strip.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"
#include "zovoru/tts/engine/utterance/token_util.h"

namespace zovoru {
namespace tts {
namespace {

const char kAbstractifyRule[] = "ABSTRACTIFY";
// Groups 1 and 2 are filled for taggings that begin with "A", groups 3 and 4 for those that begin
// with "L". A third run, as in "ALA", does not match as a whole.
const char kTaggingPattern[] = "(A+)(L*)|(L+)(A*)";

bool HasAsciiDigit(const std::string& text) {
  for (char c : text) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

// Empty pieces are kept so that joining with the same separator restores the text: "a..b" gives
// "a", "" and "b".
std::vector<std::string> SplitKeepEmpty(const std::string& text, char c) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(c, start);
    if (end == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

LseqClassifier::LseqClassifier()
    : GrmAlgorithm("lseq_classifier"),
      ranker_(std::make_unique<LinearLseqRanker>(kAbstractifyRule)) {}

bool LseqClassifier::Setup(const CompactRankerModel& model,
                           const Phonology& phonology, const Lexicon* lexicon,
                           const GrmManager* grm_manager) {
  set_rule(kAbstractifyRule);
  set_grm_manager(grm_manager);
  if (!Init()) return false;
  if (!ranker_->Setup(grm_manager, lexicon)) {
    LOG(ERROR) << "Failed to setup LinearLseqRanker.";
    return false;
  }
  if (!ranker_->LoadCompactModel(model)) {
    LOG(ERROR) << "Failed to load model for LinearLseqRanker.";
    return false;
  }
  // Reached after the grammar, ranker and model checks have passed. An earlier return leaves the
  // locale and the lookup null, so the object must not be used after a failed Setup.
  locale_ = std::make_unique<LanguageLocale>(
      LocaleForLanguageCode(phonology.language()));
  tagging_pattern_ = std::make_unique<RE2>(kTaggingPattern);
  lexicon_ = lexicon;
  lookup_ = std::make_unique<LexiconWordLookup>(lexicon);
  language_ = phonology.language();
  return true;
}

bool LseqClassifier::Apply(Utterance* utterance, bool diagnostics) const {
  TextnormDiagnostics* record = GetTextnormDiagnostics(utterance, diagnostics);
  LinguisticStructureHelper editor(utterance);
  LinguisticStructure* structure = editor.mutable_structure();
  // Goes backwards because ClassifyToken may insert a token behind the current one. The insertion
  // then shifts positions already handled, and the new token is not visited again.
  for (int i = structure->tokens_size() - 1; i >= 0; --i) {
    Token* token = structure->mutable_tokens(i);
    if (token->type() == Token::EXL && !token->spelling().empty()) {
      std::string tagging, first, second;
      float score = 0;
      if (TagAndSplit(token->spelling(), &tagging, &first, &second, &score)) {
        ClassifyToken(i, tagging, first, second, &editor, score, record);
      }
    } else if (token->type() == Token::SEMIOTIC_CLASS &&
               token->has_telephone()) {
      NormalizeTelephone(token, record);
    } else if (language_ == "en" && token->type() == Token::SEMIOTIC_CLASS &&
               token->has_electronic()) {
      NormalizeDomain(token, record);
    }
  }
  return true;
}

bool LseqClassifier::TagAndSplit(const std::string& word, std::string* tagging,
                                 std::string* first_part,
                                 std::string* second_part, float* score) const {
  ranker_->Rank(word, tagging, score);
  if (tagging->empty()) return false;
  const std::vector<std::string> chars = SplitUtf8Characters(word);
  // The cut below pairs tags with characters by index, so both counts must agree. Characters are
  // counted, not bytes, since a UTF-8 character can take several bytes.
  if (tagging->size() != chars.size()) {
    LOG(ERROR) << "Mismatching tagging size: " << word << " vs. " << *tagging;
    return false;
  }
  std::string groups[4];
  if (tagging_pattern_ == nullptr ||
      !RE2::FullMatch(*tagging, *tagging_pattern_, &groups[0], &groups[1],
                      &groups[2], &groups[3])) {
    LOG(ERROR) << "Unknown tagging format: " << *tagging;
    return false;
  }
  // Groups of the alternative that did not match are empty, so two empty groups mean the tagging
  // begins with "L". For "xyznews" tagged "LLLAAAA" the first run is "LLL", which gives "xyz" and
  // "news"; a uniform tagging leaves the second part empty.
  std::string first_run = groups[0];
  if (groups[0].empty() && groups[1].empty()) first_run = groups[2];
  first_part->clear();
  second_part->clear();
  for (size_t i = 0; i < chars.size(); ++i) {
    (i < first_run.size() ? first_part : second_part)->append(chars[i]);
  }
  return true;
}

void LseqClassifier::ClassifyToken(int index, const std::string& tagging,
                                   const std::string& first_part,
                                   const std::string& second_part,
                                   LinguisticStructureHelper* editor,
                                   float score,
                                   TextnormDiagnostics* diagnostics) const {
  if (tagging.empty()) return;
  Token* token = editor->mutable_token(index);
  if (token == nullptr) return;
  // Old letters are dropped before the case is chosen, so a token read as a word ends up without
  // any; its type and spelling stay as they were.
  token->clear_letters();
  const bool has_l = tagging.find('L') != std::string::npos;
  const bool has_a = tagging.find('A') != std::string::npos;
  if (!has_l) {
    if (diagnostics != nullptr && log_scores_) {
      DiagnosticsLog(name(), diagnostics)
          .Append("Classifying token [")
          .AppendToken(*token)
          .Append("] as ASWD, Score: ")
          .Append(score);
    }
    return;
  }
  if (!has_a) {
    if (diagnostics != nullptr) {
      DiagnosticsLog(name(), diagnostics)
          .Append("Classifying token [")
          .AppendToken(*token)
          .Append("] as LSEQ, setting its type to SEMIOTIC_CLASS.");
      if (log_scores_) {
        DiagnosticsLog(name(), diagnostics).Append(" Score: ").Append(score);
      }
    }
    // The letters come from the token's name, while the tagging was made on its spelling. Clearing
    // the spelling and changing the type takes the token out of the group that Apply classifies.
    token->set_letters(token->name());
    token->clear_spelling();
    token->set_type(Token::SEMIOTIC_CLASS);
    return;
  }
  // A split: the visited token keeps the first part, a new token behind it
  // takes the second.
  const Token whole = *token;
  // Inserting can move the stored tokens, so the pointer is fetched again afterwards, and the copy
  // in whole keeps the original fields for the log, positions and parent link.
  Token* added = editor->InsertToken(index);
  if (added == nullptr) return;
  token = editor->mutable_token(index);
  token->set_name(first_part);
  added->set_name(second_part);
  const bool word_first = tagging[0] == 'A';
  Token* spelled = word_first ? added : token;
  Token* read = word_first ? token : added;
  spelled->set_letters(spelled->name());
  spelled->clear_spelling();
  spelled->set_type(Token::SEMIOTIC_CLASS);
  SetTokenTypeFromLexicon(*lookup_, *locale_, read);
  if (diagnostics != nullptr) {
    DiagnosticsLog(name(), diagnostics)
        .Append("Splitting token [")
        .AppendToken(whole)
        .Append("] into [")
        .Append(first_part)
        .Append("] and [")
        .Append(second_part)
        .Append("] resulting in [")
        .AppendToken(*token)
        .Append("] and [")
        .AppendToken(*added)
        .Append("].");
    if (log_scores_) {
      DiagnosticsLog(name(), diagnostics).Append(" Score: ").Append(score);
    }
  }
  // Text positions count UTF-16 code units, like every token position; a
  // second part longer than the positions before it leaves them alone.
  if (whole.has_end_index() &&
      TextPositionLength(second_part) <= whole.end_index() + 1ull) {
    // The guard keeps the subtraction from going below zero: with an inclusive end index of 6
    // there are 7 positions, so a second part of up to 7 units passes. The scratch token receives
    // the first half's positions, and taking just its end index leaves the name and type set above
    // intact.
    Token positions;
    SplitTextPositions(whole, second_part, &positions, added);
    token->set_end_index(positions.end_index());
  }
  // Both halves come from the same source element, so the new token gets the parent of the
  // original.
  if (whole.has_links() && whole.links().has_parent()) {
    added->mutable_links()->set_parent(whole.links().parent());
  }
}

void LseqClassifier::NormalizeTelephone(
    Token* token, TextnormDiagnostics* diagnostics) const {
  const Telephone before = token->telephone();
  float last_score = 0;
  Telephone* telephone = token->mutable_telephone();
  for (std::string& part : *telephone->mutable_number_part()) {
    // Ranking works on the lower-cased part. If no tagging is found, the part keeps its original
    // case, because the result is written back only on success.
    std::string text = Utf8ToLower(*locale_, part);
    std::string tagging, first, second;
    if (TagAndSplit(text, &tagging, &first, &second, &last_score)) {
      RecasePart(tagging, first, &text, /*spaced=*/false);
      part = text;
    }
  }
  if (diagnostics != nullptr) {
    DiagnosticsLog(name(), diagnostics)
        .Append("Normalized telephone [")
        .Append(before)
        .Append("] to [")
        .Append(*telephone)
        .Append("]");
    if (log_scores_) {
      DiagnosticsLog(name(), diagnostics)
          .Append("with score ")
          .Append(last_score);
    }
  }
}

void LseqClassifier::NormalizeDomain(Token* token,
                                     TextnormDiagnostics* diagnostics) const {
  const Electronic before = token->electronic();
  if (!before.has_domain()) return;
  float last_score = 0;
  std::vector<std::string> pieces = SplitKeepEmpty(before.domain(), '.');
  // The last label is left out, so in "xyznews.com" only "xyznews" is ranked, and a domain without
  // a dot stays as it is.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    std::string text = Utf8ToLower(*locale_, pieces[i]);
    if (text == "www") continue;
    std::string tagging, first, second;
    if (TagAndSplit(text, &tagging, &first, &second, &last_score)) {
      RecasePart(tagging, first, &text, /*spaced=*/true);
      pieces[i] = text;
    }
  }
  std::string domain;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) domain += ".";
    domain += pieces[i];
  }
  token->mutable_electronic()->set_domain(domain);
  if (diagnostics != nullptr) {
    DiagnosticsLog(name(), diagnostics)
        .Append("Normalized electronic [")
        .Append(before)
        .Append("] to [")
        .Append(token->electronic())
        .Append("]");
    if (log_scores_) {
      DiagnosticsLog(name(), diagnostics)
          .Append(" with score ")
          .Append(last_score);
    }
  }
}

// Returns the text unchanged when the lexicon has it as a whole or it contains a digit; both
// callers pass lower case, so such text ends up in lower case. Otherwise the two pieces get
// opposite treatment, chosen by the first tag.
void LseqClassifier::RecasePart(const std::string& tagging,
                                const std::string& first_part,
                                std::string* text, bool spaced) const {
  if (lexicon_ != nullptr && lexicon_->HasSpelling(*text)) return;
  if (HasAsciiDigit(*text)) return;
  // The length is in bytes. It falls on a character boundary because the first part was cut from
  // this same text, and the minimum keeps substr within range.
  const size_t k = std::min(first_part.size(), text->size());
  std::string left = text->substr(0, k);
  std::string right = text->substr(k);
  const bool word_first = !tagging.empty() && tagging[0] == 'A';
  RecasePiece(&left, word_first, spaced);
  RecasePiece(&right, !word_first, spaced);
  *text = left + right;
  // Spaced pieces carry a blank at both ends to separate them from a neighbouring word: "xyznews"
  // becomes " X Y Z " plus "news", and stripping leaves "X Y Z news". It also removes the blanks
  // made from an empty second piece.
  StripWhiteSpace(text);
}

void LseqClassifier::RecasePiece(std::string* text, bool as_word,
                                 bool spaced) const {
  if (as_word) {
    *text = Utf8ToLower(*locale_, *text);
    return;
  }
  *text = Utf8ToUpper(*locale_, *text);
  if (spaced) {
    std::string joined = " ";
    const std::vector<std::string> chars = SplitUtf8Characters(*text);
    for (size_t i = 0; i < chars.size(); ++i) {
      if (i > 0) joined += " ";
      joined += chars[i];
    }
    *text = joined + " ";
  }
}

}  // namespace tts
}  // namespace zovoru
