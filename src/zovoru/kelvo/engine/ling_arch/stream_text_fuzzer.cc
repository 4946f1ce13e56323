// Feeds arbitrary bytes to the stream-text reader and describes what it
// read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_builder.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  // The explicit size keeps zero bytes inside the input and means that the data needs no
  // terminator.
  const std::string text(reinterpret_cast<const char*>(data), size);
  zovoru::kelvo::LinguisticBuilder builder;
  std::unique_ptr<zovoru::kelvo::LinguisticUtterance> utt(
      builder.ReadStreamText(text, false, false));
  // The reader may return null for text it rejects. Otherwise both descriptions walk the streams
  // it built, and the utterance is freed at the end of each run.
  if (utt != nullptr) {
    zovoru::kelvo::UtteranceInformation(*utt, "text");
    zovoru::kelvo::UtteranceInformation(*utt, "");
  }
  return 0;
}
