// Feeds arbitrary bytes, line by line, to the scale-file line parser of the
// pole-scaling postfilter.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/pole_scaling_mcep_postfilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  const std::string text(reinterpret_cast<const char*>(data), size);
  zovoru::kelvo::hmm::PoleScaleTable table;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    zovoru::kelvo::hmm::ParseScaleLine(text.substr(start, end - start), &table);
    start = end + 1;
  }
  return 0;
}
