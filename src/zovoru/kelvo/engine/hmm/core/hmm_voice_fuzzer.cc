// Feeds arbitrary bytes to the HMM voice file loader (header line, then the
// voice body with regular trees and standard pools).
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      reinterpret_cast<const char*>(data), static_cast<int64>(size));
  zovoru::kelvo::VoiceInfo info(zovoru::kelvo::VoiceInfo::VOICE_TYPE_UNKNOWN);
  info.ReadHeader(&file);
  zovoru::kelvo::hmm::testutil::TestVoice voice;
  voice.Load(&file, nullptr);
  return 0;
}
