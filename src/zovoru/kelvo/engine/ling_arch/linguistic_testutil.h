// Test helpers: linguistic utterances and phone definitions built in code.
//
// BuildUtterance reads a compact description such as
//   "sil | h e . l ou1 | w er1 l d | sil"
// Words are separated by '|', syllables by '.', phones by blanks. A phone
// with a trailing digit gives its syllable that stress (the digit is not
// part of the phone's name); other syllables get stress "0". A word "sil"
// is a pause: its own phrase named "sil", token, word and syllable (stress
// "sil"). Runs of other words form one phrase named "phrase", one token per
// word. Word names are the phones joined, unless `word_names` gives them.
#ifndef ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_TESTUTIL_H_

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace testutil {

inline std::vector<std::string> SplitOn(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

inline void SetString(LinguisticItem* item, const std::string& name,
                      const std::string& value) {
  item->Set(name, new Val(Val::MakeString(value)));
}

inline void BuildUtterance(const std::string& text, LinguisticUtterance* utt,
                           const std::vector<std::string>& word_names = {}) {
  LinguisticItem* phrase = nullptr;
  size_t word_index = 0;
  for (const std::string& word_text : SplitOn(text, '|')) {
    const std::vector<std::string> syllables = SplitOn(word_text, '.');
    const bool pause = Words(word_text) == std::vector<std::string>{"sil"};
    if (pause || phrase == nullptr ||
        phrase->Get("name")->AsString() == "sil") {
      phrase = utt->Phrase()->AppendItem();
      SetString(phrase, "name", pause ? "sil" : "phrase");
    }
    LinguisticItem* token = utt->Token()->AppendItem();
    LinguisticItem* word = utt->Word()->AppendItem();
    std::string joined;
    for (const std::string& syllable_text : syllables) {
      LinguisticItem* syllable = utt->Syllable()->AppendItem();
      std::string stress = pause ? "sil" : "0";
      for (std::string phone : Words(syllable_text)) {
        if (phone.size() > 1 && isdigit(phone.back())) {
          stress = phone.substr(phone.size() - 1);
          phone.pop_back();
        }
        joined += phone;
        LinguisticItem* phoneme = utt->Phoneme()->AppendItem();
        SetString(phoneme, "name", phone);
        if (syllable->first_daughter() == nullptr) {
          syllable->first_daughter(phoneme);
        }
        syllable->last_daughter(phoneme);
      }
      SetString(syllable, "stress", stress);
      if (word->first_daughter() == nullptr) word->first_daughter(syllable);
      word->last_daughter(syllable);
    }
    SetString(word, "name",
              word_index < word_names.size() ? word_names[word_index] : joined);
    ++word_index;
    SetString(token, "name", word->Get("name")->AsString());
    token->first_daughter(word);
    token->last_daughter(word);
    if (phrase->first_daughter() == nullptr) phrase->first_daughter(token);
    phrase->last_daughter(token);
  }
}

// Voice parameters for a small English-like phone set.
inline const char* kTestVoiceParams =
    "phone_defs.all { \"h\" \"e\" \"l\" \"ou\" \"w\" \"er\" \"d\" \"s\" \"t\" "
    "\"a\" \"n\" \"m\" \"ai\" } ;"
    "phone_defs.vowel { \"e\" \"ou\" \"er\" \"a\" \"ai\" } ;"
    "phone_defs.consonant { \"h\" \"l\" \"w\" \"d\" \"s\" \"t\" \"n\" \"m\" } ;"
    "phone_defs.diphthong { \"ou\" \"ai\" } ;"
    "phone_defs.nasal { \"n\" \"m\" } ;"
    "phone_defs.approximant { \"w\" } ;"
    "phone_defs.lateral { \"l\" } ;"
    "phone_defs.stop { \"d\" \"t\" } ;"
    "phone_defs.fricative { \"h\" \"s\" } ;"
    "phone_defs.voiced { \"e\" \"ou\" \"er\" \"a\" \"ai\" \"l\" \"w\" \"d\" "
    "\"n\" \"m\" } ;"
    "phone_defs.unvoiced { \"h\" \"s\" \"t\" } ;"
    "phone_defs.mid { \"e\" \"er\" \"ou\" } ;"
    "phone_defs.open { \"a\" \"ai\" } ;"
    "phone_defs.target_close { \"ai\" } ;"
    "phone_defs.target_mid { \"ou\" } ;"
    "phone_defs.target_open { \"ou\" } ;"
    "phone_defs.word_type { \"the\" \"a\" } ;"
    "phone_defs.coronal { \"t\" \"d\" \"s\" \"n\" \"l\" } ;"
    "word_type.function { \"the\" \"a\" } ;"
    "features.stress { \"0\" \"1\" \"2\" } ;"
    "features.phrasing { \"mid\" \"p-final\" \"s-final\" } ;"
    "features.word_type { \"the\" \"a\" } ;";

}  // namespace testutil
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_TESTUTIL_H_
