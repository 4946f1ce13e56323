// Feeds arbitrary bytes to the Kelvo lexicon loader (both file kinds) and
// queries what loads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/phonology/lexicon/marisa_lexicon.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  // A trie file body behind a valid header, and the bytes as they are.
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string inputs[] = {raw,
                                "DUVEDURO_ZIVA lexicon\nFormat 05\n" + raw};
  for (const std::string& input : inputs) {
    zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
        input.data(), static_cast<int64>(input.size()));
    std::unique_ptr<zovoru::kelvo::Lexicon> lexicon(
        zovoru::kelvo::LoadLexicon(&file));
    if (lexicon == nullptr) continue;
    for (const char* word : {"sil", "0", "1", "", "x"}) {
      lexicon->GetPronunciations(word);
      lexicon->GetPhones(word, 0);
      lexicon->GetWordIdsFromSpelling(word);
    }
  }
  return 0;
}
