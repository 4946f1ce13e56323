/*
 * Recognizes lexicon files by their first tokens, supplies the base class's fallback answers and
 * compares two lexicons. ReadType and CheckHeader walk the same header grammar: a text header of
 * two tokens, or a trie magic, a lexicon word, a format word and a format value. Both move the
 * resource as they read, so where it stands afterwards depends on the kind, the rewind flag and
 * the point of failure. The comparison uses just the virtual queries, so it works across kinds.
 */
#include "zovoru/kelvo/engine/phonology/lexicon/lexicon.h"

#include <algorithm>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

namespace {

// The quotes belong to the second token and must be present for a match.
bool IsTextHeader(const std::string& first, const std::string& second) {
  return first == "header:" && second == "\"CombinedLexicon\"";
}

bool IsTrieMagic(const std::string& token) {
  return token == "DUVEDURO_ZIVA" || token == "DrennickCorvFile";
}

bool IsLexiconWord(const std::string& token) {
  return token == "lexicon" || token == "Lexicon";
}

bool IsFormatWord(const std::string& token) {
  return token == "Format" || token == "Version";
}

}  // namespace

std::string LexiconTypeToString(int type) {
  switch (type) {
    case COMBINED:
      return "combined";
    case COMPRESSED_SPELLINGS_MARISA:
      return "compressed_spellings_marisa";
    default:
      return "undefined or obsolete!";
  }
}

// Only the blank character cuts; a tab stays inside its piece. For "  b   i " the empty stretches
// are skipped and the result is "b", "i".
std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    // Without this, end + 1 would wrap from npos to 0 and the loop would start over forever.
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// This fallback reports an error, while the map and by-id fallbacks below return empty results
// silently. A caller cannot tell those from a word that is absent.
bool Lexicon::ContainsPron(const std::string&, const std::string&) const {
  KELVO_LOG(LogError,
            "ContainsPron() method not defined for this lexicon type");
  return false;
}

Lexicon::StringMap Lexicon::GetPronunciationMap(const std::string&) const {
  return StringMap();
}

std::string Lexicon::GetPronunciationById(const std::string&,
                                          const std::string&) const {
  return "";
}

std::vector<std::string> Lexicon::GetPhonesById(const std::string&,
                                                const std::string&) const {
  return {};
}

Lexicon::StringMap Lexicon::GetSpellingMap(const std::string&) const {
  return StringMap();
}

std::string Lexicon::GetSpellingById(const std::string&,
                                     const std::string&) const {
  return "";
}

tts::LexiconProto_Entry_Syntax Lexicon::GetSyntax(const std::string&) const {
  KELVO_LOG(LogWarn, "Syntax field not available for this type of lexicon");
  return tts::LexiconProto_Entry_Syntax_UNSPECIFIED;
}

std::string Lexicon::GetComment(const std::string&) const {
  KELVO_LOG(LogWarn, "Comment field not available for this type of lexicon");
  return "";
}

// Works for any kind through its own GetWordIdsFromSpelling, at the cost of building the whole id
// list.
bool Lexicon::HasSpelling(const std::string& spelling) const {
  return !GetWordIdsFromSpelling(spelling).empty();
}

Lexicon::Homographs Lexicon::FindHomographs() const {
  KELVO_LOG(LogError, "FindHomographs not defined for this lexicon type");
  return Homographs();
}

bool Lexicon::Compare(const Lexicon& other) const {
  return CompareLexicons(*this, other);
}

// The header errors return with the tokens already consumed, whatever `rewind` says, so a caller
// that wants to try again must seek back itself.
int Lexicon::ReadType(tts::FileResource* resource, bool rewind) {
  const std::string first = ReadToken(resource);
  const std::string second = ReadToken(resource);
  if (IsTextHeader(first, second)) {
    // Rewinds even when not asked to, because the header is itself a field of the text message and
    // the parser must read it again.
    resource->Seek(0, 0);
    return COMBINED;
  }
  if (!IsTrieMagic(first)) {
    KELVO_LOG(LogError, "Bad Header in lexicon file");
    return UNDEFINED;
  }
  if (!IsLexiconWord(second)) {
    KELVO_LOG(LogError, "File is not a lexicon file");
    return UNDEFINED;
  }
  const std::string format_word = ReadToken(resource);
  const std::string format = ReadToken(resource);
  if (!IsFormatWord(format_word)) {
    KELVO_LOG(LogError, "Bad Header in lexicon file, expected 'Format' field");
    return UNDEFINED;
  }
  // Comes before the format test, so a file with an unsupported format is rewound as well.
  if (rewind) resource->Seek(0, 0);
  // The format is compared as text, so "5" without the zero does not match.
  if (format == "05") return COMPRESSED_SPELLINGS_MARISA;
  KELVO_LOG(LogError, "Lexicon cannot be parsed: Unsupported format \"%s\"",
            format.c_str());
  return UNDEFINED;
}

// True means no more than "not a text lexicon": an unrecognized header gives UNDEFINED, which also
// differs from COMBINED.
bool Lexicon::IsCompressedFile(tts::FileResource* resource, bool rewind) {
  return ReadType(resource, rewind) != COMBINED;
}

bool Lexicon::CheckHeader(tts::FileResource* resource, bool rewind) {
  const std::string first = ReadToken(resource);
  const std::string second = ReadToken(resource);
  if (IsTextHeader(first, second)) {
    resource->Seek(0, 0);
    return true;
  }
  if (!IsTrieMagic(first)) {
    KELVO_LOG(LogError, "Bad Header in lexicon file");
    return false;
  }
  if (!IsLexiconWord(second)) {
    KELVO_LOG(LogError, "File is not a lexicon file");
    return false;
  }
  const std::string format_word = ReadToken(resource);
  // The format value is read to get past it but not judged, so a header that passes here can still
  // be refused by ReadType.
  ReadToken(resource);
  if (!IsFormatWord(format_word)) {
    KELVO_LOG(LogError,
              "Bad header in lexicon file, expected 'Format' field, got "
              "\"%s\" instead",
              format_word.c_str());
    return false;
  }
  if (rewind) {
    resource->Seek(0, 0);
  } else {
    const int c = resource->Getc();
    // Steps back over any character but a newline, so that a body starting right here keeps its
    // first byte. A negative result means no character was read, and there is nothing to undo.
    if (c >= 0 && c != '\n') resource->Seek(1, -1);
  }
  return true;
}

// Stops at the first difference and logs it. Later variants, comments and syntax are not looked
// at, so true does not mean that the entries are identical.
bool CompareLexicons(const Lexicon& self, const Lexicon& other) {
  // With no text lexicon on either side, nothing is compared, not even word ids, and the answer is
  // true.
  if (self.type() != COMBINED && other.type() != COMBINED) {
    KELVO_LOG(LogWarn, "[lexicon] Not comparing spellings lexicons");
    return true;
  }
  KELVO_LOG(LogDebug, "[lexicon] Comparing word ID lists ...");
  std::vector<std::string> mine = self.GetAllWordIds();
  std::vector<std::string> theirs = other.GetAllWordIds();
  // Stored order may differ between kinds and after edits, so both copies are sorted first. The
  // size check that follows keeps the index into the second list within range.
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  if (mine.size() != theirs.size()) {
    KELVO_LOG(LogError,
              "Word ID list lengths mismatch: (this) %d word ids != (other) "
              "%d word ids",
              static_cast<int>(mine.size()), static_cast<int>(theirs.size()));
    return false;
  }
  for (size_t i = 0; i < mine.size(); ++i) {
    if (mine[i] != theirs[i]) {
      KELVO_LOG(LogError, "Mismatch: (this) \"%s\" <--> (other) \"%s\"\n",
                mine[i].c_str(), theirs[i].c_str());
      return false;
    }
  }
  KELVO_LOG(LogDebug, "[lexicon] Comparing pronunciations ...");
  for (const std::string& word_id : mine) {
    // Comparing phone lists instead of strings makes differences in blanks irrelevant. A word
    // without pronunciations on either side gives two empty lists, which match.
    const std::vector<std::string> a = self.GetPhones(word_id, 0);
    const std::vector<std::string> b = other.GetPhones(word_id, 0);
    if (a.size() != b.size()) {
      KELVO_LOG(LogError,
                "Test failed for word ID \"%s\": Mismatching number of "
                "phonemes",
                word_id.c_str());
      return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
      if (a[k] != b[k]) {
        KELVO_LOG(LogError,
                  "Test failed for word ID \"%s\": (this) \"%s\" != (other) "
                  "\"%s\"",
                  word_id.c_str(), a[k].c_str(), b[k].c_str());
        return false;
      }
    }
  }
  const auto lists_spellings = [](int type) {
    return type == COMBINED || type == COMPRESSED_SPELLINGS_MARISA;
  };
  // An UNDEFINED lexicon on either side ends the comparison here, with success based on word ids
  // and pronunciations.
  if (!lists_spellings(self.type()) || !lists_spellings(other.type())) {
    return true;
  }
  KELVO_LOG(LogDebug, "[lexicon] Comparing spellings ...");
  std::vector<std::string> my_spellings = self.GetAllSpellings();
  std::vector<std::string> their_spellings = other.GetAllSpellings();
  std::sort(my_spellings.begin(), my_spellings.end());
  std::sort(their_spellings.begin(), their_spellings.end());
  if (my_spellings.size() != their_spellings.size()) {
    KELVO_LOG(LogError,
              "Spelling list lengths mismatch: (this) %d spellings != (other) "
              "%d spellings",
              static_cast<int>(my_spellings.size()),
              static_cast<int>(their_spellings.size()));
    return false;
  }
  for (size_t i = 0; i < my_spellings.size(); ++i) {
    const std::string& spelling = my_spellings[i];
    if (spelling != their_spellings[i]) {
      KELVO_LOG(LogError, "Mismatch: (this) \"%s\" <--> (other) \"%s\"\n",
                spelling.c_str(), their_spellings[i].c_str());
      return false;
    }
    const std::vector<std::string> a = self.GetWordIdsFromSpelling(spelling);
    const std::vector<std::string> b = other.GetWordIdsFromSpelling(spelling);
    if (a.size() != b.size()) {
      KELVO_LOG(LogError,
                "Word ID lists mismatch for spelling \"%s\": (this) %d != "
                "(other) %d",
                spelling.c_str(), static_cast<int>(a.size()),
                static_cast<int>(b.size()));
      return false;
    }
    // These id lists are compared in the order returned, without sorting, so both kinds must list
    // the ids of a spelling in the same order.
    for (size_t j = 0; j < a.size(); ++j) {
      if (a[j] != b[j]) {
        KELVO_LOG(LogError,
                  "Word IDs number %d mismatch for spelling \"%s\": (this) %s "
                  "!= (other) %s",
                  static_cast<int>(j), spelling.c_str(), a[j].c_str(),
                  b[j].c_str());
        return false;
      }
    }
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
