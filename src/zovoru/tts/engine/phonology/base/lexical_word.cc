/*
 * Holds a lexicon entry in two ordered maps, pronunciations and spellings by id, and moves it
 * between text, LexiconProto::Entry and memory. Text is first parsed into an Entry, which
 * FromProto then copies in, parsing each pronunciation against the word's legal-vowel list.
 * ToString and ToProto write the maps back in id order. Map order also decides which pronunciation
 * is the default, which ones survive trimming and which spelling supplies the variant for a new
 * one. The comparison helpers at the end look at the maps only.
 */
#include "zovoru/tts/engine/phonology/base/lexical_word.h"

#include <google/protobuf/text_format.h>

#include <cstdio>
#include <iterator>

#include "base/logging.h"
#include "strings/numbers.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/tts/engine/base/text_message_parse.h"

namespace zovoru {
namespace tts {
namespace {

// An id without a full stop is returned whole, because substr takes npos as "to the end"; "x.0"
// gives "x".
std::string BeforeFirstStop(const std::string& id) {
  return id.substr(0, id.find('.'));
}

// Escapes text for a double-quoted string of the message text format, so
// that what ToString writes parses back to the same bytes.
std::string EscapeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Reading the bytes as unsigned keeps values from 0x80 up, such as parts of UTF-8 characters,
  // out of the control range below, so they are copied unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Room for the backslash, three octal digits and the terminator. The fixed width of
          // three matters: 0x01 followed by the text "7" is written as \0017, and the parser does
          // not take the 7 into the escape.
          char buffer[5];
          std::snprintf(buffer, sizeof(buffer), "\\%03o", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// An empty prefix matches every text, which is how the default arguments of FromProto select
// everything. A text shorter than the prefix does not match.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::vector<std::string> LexicalWord::GetPronunciationIds() const {
  std::vector<std::string> ids;
  for (const auto& item : pronunciations_) ids.push_back(item.first);
  return ids;
}

const LexicalPronunciation& LexicalWord::pronunciation(
    const std::string& id) const {
  // "default" is tested before the lookup, so it selects the smallest id even if some
  // pronunciation is stored under the id "default" itself. When nothing is found, the reference is
  // to a member of this word, so the result must not outlive the word.
  if (id == "default") {
    return pronunciations_.empty() ? fallback_pronunciation_
                                   : pronunciations_.begin()->second;
  }
  auto it = pronunciations_.find(id);
  return it == pronunciations_.end() ? fallback_pronunciation_ : it->second;
}

LexicalPronunciation* LexicalWord::mutable_pronunciation(
    const std::string& id) {
  // Selects as pronunciation() does, but yields null where that returns the fallback, so the
  // shared fallback cannot be modified through this pointer. Callers must check for null.
  if (id == "default") {
    return pronunciations_.empty() ? nullptr : &pronunciations_.begin()->second;
  }
  auto it = pronunciations_.find(id);
  return it == pronunciations_.end() ? nullptr : &it->second;
}

void LexicalWord::set_pronunciation(const std::string& id,
                                    const LexicalPronunciation& pronunciation) {
  auto it = pronunciations_.find(id);
  if (it == pronunciations_.end()) {
    pronunciations_.emplace(id, pronunciation);
  } else {
    it->second = pronunciation;
  }
}

void LexicalWord::AddUniquePronunciation(
    const std::string& id, const LexicalPronunciation& pronunciation) {
  // Erasing first keeps the id's own old value from counting as the duplicate. It also means that
  // the id may be gone afterwards: if "y" holds an equal pronunciation, adding it under "x"
  // removes "x" and stores nothing. The argument must therefore not refer to the pronunciation
  // stored under this id.
  pronunciations_.erase(id);
  for (const auto& item : pronunciations_) {
    if (item.second == pronunciation) return;
  }
  pronunciations_.emplace(id, pronunciation);
}

bool LexicalWord::FindPronunciationId(const LexicalPronunciation& pronunciation,
                                      std::string* id) const {
  // With several equal pronunciations the smallest id is reported; without a match *id is left as
  // it was.
  for (const auto& item : pronunciations_) {
    if (item.second == pronunciation) {
      *id = item.first;
      return true;
    }
  }
  return false;
}

// The set folds ids that share a variant: "x.0", "x.1" and "y.0" give x and y.
std::set<std::string> LexicalWord::GetPronunciationVariants() const {
  std::set<std::string> variants;
  for (const auto& item : pronunciations_) {
    variants.insert(BeforeFirstStop(item.first));
  }
  return variants;
}

void LexicalWord::KeepFirstPronunciations(int count,
                                          const std::string& preferred) {
  // A negative count leaves the word alone, while a count of 0 erases every pronunciation.
  if (count < 0 || num_pronunciations() <= count) return;
  // The preferred ones in id order, then the others: the first `count` of
  // that order stay.
  std::set<std::string> kept;
  // Two passes over the map give the preferred ids the first claim. With ids a.0, b.0 and b.1 and
  // a count of 2, preferring "b" keeps b.0 and b.1; with no preference the first pass takes
  // nothing and the second keeps a.0 and b.0.
  for (const bool want_preferred : {true, false}) {
    for (const auto& item : pronunciations_) {
      if (static_cast<int>(kept.size()) == count) break;
      const bool is_preferred =
          !preferred.empty() && item.first.find(preferred) != std::string::npos;
      if (is_preferred == want_preferred) kept.insert(item.first);
    }
  }
  for (auto it = pronunciations_.begin(); it != pronunciations_.end();) {
    // Erasing invalidates the iterator to the erased element, so the loop goes on from the one
    // that erase returns.
    it = kept.count(it->first) != 0 ? std::next(it) : pronunciations_.erase(it);
  }
}

// The text may occur anywhere in the id, not just at its start. An empty text occurs in every id,
// so it keeps everything here and erases everything in RemovePronunciationsContaining.
void LexicalWord::RetainPronunciationsContaining(const std::string& text) {
  for (auto it = pronunciations_.begin(); it != pronunciations_.end();) {
    if (it->first.find(text) == std::string::npos) {
      it = pronunciations_.erase(it);
    } else {
      ++it;
    }
  }
}

void LexicalWord::RemovePronunciationsContaining(const std::string& text) {
  for (auto it = pronunciations_.begin(); it != pronunciations_.end();) {
    if (it->first.find(text) != std::string::npos) {
      it = pronunciations_.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<std::string> LexicalWord::GetSpellingIds() const {
  std::vector<std::string> ids;
  for (const auto& item : spellings_) ids.push_back(item.first);
  return ids;
}

const std::string& LexicalWord::spelling(const std::string& id) const {
  auto it = spellings_.find(id);
  return it == spellings_.end() ? fallback_spelling_ : it->second;
}

const std::string& LexicalWord::GetFirstSpelling() const {
  return spellings_.empty() ? fallback_spelling_ : spellings_.begin()->second;
}

bool LexicalWord::FindSpellingId(const std::string& text,
                                 std::string* id) const {
  for (const auto& item : spellings_) {
    if (item.second == text) {
      *id = item.first;
      return true;
    }
  }
  return false;
}

// The new index is one above the largest found under any variant, and gaps are not filled: with
// "a.3" and "b.7" the text is stored under "a.8". This keeps the new id from replacing an existing
// spelling.
bool LexicalWord::AddSpelling(const std::string& text) {
  if (spellings_.empty()) return false;
  // Starting at -1 makes 0 the lowest index that can be given out.
  int32 largest = -1;
  for (const auto& item : spellings_) {
    const size_t stop = item.first.find('.');
    // An id without a full stop is read as an index in full.
    const std::string index =
        stop == std::string::npos ? item.first : item.first.substr(stop + 1);
    int32 value;
    if (!safe_strto32_base(index, &value, 10)) {
      LOG(ERROR) << "LexicalWord (" << id_ << ") has a spelling id ("
                 << item.first << ") where the index (" << index
                 << ") could not be parsed.";
      return false;
    }
    if (value > largest) largest = value;
  }
  // This is the largest int32 value, and adding one to it below would overflow.
  if (largest == 2147483647) {
    LOG(ERROR) << "LexicalWord (" << id_ << ") has no free spelling index.";
    return false;
  }
  spellings_[BeforeFirstStop(spellings_.begin()->first) + "." +
             std::to_string(largest + 1)] = text;
  return true;
}

// Comment, syntax, morphology and the legal-vowel list keep their values, so a word that is reused
// carries them over unless they are set again.
void LexicalWord::Clear() {
  pronunciations_.clear();
  spellings_.clear();
  id_.clear();
}

bool IsContentWordSyntax(int syntax) {
  switch (syntax) {
    case LexiconProto::Entry::FUNCTION:
    case LexiconProto::Entry::FUNCTION_NR:
    case LexiconProto::Entry::FUNCTION_AR:
    case LexiconProto::Entry::FOREIGN_FUNCTION_AR:
    case LexiconProto::Entry::SILENCE:
    case LexiconProto::Entry::LETTER:
    case LexiconProto::Entry::FOREIGN_LETTER:
      return false;
    // Everything not listed counts as content, including an unspecified syntax and numbers outside
    // the enumeration.
    default:
      return true;
  }
}

bool LexicalWord::IsContentWord() const { return IsContentWordSyntax(syntax_); }

// This is not the opposite of IsContentWord: silence and letters are neither content nor function
// words.
bool LexicalWord::IsFunctionWord() const {
  return syntax_ == LexiconProto::Entry::FUNCTION ||
         syntax_ == LexiconProto::Entry::FUNCTION_NR ||
         syntax_ == LexiconProto::Entry::FUNCTION_AR ||
         syntax_ == LexiconProto::Entry::FOREIGN_FUNCTION_AR;
}

bool LexicalWord::IsForeign() const {
  return syntax_ == LexiconProto::Entry::FOREIGN ||
         syntax_ == LexiconProto::Entry::FOREIGN_FUNCTION_AR ||
         syntax_ == LexiconProto::Entry::FOREIGN_LETTER;
}

bool LexicalWord::IsLetter() const {
  return syntax_ == LexiconProto::Entry::LETTER ||
         syntax_ == LexiconProto::Entry::FOREIGN_LETTER;
}

std::string LexicalWord::ToString() const {
  std::string text = "w {id: \"" + EscapeText(id_) + "\" ";
  // Only the pronunciations need this flag, since the id before them already ends in a blank; each
  // later field brings its own leading blank.
  bool first = true;
  for (const auto& item : pronunciations_) {
    if (!first) text += ' ';
    first = false;
    text += "p {id: \"" + EscapeText(item.first) + "\" v: \"" +
            EscapeText(item.second.ToString()) + "\"}";
  }
  if (!spellings_.empty()) {
    for (const auto& item : spellings_) {
      text += " s {id: \"" + EscapeText(item.first) + "\" v: \"" +
              EscapeText(item.second) + "\"}";
    }
  }
  std::string morphology;
  google::protobuf::TextFormat::Printer printer;
  // The result has to stay on one line, so the nested message is printed without line breaks.
  printer.SetSingleLineMode(true);
  printer.SetUseShortRepeatedPrimitives(false);
  printer.PrintToString(morphology_, &morphology);
  if (!morphology.empty()) text += " m { " + morphology + "}";
  // A value outside the enumeration has no name to print, and " syn: "
  // without one would not parse back: it is left out.
  if (syntax_ != 0 && LexiconProto_Entry_Syntax_IsValid(syntax_)) {
    text += " syn: " + LexiconProto_Entry_Syntax_Name(
                           static_cast<LexiconProto::Entry::Syntax>(syntax_));
  }
  text += " c: \"" + EscapeText(comment_) + "\"}";
  return text;
}

// Adds to what the word already holds and replaces equal ids, so a word can be filled from several
// entries. On failure the id and whatever was stored before the failing step remain; the caller
// should not use the word as if it were complete.
bool LexicalWord::FromProto(const LexiconProto::Entry& entry,
                            const std::string& spelling_variant,
                            const std::string& pronunciation_variant) {
  id_ = entry.id();
  int spellings = 0;
  for (const LexiconProto::Spelling& spelling : entry.s()) {
    if (!StartsWith(spelling.id(), spelling_variant)) continue;
    spellings_[spelling.id()] = spelling.v();
    ++spellings;
  }
  // The counter covers this entry's matching spellings only, so spellings already in the word do
  // not satisfy the check. Only "sil" may come without one, and it still needs a pronunciation.
  if (spellings == 0 && entry.id() != "sil") {
    LOG(ERROR) << "No valid spellings found in: " << entry.DebugString();
    return false;
  }
  int pronunciations = 0;
  for (const LexiconProto::Pronunciation& pron : entry.p()) {
    if (!StartsWith(pron.id(), pronunciation_variant)) continue;
    LexicalPronunciation parsed(legal_vowels_);
    // One pronunciation that cannot be parsed rejects the whole entry; its reason has been logged
    // by the call.
    if (!parsed.FromString(pron.v())) return false;
    set_pronunciation(pron.id(), parsed);
    ++pronunciations;
  }
  if (pronunciations == 0) {
    LOG(ERROR) << "No valid pronunciations found in: " << entry.DebugString();
    return false;
  }
  // Fields absent from the entry leave the word's present values untouched.
  if (entry.has_c()) comment_ = entry.c();
  if (entry.has_syn()) syntax_ = entry.syn();
  if (entry.has_m()) morphology_.CopyFrom(entry.m());
  return true;
}

// Pronunciations and spellings are appended to the entry, so pass an empty one unless they are
// meant to accumulate. When false is returned, the entry may already hold the id and the
// pronunciations.
bool LexicalWord::ToProto(LexiconProto::Entry* entry) const {
  entry->set_id(id_);
  if (pronunciations_.empty()) {
    LOG(ERROR) << "No valid pronunciations found for word: " << id_;
    return false;
  }
  for (const auto& item : pronunciations_) {
    LexiconProto::Pronunciation* pron = entry->add_p();
    pron->set_id(item.first);
    pron->set_v(item.second.ToString());
  }
  if (spellings_.empty() && id_ != "sil") {
    LOG(ERROR) << "No valid spelling found for word: " << id_;
    return false;
  }
  for (const auto& item : spellings_) {
    LexiconProto::Spelling* spelling = entry->add_s();
    spelling->set_id(item.first);
    spelling->set_v(item.second);
  }
  entry->set_c(comment_);
  // The entry accepts enumerators only; any other value stays unspecified.
  entry->set_syn(LexiconProto_Entry_Syntax_IsValid(syntax_)
                     ? static_cast<LexiconProto::Entry::Syntax>(syntax_)
                     : LexiconProto::Entry::UNSPECIFIED);
  // Without this test a word with no morphology would still get an empty message, and has_m()
  // would then be true for the reader.
  if (morphology_.has_pos() || morphology_.has_gender() ||
      morphology_.has_animacy() || morphology_.has_number()) {
    entry->mutable_m()->CopyFrom(morphology_);
  }
  return true;
}

bool LexicalWord::FromString(const std::string& text) {
  // Emptied before parsing, because FromProto only adds; after a syntax error the word therefore
  // has no id, pronunciations or spellings.
  pronunciations_.clear();
  spellings_.clear();
  id_.clear();
  LexiconProto::Entry entry;
  std::string detail;
  if (!ParseTextMessage(text, &entry, &detail)) {
    LOG(ERROR) << "Error in reading entry: " << ShortText(text, 200) << ": "
               << detail;
    return false;
  }
  return FromProto(entry);
}

bool SamePronunciations(const LexicalWord& a, const LexicalWord& b) {
  // The loop only shows that everything in a is also in b; with equal sizes that makes the two
  // maps equal. Both the id and the syllables must agree.
  if (a.num_pronunciations() != b.num_pronunciations()) return false;
  for (const auto& item : a.pronunciations()) {
    auto it = b.pronunciations().find(item.first);
    if (it == b.pronunciations().end() || !(it->second == item.second)) {
      return false;
    }
  }
  return true;
}

// Word id, syntax, morphology and comment play no part in the result.
bool SameWords(const LexicalWord& a, const LexicalWord& b) {
  if (!SamePronunciations(a, b)) return false;
  if (a.num_spellings() != b.num_spellings()) return false;
  for (const auto& item : a.spellings()) {
    auto it = b.spellings().find(item.first);
    if (it == b.spellings().end() || it->second != item.second) return false;
  }
  return true;
}

// Only pronunciations are filtered; the copies keep all their spellings, which SameWordsForVariant
// then compares in full. a_out is written before b is read, so it must not be the same object as
// b.
void RestrictToVariant(const std::string& variant, const LexicalWord& a,
                       const LexicalWord& b, LexicalWord* a_out,
                       LexicalWord* b_out) {
  *a_out = a;
  *b_out = b;
  a_out->RetainPronunciationsContaining(variant);
  b_out->RetainPronunciationsContaining(variant);
}

// If neither word has a pronunciation id containing the variant, two empty sets are compared and
// the answer is true.
bool SamePronunciationsForVariant(const LexicalWord& a, const LexicalWord& b,
                                  const std::string& variant) {
  LexicalWord a_variant, b_variant;
  RestrictToVariant(variant, a, b, &a_variant, &b_variant);
  return SamePronunciations(a_variant, b_variant);
}

bool SameWordsForVariant(const LexicalWord& a, const LexicalWord& b,
                         const std::string& variant) {
  LexicalWord a_variant, b_variant;
  RestrictToVariant(variant, a, b, &a_variant, &b_variant);
  return SameWords(a_variant, b_variant);
}

}  // namespace tts
}  // namespace zovoru
