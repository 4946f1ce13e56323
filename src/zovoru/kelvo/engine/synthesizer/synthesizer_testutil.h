// A synthesizer for tests of the base class: every synthesis method
// succeeds without producing audio, at 16 kHz, and any voice file loads.
// Tests derive from it to change what they look at.
#ifndef ZOVORU_KELVO_ENGINE_SYNTHESIZER_SYNTHESIZER_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_SYNTHESIZER_SYNTHESIZER_TESTUTIL_H_

#include <cstdint>

#include "zovoru/kelvo/engine/synthesizer/synthesizer.h"

namespace zovoru {
namespace kelvo {

class StubSynthesizer : public Synthesizer {
 public:
  bool PrepareSpecification(UtteranceData* request) override {
    return Synthesizer::PrepareSpecification(request);
  }
  bool SynthesizeWhole(UtteranceData*) override { return true; }
  BufferedSynthesisState* InitializeBuffered(UtteranceData*) override {
    return nullptr;
  }
  int SynthesizeChunk(UtteranceData*, int16_t*, int,
                      BufferedSynthesisState*) override {
    return 0;
  }
  bool Synthesize(UtteranceData*, int, const Track*,
                  const LinguisticUtterance*) override {
    return true;
  }
  int OutputSampleRate() const override { return 16000; }
  bool LoadVoice(tts::FileResource*) override { return true; }
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_SYNTHESIZER_SYNTHESIZER_TESTUTIL_H_
