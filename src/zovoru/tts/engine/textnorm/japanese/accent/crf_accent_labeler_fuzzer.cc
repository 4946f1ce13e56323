// Reads arbitrary bytes as a CRF accent model and, when the labeler accepts
// it, labels a few words; the bytes also serve as word fields for both
// feature extractors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/textnorm/japanese/accent/accent_labeler_features.h"
#include "zovoru/tts/engine/textnorm/japanese/accent/crf_accent_labeler.h"

namespace ja = zovoru::tts::japanese;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string head = bytes.substr(0, 64);
  const ja::AccentLabelerInput input = {head, head, head, head};
  std::vector<std::string> columns;
  ja::ALFeaturesForYarlo().Extract(input, &columns);
  ja::ALFeaturesFromUniDic().Extract(input, &columns);
  ja::ALFeaturesFromUniDic().Extract({"語", "あいう", "2", head}, &columns);

  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      bytes.data(), static_cast<int64_t>(bytes.size()));
  ja::CRFAccentLabeler labeler;
  if (!labeler.Init(true, &file)) return 0;
  std::vector<std::string> labels;
  labeler.Label({{"木", "き", "0", "名詞,一般"}, {"*", "*", "*", "*"}, input},
                &labels);
  return 0;
}
