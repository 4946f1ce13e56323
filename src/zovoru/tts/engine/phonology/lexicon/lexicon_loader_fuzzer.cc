// Feeds arbitrary bytes to the lexicon readers: the header reader and every
// loader through Lexicon::Load (text, multi, binary and compressed), then a
// few lookups on whatever loaded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"

namespace {

// The same phonology serves every input, so what happens depends on the lexicon bytes alone.
const char kPhonology[] = R"(
language: "en" region: "US" wordid_definition: ".*" spelling_definition: ".*"
legalizing_vowel: "a"
phoneme_def { name: "a" vowel: true } phoneme_def { name: "e" vowel: true }
phoneme_def { name: "t" } phoneme_def { name: "s" } phoneme_def { name: "n" }
onset { group: "t s n" } coda { group: "t s n" }
stress_def { stress: 1 vowels: "a e" } stress_def { stress: 0 vowels: "a e" }
)";

// Built on the first call and shared by later inputs; held by a pointer that is not deleted, so no
// destructor runs at exit.
const zovoru::tts::Phonology& GetPhonology() {
  static zovoru::tts::Phonology* phonology = [] {
    zovoru::tts::Phonology* p = new zovoru::tts::Phonology;
    p->InitFromTextProto(kPhonology);
    return p;
  }();
  return *phonology;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zovoru::tts::Lexicon;
  typedef zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource>
      MemoryFile;
  // Declared before the lexicon and so destroyed after it: a trie lexicon may go on reading from
  // this file during the lookups.
  MemoryFile file(reinterpret_cast<const char*>(data),
                  static_cast<int64>(size));
  std::unique_ptr<Lexicon> lexicon(Lexicon::Load(&GetPhonology(), &file));
  if (lexicon == nullptr) return 0;
  zovoru::tts::LexicalWord word;
  std::vector<zovoru::tts::LexicalWord> words;
  // The digit keys reach the path on which a compressed lexicon takes an id as a pronunciation key
  // number. Return values are dropped, since a miss is as good as a hit here.
  for (const char* key : {"a", "sil", "0", "1", "ta"}) {
    lexicon->GetWord(key, &word);
    lexicon->GetWordsFromSpelling(key, &words);
    lexicon->HasSpelling(key);
    lexicon->HasWord(key);
  }
  lexicon->LongestSpellingLength();
  return 0;
}
