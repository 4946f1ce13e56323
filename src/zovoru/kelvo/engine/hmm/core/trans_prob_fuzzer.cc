// Reads arbitrary bytes as a transition-probability table.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/core/trans_prob.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

// Builds a fresh table for every input, so no run depends on an earlier one. Read's result is
// ignored because refusing malformed text is a normal outcome, and logging is cut to fatal
// messages to keep those refusals quiet.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      reinterpret_cast<const char*>(data), static_cast<int64>(size));
  zovoru::kelvo::hmm::TransProb table;
  table.Read(&file);
  return 0;
}
