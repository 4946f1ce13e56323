// Reads the first part of the bytes (up to a NUL byte) as a mora phonemes
// table and pronounces word ids made from the rest.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/textnorm/pronounce/japanese/japanese_pronounce.h"

// Feeds one table and a list of word ids through the whole pronunciation path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t nul = bytes.find('\0');
  // Without a NUL byte the whole input is the table and the id list is empty.
  const std::string table_text = bytes.substr(0, nul);
  const std::string ids =
      nul == std::string::npos ? std::string() : bytes.substr(nul + 1);
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      table_text.data(), static_cast<int64_t>(table_text.size()));
  zovoru::tts::MoraPhonemesTable table;
  if (!zovoru::tts::LoadMoraPhonemesTable(&file, &table)) return 0;
  zovoru::tts::JapanesePronounce pronounce;
  // The null phonology makes Apply skip the mora features.
  pronounce.Setup(nullptr, table);
  zovoru::tts::Utterance utterance;
  auto* structure = utterance.mutable_linguistic();
  structure->add_words()->set_id("sil");
  size_t start = 0;
  // The limit counts the leading "sil", so at most 33 words exist once the closing one is added.
  // Empty lines become words with empty ids.
  while (start <= ids.size() && structure->words_size() < 32) {
    size_t end = ids.find('\n', start);
    if (end == std::string::npos) end = ids.size();
    structure->add_words()->set_id(ids.substr(start, end - start));
    start = end + 1;
  }
  structure->add_words()->set_id("sil");
  pronounce.Apply(&utterance, false);
  // If the first run added phonemes, this one takes the early return.
  pronounce.Apply(&utterance, false);
  return 0;
}
