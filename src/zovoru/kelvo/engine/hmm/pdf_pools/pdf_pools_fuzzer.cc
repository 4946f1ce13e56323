// Feeds arbitrary bytes to the pool set reader of a voice's MODELS section.
// The first byte picks the storage kind (bit 4 16-bit codes, else bit 5
// 8-bit codes, else bit 0 binary or standard) and the optional records
// (bit 1 mixed excitation, bit 2 supra-segmental, bit 3 GTD log F0).
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/pdf_pools.h"

namespace {

template <typename Traits>
void Read(const zovoru::kelvo::fuzz::Input& input, uint8_t flags) {
  using namespace zovoru::kelvo::hmm;  // NOLINT
  for (int kind = 0; kind < 2; ++kind) {
    auto file = kind == 0 ? input.Memory() : input.Stream();
    PdfPools<Traits> pools;
    if (!pools.Load(file.get(), flags & 2, flags & 4, flags & 8)) continue;
    Pdf pdf;
    bool voiced = false;
    std::vector<std::pair<float, float>> durations;
    pools.GetDurations(0, &durations);
    pools.GetPdf(MODEL_TYPE_MCP, pools.num_states - 1, 0, &pdf);
    pools.GetF0Pdf(0, 0, &pdf, &voiced, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  if (size < 1) return 0;
  const zovoru::kelvo::fuzz::Input input(data + 1, size - 1);
  if (data[0] & 16) {
    Read<zovoru::kelvo::hmm::QuantizedHmmVoiceTraits<uint16_t>>(input, data[0]);
  } else if (data[0] & 32) {
    Read<zovoru::kelvo::hmm::QuantizedHmmVoiceTraits<uint8_t>>(input, data[0]);
  } else if (data[0] & 1) {
    Read<zovoru::kelvo::hmm::BinaryHmmVoiceTraits>(input, data[0]);
  } else {
    Read<zovoru::kelvo::hmm::StandardHmmVoiceTraits>(input, data[0]);
  }
  return 0;
}
