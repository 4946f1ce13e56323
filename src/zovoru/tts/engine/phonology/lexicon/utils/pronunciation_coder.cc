/*
 * Turns words into byte keys and back for the trie lexicons, with one trie giving phones their
 * byte codes and a second giving whole keys their ids. Building has a fixed order: the phone trie
 * comes first, since the number of phones sets where syntax bytes begin, then words are encoded,
 * and ids are looked up once the key trie is built. Decoding restores a key, takes off a trailing
 * syntax byte and splits the phones at the separator. Other helpers form spelling keys, parse
 * numbers, fill words and join spellings to those ids.
 */
#include "zovoru/tts/engine/phonology/lexicon/utils/pronunciation_coder.h"

#include <cstdio>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/tts/engine/base/text_message_parse.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"

namespace zovoru {
namespace tts {
namespace {

// Phone codes fit one byte below the syntax bytes.
const uint32 kMaxPhones = 254;
const char kPronunciationSeparator[] = "|";

}  // namespace

// The set drops phones named twice, so each gets one code. The size is tested after the build, and
// a failure there leaves the oversized trie in place, so a mapping whose Init returned false must
// not be used.
bool PronunciationCharMapping::Init(const Phonology& phonology,
                                    int build_flags) {
  std::set<std::string> phones = GetConsonantPhonemes(phonology);
  phones.insert(phonology.legal_vowels().begin(),
                phonology.legal_vowels().end());
  phones.insert(".");
  phones.insert(kPronunciationSeparator);
  phones.insert("sil");
  trie_.Clear();
  for (const std::string& phone : phones) trie_.AddKey(phone);
  if (!trie_.Build(build_flags)) {
    LOG(ERROR) << "Failed to construct trie!";
    return false;
  }
  if (trie_.Size() > kMaxPhones) {
    LOG(ERROR) << "Phoneset is too big!";
    return false;
  }
  return true;
}

// Stops at the first token without a code, leaving the codes before it in the key, so after false
// the key is incomplete.
bool PronunciationCharMapping::EncodePhones(const std::string& text,
                                            std::string* key) const {
  std::vector<std::string> tokens = kelvo::Split(text, ' ');
  key->reserve(key->size() + tokens.size() + 1);
  for (std::string& token : tokens) {
    kelvo::StripWhitespace(&token);
    uint32 id;
    if (!trie_.Find(token, &id)) {
      LOG(ERROR) << "Failed to lookup phone " << token;
      return false;
    }
    if (id > kMaxPhones) {
      LOG(ERROR) << "Key ID for \"" << token << "\" would not fit in a char!";
      return false;
    }
    key->push_back(static_cast<char>(id));
  }
  return true;
}

bool PronunciationCharMapping::EncodeWord(const LexicalWord& word,
                                          std::string* key) const {
  key->clear();
  const std::vector<std::string> ids = word.GetPronunciationIds();
  for (size_t i = 0; i < ids.size(); ++i) {
    std::string text = word.pronunciation(ids[i]).ToString();
    // The separator joins the end of each text but the last: texts "a" and "b" are encoded as "a
    // |" and "b", giving the codes of a, | and b.
    if (i + 1 < ids.size()) text += std::string(" ") + kPronunciationSeparator;
    if (!EncodePhones(text, key)) return false;
  }
  return true;
}

bool PronunciationCharMapping::Decode(const std::string& key,
                                      std::vector<std::string>* phones) const {
  phones->reserve(phones->size() + key.size());
  for (unsigned char byte : key) {
    std::string phone;
    // Ids beyond the trie are refused here rather than asked of the trie.
    if (byte >= trie_.Size() || !trie_.Restore(byte, &phone)) {
      LOG(ERROR) << "Failed to restore key ID \"" << static_cast<int>(byte)
                 << "\" in the trie";
      return false;
    }
    phones->push_back(phone);
  }
  return true;
}

bool MarisaPronunciationCoder::Build(
    const Phonology& phonology, const FlexibleLexicon& lexicon, int build_flags,
    std::map<std::string, uint32>* word_to_key) {
  if (!mapping_.Init(phonology, build_flags)) {
    LOG(ERROR) << "Failed to construct pron-to-char mapping!";
    return false;
  }
  const int n = static_cast<int>(mapping_.NumPhones());
  std::map<std::string, std::string> keys;
  pronunciations_.Clear();
  for (const auto& item : lexicon.words()) {
    const LexicalWord& word = *item.second;
    std::string key;
    if (!mapping_.EncodeWord(word, &key)) {
      LOG(ERROR) << "word ID \"" << item.first << "\": failed to encode pron!";
      return false;
    }
    const int syntax = word.syntax();
    // With 50 phones, codes 0 to 49 are phones and class 3 becomes byte 3 + 50 + 1 = 54; the
    // highest class that fits is 204, at byte 255. Class 0 adds no byte, which Decode reads back
    // as 0.
    if (syntax != 0) {
      // The syntax byte must stay above every phone code and fit a byte.
      if (syntax < 0 || syntax > 255 - n - 1) {
        LOG(ERROR) << "word ID \"" << item.first << "\": syntax class "
                   << syntax << " cannot be coded beside " << n << " phones!";
        return false;
      }
      key.push_back(static_cast<char>(syntax + n + 1));
    }
    // Decode looks at the last byte of a key to find the syntax class, so a key needs at least one
    // byte.
    if (key.empty()) {
      LOG(ERROR) << "word ID \"" << item.first
                 << "\": a word without pronunciation or syntax class has "
                    "no key!";
      return false;
    }
    pronunciations_.AddKey(key);
    keys[item.first] = key;
  }
  if (!pronunciations_.Build(build_flags)) {
    LOG(ERROR) << "Failed to construct pronunciation trie!";
    return false;
  }
  // Ids exist only once the trie is built, hence a second pass over the saved keys. Words with
  // equal pronunciations and syntax class share one id.
  for (const auto& item : keys) {
    uint32 id;
    if (!pronunciations_.Find(item.second, &id)) {
      LOG(ERROR) << "Failed to lookup pron key ID for word ID \"" << item.first
                 << "\" in trie!";
      return false;
    }
    (*word_to_key)[item.first] = id;
  }
  return true;
}

bool MarisaPronunciationCoder::Decode(
    uint32 key_id, std::vector<std::vector<std::string>>* pronunciations,
    int* syntax, int64* held) const {
  *syntax = 0;
  if (held != nullptr) *held = 0;
  std::string key;
  if (key_id >= pronunciations_.Size() ||
      !pronunciations_.Restore(key_id, &key)) {
    LOG(ERROR) << "Failed to restore key for word ID " << key_id;
    return false;
  }
  const int base = SyntaxCodeBase();
  // Undoes the offset added in Build: with 50 phones the base is 51, so a last byte of 54 is class
  // 3, while 49 is a phone and stays. The syntax byte must come off first, since the mapping
  // refuses values outside its trie.
  const int last = static_cast<unsigned char>(key.back());
  if (last >= base) {
    *syntax = last - base;
    key.pop_back();
  }
  std::vector<std::string> phones;
  if (!mapping_.Decode(key, &phones)) {
    LOG(ERROR) << "Failed to decode key for word ID " << key_id;
    return false;
  }
  // A word keeps its first kMaxPronunciationsPerWord pronunciations, as a
  // text lexicon does: a key of more is cut there (the pronunciations of a
  // trie lexicon are all of the voice's variant, numbered in their order).
  const size_t first = pronunciations->size();
  const size_t most = first + kMaxPronunciationsPerWord;
  std::vector<std::string> current;
  int64 count = 1;
  for (const std::string& phone : phones) {
    if (phone == kPronunciationSeparator) {
      // Counting goes on past the limit, so *held tells how many pronunciations the key has, not
      // how many were kept.
      ++count;
      if (pronunciations->size() < most) pronunciations->push_back(current);
      current.clear();
    } else if (pronunciations->size() < most) {
      current.push_back(phone);
    }
  }
  // The last pronunciation has no separator after it and is stored here. A key of nothing but a
  // syntax byte also arrives here, giving one empty list and a count of 1.
  if (pronunciations->size() < most) pronunciations->push_back(current);
  if (held != nullptr) *held = count;
  return true;
}

void ReportKeptPronunciations(std::atomic<bool>* reported,
                              const std::string& path, const std::string& word,
                              int64 held) {
  // exchange sets the flag and returns its old value in one atomic step, so of several threads
  // arriving together just one logs.
  if (reported->exchange(true)) return;
  LOG(ERROR) << "In the lexicon " << ShortText(path, 200) << ", the word '"
             << ShortText(word, 80) << "' has " << held
             << " pronunciations: only the first " << kMaxPronunciationsPerWord
             << " of each word are kept.";
}

bool MarisaPronunciationCoder::Save(FileResource* fr) const {
  if (!pronunciations_.Save(fr)) return false;
  if (!mapping_.trie().Save(fr)) {
    LOG(ERROR) << "Failed to save phone mapping!";
    return false;
  }
  return true;
}

bool MarisaPronunciationCoder::Load(FileResource* fr) {
  if (!pronunciations_.Load(fr)) return false;
  if (!mapping_.mutable_trie()->Load(fr)) {
    LOG(ERROR) << "Failed to load phone mapping!";
    return false;
  }
  // Loading bypasses Init, so its limit is applied again: phone codes must fit a byte, and so must
  // the syntax base, which is 255 at most.
  if (mapping_.NumPhones() > kMaxPhones) {
    LOG(ERROR) << "Phoneset is too big!";
    LOG(ERROR) << "Failed to load phone mapping!";
    return false;
  }
  return true;
}

uint32 MarisaPronunciationCoder::SerializedSize() const {
  return pronunciations_.SerializedSize() + mapping_.trie().SerializedSize();
}

std::string MakeSpellingKey(const std::string& spelling, int index) {
  if (index == 0) return spelling;
  return spelling + '\x1F' + std::to_string(index);
}

bool IsAllDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Expects digits alone; an empty text gives 0. Testing after each digit keeps value below 2^32
// before the next multiplication, so the 64-bit sum cannot overflow: "4294967296" passes the limit
// on its last digit and returns 4294967295.
uint32 ParseSaturatedUint32(const std::string& digits) {
  uint64 value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<uint64>(c - '0');
    if (value >= 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return static_cast<uint32>(value);
}

// Id and spelling are written before the text is parsed, so after false the word already carries
// both.
bool MakeLexicalWord(const Phonology& phonology, const std::string& word_id,
                     const std::string& spelling, int spelling_index,
                     int pronunciation_index,
                     const std::string& pronunciation_text, LexicalWord* word) {
  word->set_id(word_id);
  word->set_spelling(
      phonology.language() + "." + std::to_string(spelling_index), spelling);
  LexicalPronunciation pronunciation(phonology.shared_legal_vowels());
  if (!pronunciation.FromString(pronunciation_text)) return false;
  word->set_pronunciation(
      phonology.locale() + "." + std::to_string(pronunciation_index),
      pronunciation);
  return true;
}

bool LexiconCompressionHelper::ComputeSpellingMaps(
    const std::set<std::string>& fixed_word_ids,
    const std::map<std::string, uint32>& word_to_pronunciation_key,
    const std::map<std::string, uint32>& word_to_fixed_key) {
  std::vector<std::string> spellings;
  lexicon_->GetSpellings(&spellings);
  for (const std::string& spelling : spellings) {
    const std::vector<LexicalWord*>* words =
        const_cast<FlexibleLexicon*>(lexicon_)->GetMutableWordsFromSpelling(
            spelling);
    if (words == nullptr) {
      LOG(ERROR) << "Failed to find word IDs for spelling \"" << spelling
                 << "\"";
      return false;
    }
    for (size_t j = 0; j < words->size(); ++j) {
      // The position in the spelling's word list becomes part of the key, so the order of that
      // list decides which word gets the bare spelling.
      const std::string key = MakeSpellingKey(spelling, static_cast<int>(j));
      const std::string& id = (*words)[j]->id();
      auto pron = word_to_pronunciation_key.find(id);
      if (pron == word_to_pronunciation_key.end()) {
        LOG(ERROR) << "Failed to locate encoding offset for word ID \"" << id
                   << "\"";
        return false;
      }
      spelling_to_pronunciation_.emplace(key, pron->second);
      if (fixed_word_ids.count(id) != 0) {
        auto fixed = word_to_fixed_key.find(id);
        // Unlike a missing pronunciation, a fixed word without a fixed key is no error and is just
        // left out of this map.
        if (fixed != word_to_fixed_key.end()) {
          spelling_to_fixed_word_.emplace(key, fixed->second);
        }
      }
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
