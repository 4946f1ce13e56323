/*
 * Decides where a Finnish word or compound part changes its ending because of what follows, and
 * edits the pronunciation texts accordingly. Init loads the suffix rules and both word lists and
 * fills the phoneme classes, which the other methods only read. Both public Apply methods feed
 * ApplyToSequence, which classes the first phoneme of the following text and then asks the
 * matching trigger method about the preceding spelling. Edits are appended to the preceding text,
 * while the following text is only read.
 */
#include "zovoru/tts/engine/textnorm/pronounce/finnish/finnish_sandhi.h"

#include "base/logging.h"
#include "zovoru/tts/engine/base/text_message_parse.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"

namespace zovoru {
namespace tts {

namespace {

// The bytes of a multi-byte UTF-8 letter such as ä never equal one of these, so trimming cannot
// cut a letter apart.
bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

std::string StripAscii(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsAsciiSpace(text[begin])) ++begin;
  while (end > begin && IsAsciiSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void StripTrailing(std::string* text) {
  while (!text->empty() && IsAsciiSpace(text->back())) text->pop_back();
}

// The comparison is by bytes, and an empty suffix fits every string, so a rule with an empty
// spelling would match any word.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Blank lines are skipped and duplicates collapse in the set. The caller supplies the message, so
// the log tells which list failed.
bool ReadWords(FileResource* file, const char* message,
               std::unordered_set<std::string>* words) {
  std::string contents;
  if (file == nullptr || file->ReadToString(&contents, -1) < 0) {
    LOG(ERROR) << message;
    return false;
  }
  size_t i = 0;
  // The bound includes the end so that a last line without a newline is read too. For "a\r\nb" the
  // lines start at 0 and 3, trimming removes the "\r", and the next start, 5, ends the loop.
  while (i <= contents.size()) {
    size_t j = contents.find('\n', i);
    if (j == std::string::npos) j = contents.size();
    const std::string word = StripAscii(contents.substr(i, j - i));
    if (!word.empty()) words->insert(word);
    i = j + 1;
  }
  return true;
}

}  // namespace

void FinnishSandhi::BuildPhonemeClasses() {
  // Names are stored without stress digits, which FirstPhonemeClass removes before its lookup. A
  // name in neither list, such as "sil" or "gl", falls into class 2 and causes no boundary effect.
  for (const char* consonant : {"b", "d", "f", "g", "h", "j", "k", "l", "m",
                                "n", "p", "r", "s", "t", "v", "sh", "zh"}) {
    phoneme_classes_[consonant] = 0;
  }
  for (const char* vowel :
       {"i",   "ii", "e",   "ee", "ae", "aee", "y",  "yy", "oe",
        "oee", "a",  "aa",  "u",  "uu", "o",   "oo", "ai", "aei",
        "oi",  "ei", "oei", "ui", "yi", "au",  "ou", "eu", "iu",
        "aey", "ey", "oey", "iy", "uo", "ie",  "yoe"}) {
    phoneme_classes_[vowel] = 1;
  }
}

bool FinnishSandhi::Init(FileResource* rules_file,
                         FileResource* exception_words_file,
                         FileResource* glottalizing_words_file) {
  BuildPhonemeClasses();
  std::string contents;
  rules_.Clear();
  std::string detail;
  // The binary form is tried first and the text form only when that fails. If the file cannot be
  // read at all, detail stays empty and the log line ends without it.
  if (rules_file == nullptr || rules_file->ReadToString(&contents, -1) < 0 ||
      !(ParseWithinLoadScope(&rules_,
                             [&contents](google::protobuf::Message* target) {
                               return target->ParseFromString(contents);
                             }) ||
        ParseTextMessage(contents, &rules_, &detail))) {
    LOG(ERROR) << "Could not read or parse germinates rules"
               << (detail.empty() ? "" : ": ") << detail << ".";
    return false;
  }
  DropUnknownFields(&rules_);
  if (!ReadWords(exception_words_file, "Failed reading exception_words_file!",
                 &exception_words_)) {
    return false;
  }
  return ReadWords(glottalizing_words_file,
                   "Failed reading glottalizing_words_file!",
                   &glottalizing_words_);
}

int32 FinnishSandhi::FirstPhonemeClass(const std::string& text) const {
  if (text.empty()) return 2;
  // Only the piece before the first blank counts: "aa1 . t o0" gives "aa1", then "aa", class 1. A
  // text that starts with a blank has an empty piece and gets class 2, which also keeps back() off
  // an empty string.
  std::string piece = text.substr(0, text.find(' '));
  if (piece.empty()) return 2;
  if (piece.back() >= '0' && piece.back() <= '9') piece.pop_back();
  const auto it = phoneme_classes_.find(piece);
  return it == phoneme_classes_.end() ? 2 : it->second;
}

bool FinnishSandhi::MatchesGeminationRule(const std::string& spelling,
                                          const std::string& text) const {
  // The exception list is checked before the rules, so no suffix can select a word on it.
  if (exception_words_.count(spelling) != 0) return false;
  for (const FinnishSandhiSuffixRule& rule : rules_.suffix_rule()) {
    if (!EndsWith(spelling, rule.spelling())) continue;
    if (!rule.long_word_only()) return true;
    // Dots separate syllables, so two dots mean at least three syllables: "k a1 . t o0" has one
    // and is too short. A rule that fails here does not end the search, as a later one may still
    // match.
    size_t dots = 0;
    for (const char c : text) dots += c == '.' ? 1 : 0;
    if (dots >= 2) return true;
  }
  return false;
}

bool FinnishSandhi::MatchesGlottalizationRule(
    const std::string& spelling) const {
  if (exception_words_.count(spelling) != 0) return false;
  for (const FinnishSandhiSuffixRule& rule : rules_.suffix_rule()) {
    // Rules marked gemination_only are passed over here, and the length condition of
    // long_word_only plays no part.
    if (!rule.gemination_only() && EndsWith(spelling, rule.spelling())) {
      return true;
    }
  }
  return false;
}

bool FinnishSandhi::IsGlottalizingWord(const std::string& spelling) const {
  return glottalizing_words_.count(spelling) != 0;
}

bool FinnishSandhi::TriggersGemination(const std::string& spelling,
                                       const std::string& text) const {
  // The word list is asked first and does not consult the exceptions, so a spelling on both lists
  // still triggers.
  return IsGlottalizingWord(spelling) || MatchesGeminationRule(spelling, text);
}

bool FinnishSandhi::TriggersGlottalization(const std::string& spelling) const {
  return IsGlottalizingWord(spelling) || MatchesGlottalizationRule(spelling);
}

void FinnishSandhi::ApplyToSequence(bool across_words,
                                    const std::vector<std::string>& spellings,
                                    std::vector<std::string>* texts,
                                    TextnormDiagnostics* diagnostics) const {
  // Spellings and texts pair up by index; entries beyond the shorter list are left alone, and a
  // single entry has no boundary.
  const size_t n = std::min(spellings.size(), texts->size());
  if (n < 2) return;
  for (size_t i = 0; i + 1 < n; ++i) {
    std::string& current = (*texts)[i];
    // Going left to right, the following text is read before its own turn to be changed, so each
    // pair sees its original first phoneme.
    const std::string& next = (*texts)[i + 1];
    const int32 next_class = FirstPhonemeClass(next);
    const char* effect = nullptr;
    if (next_class == 0) {
      if (!TriggersGemination(spellings[i], current)) continue;
      const std::string stripped = StripAscii(next);
      // Trailing blanks go first so that exactly one blank precedes the added phoneme. Before "k
      // a1 . t o0", the text "s a1 . d e0" becomes "s a1 . d e0 k".
      StripTrailing(&current);
      current += " " + stripped.substr(0, stripped.find(' '));
      effect = "Gemination between '";
    } else if (across_words && next_class == 1 &&
               TriggersGlottalization(spellings[i])) {
      // Before a vowel, as in "o1 n", the text "s a1 . d e0" becomes "s a1 . d e0 gl". Compound
      // parts never get here, because they pass across_words as false.
      StripTrailing(&current);
      current += " gl";
      effect = "Glottalization between '";
    } else {
      continue;
    }
    if (diagnostics != nullptr) {
      DiagnosticsLog(name_, diagnostics)
          .Append(effect)
          .Append(spellings[i])
          .Append("' with pron '")
          .Append(current)
          .Append("' and '")
          .Append(spellings[i + 1])
          .Append("' with pron '")
          .Append(next)
          .Append("'.");
    }
  }
}

bool FinnishSandhi::ApplyBetweenWords(const std::vector<Word>& words,
                                      std::vector<std::string>* texts,
                                      TextnormDiagnostics* diagnostics) const {
  std::vector<std::string> spellings;
  for (const Word& word : words) spellings.push_back(word.spelling());
  ApplyToSequence(true, spellings, texts, diagnostics);
  return true;
}

bool FinnishSandhi::ApplyWithinCompound(
    const Word& /*word*/, const std::vector<std::string>& parts,
    std::vector<std::string>* texts, TextnormDiagnostics* diagnostics) const {
  // The parts' own spellings, not that of the whole word, are matched against the rules and lists.
  ApplyToSequence(false, parts, texts, diagnostics);
  return true;
}

}  // namespace tts
}  // namespace zovoru
