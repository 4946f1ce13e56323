// Feeds arbitrary bytes to the HMM voice file loader (header line, then the
// voice body) over the engine's own regular trees and standard PDF pools, so
// that every count the bytes hold meets the checks a voice's load makes.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_registry.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/pdf_pools.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

namespace {

using zovoru::kelvo::hmm::HmmVoice;
using zovoru::kelvo::hmm::PdfPools;
using zovoru::kelvo::hmm::RegularDecisionTreeRegistry;
using zovoru::kelvo::hmm::StandardHmmVoiceTraits;

// A standard voice loaded as the synthesizer's standard voice kind loads
// one: the voice base's sections, the trees and pools, then the checks of
// what synthesis would run.
class StandardVoice : public HmmVoice {
 public:
  using HmmVoice::Load;
  bool Load(zovoru::tts::FileResource* file,
            const zovoru::kelvo::TreeMap* params) override {
    return LoadVoice(file, &trees_, &pools_) &&
           CheckSynthesisSettings(*file, params, pools_.mcp_dimension,
                                  pools_.me_dimension,
                                  pools_.lf0_pool.dimension());
  }
  bool Save(zovoru::tts::FileResource*) override { return false; }
  bool Compress(const HmmVoice&) override { return false; }
  int GetCepstralOrder() const override { return pools_.mcp_dimension / 3 - 1; }

 private:
  RegularDecisionTreeRegistry trees_;
  PdfPools<StandardHmmVoiceTraits> pools_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo;  // NOLINT
  fuzz::QuietLogger();
  SetLogLevel(LOGGER_FATAL);
  const fuzz::Input input(data, size);
  for (int kind = 0; kind < 2; ++kind) {
    auto file = kind == 0 ? input.Memory() : input.Stream();
    VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
    info.ReadHeader(file.get());
    StandardVoice voice;
    voice.Load(file.get(), nullptr);
  }
  return 0;
}
