/*
 * Finds the analyses of a word and rebuilds a base form for them. Lookup turns the word into a
 * reversed key, takes a set id from the explicit trie or else from the longest ending in the
 * suffix trie, unpacks that set from the packed array, and lets BuildAnalyses filter it and apply
 * the edit scripts. The key may be lower-cased, but the scripts work on the word as given, so its
 * case can carry over into the base form. Load must have succeeded before Lookup is used, and it
 * reads the fields in the order in which Save writes them.
 */
#include "zovoru/tts/engine/nlp/morphology/suffix_lexicon/suffix_lexicon.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/logging.h"
#include "i18n/utf8/rune_properties.h"
#include "i18n/utf8/utf8.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {

namespace {

constexpr uint32 kSeparator = 0xFFFFFFFFu;

// The code points of UTF-8 text; false for malformed text.
bool ToRunes(const std::string& text, std::vector<int>* runes) {
  runes->clear();
  size_t i = 0;
  while (i < text.size()) {
    int rune, consumed;
    // One malformed sequence fails the whole text; the code points before it stay in *runes. The
    // test on consumed keeps the loop from standing still.
    if (!DecodeRuneStrict(text.data() + i, static_cast<int>(text.size() - i),
                          &rune, &consumed) ||
        consumed <= 0) {
      return false;
    }
    runes->push_back(rune);
    i += consumed;
  }
  return true;
}

// UTF-8 of code points; false for a value that is no character.
bool FromRunes(const std::vector<int>& runes, size_t begin, size_t end,
               std::string* text) {
  // Appends without clearing *text, so that ApplyEdit can chain several ranges into one string. A
  // range whose begin equals its end adds nothing.
  for (size_t i = begin; i < end; ++i) {
    const int rune = runes[i];
    if (rune < 0 || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) {
      return false;
    }
    char bytes[4];
    text->append(bytes, EncodeRune(bytes, &rune));
  }
  return true;
}

// A count of an edit script: the leading integer of the piece read like
// strtol with base 0, clamped to int; -1 when the piece starts with no
// number.
int EditCount(const std::string& piece) {
  const char* begin = piece.c_str();
  char* end = nullptr;
  errno = 0;
  // Base 0 also accepts hexadecimal and octal: "0x1" gives 1 and "010" gives 8. Text after the
  // number is ignored. strtol saturates, so 99999999999999 ends as INT_MAX and not as a small
  // wrapped number.
  const long value = std::strtol(begin, &end, 0);
  if (end == begin) return -1;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Keeps empty pieces, even after a trailing underscore: "1__0_0__0_" gives "1", "", "0", "0", "",
// "0", "". ApplyEdit recognises a script by its seven pieces, so without the empty ones this
// script would be taken for a whole base form.
std::vector<std::string> SplitAtUnderscores(const std::string& edit) {
  std::vector<std::string> pieces;
  size_t i = 0;
  while (true) {
    const size_t j = edit.find('_', i);
    if (j == std::string::npos) {
      pieces.push_back(edit.substr(i));
      return pieces;
    }
    pieces.push_back(edit.substr(i, j - i));
    i = j + 1;
  }
}

}  // namespace

// Reverses code points and not bytes, which would break multi-byte characters. An ending of the
// word thus becomes a prefix of the key: "dogs" gives "sgod", which begins with "s". Malformed
// text leaves *key untouched.
bool SuffixLexicon::NormalizeAndReverse(const std::string& word,
                                        std::string* key) const {
  const std::string normalized =
      case_insensitive_ ? Utf8ToLower(locale_, word) : word;
  std::vector<int> runes;
  if (!ToRunes(normalized, &runes)) return false;
  key->clear();
  for (size_t i = runes.size(); i-- > 0;) {
    if (!FromRunes(runes, i, i + 1, key)) return false;
  }
  return true;
}

// True with no analyses means that nothing is known for the word or that no analysis passed; false
// means malformed text or unusable data.
bool SuffixLexicon::Lookup(const std::string& word,
                           const AttributeMap& required,
                           std::vector<AttributeMap>* analyses) const {
  analyses->clear();
  std::string key;
  if (!NormalizeAndReverse(word, &key)) {
    LOG(ERROR) << "Failed to normalize and reverse: " << word;
    return false;
  }
  uint32 value;
  uint32 id;
  // A listed word is settled here even when its id is kNoSet: its endings are then not tried. Only
  // the low 16 bits of the stored value count as the id.
  if (explicit_trie_.Find(key, &value)) {
    id = value % 65536;
  } else {
    std::string ending;
    if (!suffix_trie_.FindLongestPrefix(key, &ending)) {
      id = kNoSet;
    } else if (!suffix_trie_.Find(ending, &value)) {
      LOG(ERROR) << "Failed to lookup ID for " << ending;
      return false;
    } else {
      id = value % 65536;
    }
  }
  if (id == kNoSet) return true;
  // Valid ids run from 0 to N - 1. Past the index table the array holds set elements, which would
  // be taken for offsets.
  if (id >= num_attribute_sets_) {
    LOG(ERROR) << "Invalid attribute set ID: " << id;
    return false;
  }
  AttributeSet set;
  if (!UncompressAttributeSet(id, &set)) {
    LOG(ERROR) << "Failed to uncompress attribute set " << id;
    return false;
  }
  return BuildAnalyses(set, required, word, analyses);
}

// With N = 5 and sets of 7, 2, 3, 2 and 1 elements the table is 12, 14, 17, 19, 1. Set 0 starts
// right after the table at 5 and has 12 - 5 = 7 elements; set 4 starts at 19 and its entry is
// already the count, 1.
bool SuffixLexicon::GetAttributeSetRange(uint32 id, uint32* start,
                                         uint32* count) const {
  if (id == 0) {
    *start = num_attribute_sets_;
  } else if (!attribute_sets_.Get(id - 1, start)) {
    LOG(ERROR) << "Failed to extract offset for subset " << id;
    return false;
  }
  uint32 end;
  if (!attribute_sets_.Get(id, &end)) {
    LOG(ERROR) << "Failed to extract value for subset " << id;
    return false;
  }
  if (id + 1 < num_attribute_sets_) {
    // The table holds the end of every set but the last.
    if (end < *start) {
      LOG(ERROR) << "Corrupt range of attribute set " << id;
      return false;
    }
    *count = end - *start;
  } else {
    *count = end;
  }
  return true;
}

// An analysis needs at least one attribute, so an empty set and a leading, doubled or trailing
// separator are errors. After a failure *analyses may hold the analyses read before it.
bool SuffixLexicon::UncompressAttributeSet(uint32 id,
                                           AttributeSet* analyses) const {
  uint32 start, count;
  if (!GetAttributeSetRange(id, &start, &count)) {
    LOG(ERROR) << "Failed to find attribute set " << id;
    return false;
  }
  analyses->clear();
  if (count == 0) {
    LOG(ERROR) << "Attributes are empty";
    return false;
  }
  AttributeMap current;
  for (uint32 i = 0; i < count; ++i) {
    uint32 element;
    // The sum is taken in 64 bits so that a start near the top of uint32 cannot wrap round to the
    // beginning of the array.
    if (start + static_cast<uint64>(i) > 0xFFFFFFFFu ||
        !attribute_sets_.Get(start + i, &element)) {
      LOG(ERROR) << "Failed to retrieve " << i << "th element";
      return false;
    }
    // Tested before the element is split, as it would otherwise read as name id 0xFFFF with value
    // id 0xFFFF.
    if (element == kSeparator) {
      if (current.empty()) {
        LOG(ERROR) << "Attributes are empty";
        return false;
      }
      analyses->insert(current);
      current.clear();
      continue;
    }
    std::string name, value;
    if (!attribute_names_and_values_.Restore(element >> 16, &name)) {
      LOG(ERROR) << "Failed to restore name " << (element >> 16);
      return false;
    }
    name.pop_back();  // the trailing marker byte
    if (!attribute_names_and_values_.Restore(element & 0xFFFF, &value)) {
      LOG(ERROR) << "Failed to restore value " << (element & 0xFFFF);
      return false;
    }
    if (value == "+++") value.clear();
    current[name] = value;
  }
  if (current.empty()) {
    LOG(ERROR) << "Attributes are empty";
    return false;
  }
  // No separator follows the last analysis, so it is stored after the loop.
  analyses->insert(current);
  return true;
}

bool SuffixLexicon::BuildAnalyses(const AttributeSet& analyses,
                                  const AttributeMap& required,
                                  const std::string& word,
                                  std::vector<AttributeMap>* out) const {
  out->clear();
  for (const AttributeMap& analysis : analyses) {
    bool passes = true;
    for (const auto& r : required) {
      const auto it = analysis.find(r.first);
      // Only a different, non-empty value rejects an analysis. One that lacks the attribute or
      // holds "" for it passes, whatever value is required.
      if (it != analysis.end() && !it->second.empty() &&
          it->second != r.second) {
        passes = false;
        break;
      }
    }
    if (!passes) continue;
    const auto edit = analysis.find("edit");
    // A passing analysis without a script fails the whole call, and those already in *out stay
    // there. A rejected one is not checked for its script.
    if (edit == analysis.end()) return false;
    const std::string base = ApplyEdit(word, edit->second);
    if (base.empty()) continue;
    out->push_back(analysis);
    // insert does not overwrite, so a base form stored in the analysis itself wins over the
    // rebuilt one.
    out->back().insert({::nlp::morphology::kBaseFormKey, base});
  }
  return true;
}

// The seven pieces are a, s, b, c, infix, d, prefix. The result is the prefix, the word without
// its first d and last a + b + c characters, the infix, the b characters that stand before the
// last a, and s. For "undone" and "0__2_1_X_2_re" that is "re" + "d" + "X" + "ne" = "redXne".
std::string SuffixLexicon::ApplyEdit(const std::string& word,
                                     const std::string& edit) const {
  if (edit.empty()) return word;
  const std::vector<std::string> pieces = SplitAtUnderscores(edit);
  if (pieces.size() != 7) {
    // Any other number of pieces means that the text is itself the base form, as with "mouse" for
    // "mice".
    return case_insensitive_ ? RestoreCase(word, edit) : edit;
  }
  const int64 a = EditCount(pieces[0]);
  const int64 b = EditCount(pieces[2]);
  const int64 c = EditCount(pieces[3]);
  const int64 d = EditCount(pieces[5]);
  // Negative counts (or pieces without a number) would address characters
  // outside the word: such a script fits no word.
  if (a < 0 || b < 0 || c < 0 || d < 0) return "";
  std::vector<int> w, s, infix, prefix;
  if (!ToRunes(word, &w) || !ToRunes(pieces[1], &s) ||
      !ToRunes(pieces[4], &infix) || !ToRunes(pieces[6], &prefix)) {
    LOG(ERROR) << "Failed to convert to utf8!";
    return "";
  }
  const int64 len = static_cast<int64>(w.size());
  // The first test demands that at least one character of the word survives, the second that the
  // cut and kept stretches do not overlap. Both sums are in int64, so counts clamped to INT_MAX
  // cannot overflow.
  if (!(a + c + d < len && a + b + c + d <= len)) return "";
  // Puts the word's digits back for '#' in s, with both strings aligned at their right ends. For
  // "a12b" and s = "##c" the marks face 2 and 1, giving "12c". A '#' among the last
  // normalize_all_but_last_n_digits_ positions stays: with 2 the result is "1#c".
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t at = s.size() - 1 - i;
    if (s[at] != '#' ||
        static_cast<int64>(i) < normalize_all_but_last_n_digits_ ||
        static_cast<int64>(i) >= len) {
      continue;
    }
    const int from_word = w[len - 1 - i];
    if (from_word >= '0' && from_word <= '9') s[at] = from_word;
  }
  std::string base;
  const bool ok = FromRunes(prefix, 0, prefix.size(), &base) &&
                  FromRunes(w, d, len - a - b - c, &base) &&
                  FromRunes(infix, 0, infix.size(), &base) &&
                  FromRunes(w, len - a - b, len - a, &base) &&
                  FromRunes(s, 0, s.size(), &base);
  if (!ok) {
    LOG(ERROR) << "Failed to convert to utf8!";
    return "";
  }
  return case_insensitive_ ? RestoreCase(word, base) : base;
}

// Works from the number of upper-case characters in the word. A one-letter upper-case word counts
// as all upper case, since that test comes first; digits are not upper case, so "CO2" goes by
// position.
std::string SuffixLexicon::RestoreCase(const std::string& word,
                                       const std::string& target) const {
  std::vector<int> w;
  if (!ToRunes(word, &w) || w.empty()) return target;
  size_t upper = 0;
  for (int rune : w) {
    if (IsUpperRune(rune)) ++upper;
  }
  if (upper == 0) return target;
  if (upper == w.size()) return Utf8ToUpper(locale_, target);
  if (upper == 1 && IsUpperRune(w[0])) return Utf8Capitalize(locale_, target);
  return CopyCaseByPosition(word, target);
}

// Only raises letters, never lowers them. Past the end of the word its last character decides:
// "aBC" over "abcde" gives "aBCDE".
std::string SuffixLexicon::CopyCaseByPosition(const std::string& word,
                                              const std::string& target) const {
  std::vector<int> w, t;
  if (!ToRunes(word, &w) || w.empty() || !ToRunes(target, &t)) return target;
  for (size_t i = 0; i < t.size(); ++i) {
    const int from = w[i < w.size() ? i : w.size() - 1];
    if (IsUpperRune(from)) t[i] = ToUpperRune(t[i]);
  }
  std::string result;
  if (!FromRunes(t, 0, t.size(), &result)) return target;
  return result;
}

// The fields have no tags, so the order of the reads is the format. A failure returns at once and
// leaves the fields read so far changed.
bool SuffixLexicon::Load(FileResource* resource) {
  if (!ReadString(resource, &language_)) {
    LOG(ERROR) << "Failed to read language code";
    return false;
  }
  if (resource->read(&normalize_all_but_last_n_digits_, 4, 1) != 1 ||
      resource->read(&normalize_all_but_first_n_latin_letters_, 4, 1) != 1) {
    LOG(ERROR) << "Failed to read digit normalization param";
    return false;
  }
  uint8 flag;
  if (resource->read(&flag, 1, 1) != 1) {
    LOG(ERROR) << "Failed to read case insensitivity param";
    return false;
  }
  case_insensitive_ = flag != 0;
  // The locale is not stored but derived from the language, which must therefore be read first.
  if (case_insensitive_) locale_ = LocaleForLanguageCode(language_);
  if (!explicit_trie_.Load(resource)) {
    LOG(ERROR) << "Failed to load explicit trie!";
    return false;
  }
  if (!suffix_trie_.Load(resource)) {
    LOG(ERROR) << "Failed to load suffix trie!";
    return false;
  }
  if (resource->read(&num_attribute_sets_, 4, 1) != 1) {
    LOG(ERROR) << "Failed to read number of attribute sets!";
    return false;
  }
  if (num_attribute_sets_ == 0) {
    LOG(ERROR) << "No attribute sets found!";
    return false;
  }
  if (!attribute_sets_.Load(resource)) {
    LOG(ERROR) << "Failed to load attribute set!";
    return false;
  }
  if (!attribute_names_and_values_.Load(resource)) {
    LOG(ERROR) << "Failed to load attribute names and values!";
    return false;
  }
  return true;
}

// Must mirror Load field by field. The flag is written as 0 or 1, whatever non-zero byte was
// loaded.
bool SuffixLexicon::Save(FileResource* resource) const {
  if (!WriteString(language_, resource) ||
      !Write(normalize_all_but_last_n_digits_, resource) ||
      !Write(normalize_all_but_first_n_latin_letters_, resource) ||
      !Write(static_cast<uint8>(case_insensitive_ ? 1 : 0), resource)) {
    return false;
  }
  if (!explicit_trie_.Save(resource)) {
    LOG(ERROR) << "Failed to save explicit trie!";
    return false;
  }
  if (!suffix_trie_.Save(resource)) {
    LOG(ERROR) << "Failed to save suffix trie!";
    return false;
  }
  if (!Write(num_attribute_sets_, resource)) return false;
  if (!attribute_sets_.Save(resource)) {
    LOG(ERROR) << "Failed to save attribute set!";
    return false;
  }
  if (!attribute_names_and_values_.Save(resource)) {
    LOG(ERROR) << "Failed to save attribute names and values!";
    return false;
  }
  return true;
}

}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru
