// Feeds arbitrary bytes to the grapheme-to-phoneme model reader, then
// decodes a few spellings with whatever loaded: once from a resource of its
// own (the model copied), once from the host's in-memory file table (a
// const model used in place, its states checked as the decodes reach them).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/g2p/fst_g2p.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace {

const char kPhonology[] = R"(
language: "en" region: "US" wordid_definition: ".*" spelling_definition: ".*"
legalizing_vowel: "a"
phoneme_def { name: "a" vowel: true } phoneme_def { name: "e" vowel: true }
phoneme_def { name: "t" } phoneme_def { name: "s" } phoneme_def { name: "n" }
onset { group: "t s n" } coda { group: "t s n" }
stress_def { stress: 1 vowels: "a e" } stress_def { stress: 0 vowels: "a e" }
)";

const zovoru::tts::Phonology& GetPhonology() {
  static zovoru::tts::Phonology* phonology = [] {
    zovoru::tts::Phonology* p = new zovoru::tts::Phonology;
    p->InitFromTextProto(kPhonology);
    return p;
  }();
  return *phonology;
}

void LoadAndDecode(zovoru::tts::FileResource* file) {
  zovoru::tts::FstG2p g2p;
  if (!g2p.Load(file, GetPhonology())) return;
  std::vector<std::string> phonemes;
  for (const char* spelling : {"", "a", "tan", "sent"}) {
    g2p.Generate(spelling, &phonemes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  typedef zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource>
      MemoryFile;
  {
    MemoryFile file(reinterpret_cast<const char*>(data),
                    static_cast<int64>(size));
    LoadAndDecode(&file);
  }
  // Aligned as the table's bytes are (a mapping, or a string's buffer).
  std::unique_ptr<uint64_t[]> aligned(new uint64_t[size / 8 + 1]);
  char* bytes = reinterpret_cast<char*>(aligned.get());
  if (size > 0) std::memcpy(bytes, data, size);
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  if (!zovoru::tts::VeskMemoryFileResource::AddFile("g2p.fst", bytes,
                                                    static_cast<int64>(size))) {
    return 0;
  }
  std::unique_ptr<zovoru::tts::FileResource> file(
      zovoru::tts::VeskMemoryFileResource::Create("g2p.fst", 0));
  if (file != nullptr) LoadAndDecode(file.get());
  file.reset();
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  return 0;
}
