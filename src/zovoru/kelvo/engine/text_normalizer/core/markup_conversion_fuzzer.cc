// Feeds arbitrary bytes, read as a Kelvo markup sentence, to the markup
// conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/text_normalizer/core/markup_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  zovoru::kelvo::markup::Sentence sentence;
  // Partial records are what a careless caller sends too.
  if (!sentence.ParsePartialFromArray(data, static_cast<int>(size))) return 0;
  zovoru::tts::Sentence out;
  zovoru::kelvo::ConvertMarkup(sentence, &out);
  return 0;
}
