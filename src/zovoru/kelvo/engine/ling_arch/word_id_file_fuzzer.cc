// Feeds arbitrary bytes to the WordID reader, with and without a header.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  // Built with an explicit size, so zero bytes inside the input stay part of the text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  zovoru::kelvo::LinguisticBuilder builder;
  for (bool header : {true, false}) {
    std::unique_ptr<zovoru::kelvo::LinguisticUtterance> utt(
        builder.ReadWordIdFile(text, header));
    // Text that was read successfully is also written out again, which exercises the writer on
    // whatever the reader accepts.
    if (utt != nullptr) builder.WriteWordIdFile(*utt, "word:name");
  }
  return 0;
}
