// Pronunciation coding of the trie lexicons.
//
// Every phone of a lexicon (the phonology's consonants, its legal vowels with
// their stress digits, ".", "|" and "sil") gets a one-byte code, its id in a
// phone trie (at most 254 phones). A word's pronunciation key is the codes of
// its pronunciations' tokens in pronunciation-id order, "|" between two
// pronunciations, and, for a syntax class s other than 0, one last byte
// N + 1 + s (N the number of phones). Every distinct key is stored once in a
// pronunciation trie; a word refers to its key by the key's id there.
//
// Stored form of a coder: the pronunciation trie's dictionary blob, then the
// phone trie's.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_UTILS_PRONUNCIATION_CODER_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_UTILS_PRONUNCIATION_CODER_H_

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"

namespace zovoru {
namespace tts {

class FlexibleLexicon;

// The build flags of every trie of the trie lexicons.
const int kLexiconTrieFlags = 5;

class PronunciationCharMapping {
 public:
  bool Init(const Phonology& phonology, int build_flags);
  // The word's pronunciations, without the syntax byte.
  bool EncodeWord(const LexicalWord& word, std::string* key) const;
  // Appends the codes of one pronunciation text.
  bool EncodePhones(const std::string& text, std::string* key) const;
  // Appends the phone of every byte.
  bool Decode(const std::string& key, std::vector<std::string>* phones) const;

  uint32 NumPhones() const { return trie_.Size(); }
  kelvo::MarisaDictionary* mutable_trie() { return &trie_; }
  const kelvo::MarisaDictionary& trie() const { return trie_; }

 private:
  kelvo::MarisaDictionary trie_;
};

class MarisaPronunciationCoder {
 public:
  // Builds the phone codes and the pronunciation trie from every word of the
  // lexicon; (*word_to_key)[word id] = its pronunciation key id.
  bool Build(const Phonology& phonology, const FlexibleLexicon& lexicon,
             int build_flags, std::map<std::string, uint32>* word_to_key);
  // Appends one phone list per pronunciation of the key, the first
  // kMaxPronunciationsPerWord of a key that holds more; *syntax gets the
  // key's syntax class (0 without syntax byte), and *held (when not null)
  // the number of pronunciations the key holds.
  bool Decode(uint32 key_id,
              std::vector<std::vector<std::string>>* pronunciations,
              int* syntax, int64* held = nullptr) const;
  bool Save(FileResource* fr) const;
  bool Load(FileResource* fr);
  uint32 SerializedSize() const;
  // N + 1: the byte of syntax class 0.
  int SyntaxCodeBase() const {
    return static_cast<int>(mapping_.NumPhones()) + 1;
  }

 private:
  kelvo::MarisaDictionary pronunciations_;
  PronunciationCharMapping mapping_;
};

// The key of the index-th word of a spelling's word list: the spelling for
// index 0, else the spelling, the separator byte 0x1F and the decimal index.
std::string MakeSpellingKey(const std::string& spelling, int index);
// True when every byte is an ASCII digit (and for the empty text).
bool IsAllDigits(const std::string& text);
// Reads an all-digit text as an unsigned 32-bit number, saturating at
// 4294967295.
uint32 ParseSaturatedUint32(const std::string& digits);

// Writes the one record of a trie lexicon (its file `path`) whose word `word`
// holds `held` pronunciations, more than kMaxPronunciationsPerWord, of which
// its readers keep the first: the first call for the lexicon, the one that
// sets *reported, writes it; later ones write nothing.
void ReportKeptPronunciations(std::atomic<bool>* reported,
                              const std::string& path, const std::string& word,
                              int64 held);

// Fills a word as the trie lexicons return it: the id, one spelling under
// "<language>.<spelling_index>", and the parsed pronunciation under
// "<locale>.<pronunciation_index>". False, storing no pronunciation, when the
// text does not parse.
bool MakeLexicalWord(const Phonology& phonology, const std::string& word_id,
                     const std::string& spelling, int spelling_index,
                     int pronunciation_index,
                     const std::string& pronunciation_text, LexicalWord* word);

// Maps the spelling keys of a lexicon to pronunciation key ids (and, for
// fixed words, to their key in the fixed word id dictionary).
class LexiconCompressionHelper {
 public:
  explicit LexiconCompressionHelper(const FlexibleLexicon* lexicon)
      : lexicon_(lexicon) {}

  bool ComputeSpellingMaps(
      const std::set<std::string>& fixed_word_ids,
      const std::map<std::string, uint32>& word_to_pronunciation_key,
      const std::map<std::string, uint32>& word_to_fixed_key);

  const std::map<std::string, uint32>& spelling_to_pronunciation() const {
    return spelling_to_pronunciation_;
  }
  const std::map<std::string, uint32>& spelling_to_fixed_word() const {
    return spelling_to_fixed_word_;
  }

 private:
  const FlexibleLexicon* lexicon_;
  std::map<std::string, uint32> spelling_to_pronunciation_;
  std::map<std::string, uint32> spelling_to_fixed_word_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_UTILS_PRONUNCIATION_CODER_H_
