// Fixtures of the pronunciation tests: the tiny test phonology, a flexible
// lexicon over it, a pronunciation generator over a toy letter-to-phoneme
// transducer, and utterances made of words.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_PRONOUNCE_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_PRONOUNCE_TESTUTIL_H_

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/phonology/g2p/fst_g2p.h"
#include "zovoru/tts/engine/phonology/g2p/g2p_testutil.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/phonology/pron_generation/pronunciation_generator.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {
namespace pronounce_testing {

// "sil", a content word "tan", the function word "the" (two forms), the
// word "lead" with two readings of one and two syllables, and "dense".
inline const char* LexiconText() {
  return R"(header: "CombinedLexicon"
legal_vowels: "a1 a0 a2 e1 e0 e2 i1 i0"
w { id: "sil" c: "" p { id: "en-US.0" v: "sil" } syn: SILENCE }
w { id: "tan" c: "" p { id: "en-US.0" v: "t a1 n" } s { id: "en.0" v: "tan" } }
w { id: "the" c: "" p { id: "en-US.0" v: "d e0" } p { id: "en-US.1" v: "d i1" }
    s { id: "en.0" v: "the" } syn: FUNCTION_AR }
w { id: "lead" c: "" p { id: "en-US.0" v: "l e1 d" } p { id: "en-US.1" v: "l a1 . d a0" }
    s { id: "en.0" v: "lead" } }
w { id: "dense" c: "" p { id: "en-US.0" v: "d e1 n s" } s { id: "en.0" v: "dense" } }
)";
}

// A lexicon of the text over the phonology; null when it does not load.
inline Lexicon* LoadLexicon(const Phonology& phonology,
                            const std::string& text) {
  MemoryFileResourceImpl<SimpleFileResource> file(
      text.data(), static_cast<int64>(text.size()));
  return Lexicon::Load(&phonology, &file);
}

// A generator over the toy letter transducer, written into the test's
// temporary directory.
inline PronunciationGenerator* MakeGenerator(const Phonology& phonology) {
  const std::string path = ::testing::TempDir() + "/letters_g2p.fst";
  g2p_testing::WriteToyG2p(path, g2p_testing::ToyLetterRules());
  std::unique_ptr<FstG2p> g2p(new FstG2p);
  if (!g2p->LoadFromFile(path, phonology)) return nullptr;
  return PronunciationGenerator::Create(g2p.release(), phonology.definitions());
}

struct WordSpec {
  std::string id;  // empty: unset
  std::string spelling;
  std::string variant = "default";
};

// One token per word, with the words' links set.
inline Utterance MakeUtterance(const std::vector<WordSpec>& words) {
  Utterance utterance;
  LinguisticStructure* linguistic = utterance.mutable_linguistic();
  for (size_t i = 0; i < words.size(); ++i) {
    Token* token = linguistic->add_tokens();
    token->mutable_links()->set_own_index(static_cast<int>(i));
    token->mutable_links()->set_first_child(static_cast<int>(i));
    token->mutable_links()->set_last_child(static_cast<int>(i));
    Word* word = linguistic->add_words();
    word->mutable_links()->set_own_index(static_cast<int>(i));
    word->mutable_links()->set_parent(static_cast<int>(i));
    if (!words[i].id.empty()) word->set_id(words[i].id);
    word->set_spelling(words[i].spelling);
    word->set_variant(words[i].variant);
  }
  return utterance;
}

// The pronunciation written under word i, as "t a1 n" text (syllables
// joined by " . ", vowels with their stress digits unless -1).
inline std::string WordPronunciation(const Utterance& utterance, int i) {
  const LinguisticStructure& linguistic = utterance.linguistic();
  const Word& word = linguistic.words(i);
  std::string text;
  for (int s = word.links().first_child(); s <= word.links().last_child();
       ++s) {
    const Syllable& syllable = linguistic.syllables(s);
    if (!text.empty()) text += " . ";
    std::string phonemes;
    for (int p = syllable.links().first_child();
         p <= syllable.links().last_child(); ++p) {
      const Phoneme& phoneme = linguistic.phonemes(p);
      if (!phonemes.empty()) phonemes += " ";
      phonemes += phoneme.name();
      if (phoneme.vowel() && syllable.stress() != UNSPECIFIED_STRESS) {
        phonemes += std::to_string(syllable.stress());
      }
    }
    text += phonemes;
  }
  return text;
}

}  // namespace pronounce_testing
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_PRONOUNCE_TESTUTIL_H_
