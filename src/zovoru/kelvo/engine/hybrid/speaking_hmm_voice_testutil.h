// The code-built test HMM voice (standard storage kind, 16 kHz, frame period
// 80) made to speak, for tests of the road from a pipeline to audio: each
// target item of an utterance becomes one model named after the
// item's "name" and its neighbours', whose durations, mel-cepstra and log F0
// come from the voice's trees and pools; the parameters are generated and
// vocoded frame by frame. Synthesis writes "start" and "end" (seconds) on
// every item, as the engine's voices do. Buffered synthesis renders the
// utterance at InitBuffered and hands it out in chunks, so both roads give
// the same samples.
//
// RegisterSpeakingVoice makes the HMM voice factory build this class for
// the standard storage kind; SavedSpeakingVoice is a loadable voice file.
#ifndef ZOVORU_KELVO_ENGINE_HYBRID_SPEAKING_HMM_VOICE_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_HYBRID_SPEAKING_HMM_VOICE_TESTUTIL_H_

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesis_state.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/speaking_test_voice_testutil.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/synthesizer_common.h"

namespace zovoru {
namespace kelvo {
namespace testutil {

class SpeakingHmmVoice : public SpeakingTestVoice,
                         public hmm::HmmVoiceSynthesis {
 public:
  // The buffered state: the rendered samples and how many were handed out.
  class State : public hmm::CommonHmmSynthesisState {
   public:
    State(const HmmVoice* voice, const TreeMap* params,
          LinguisticUtterance* utt)
        : CommonHmmSynthesisState(voice, const_cast<TreeMap*>(params), utt) {}
    std::vector<int16> samples;
    size_t position = 0;
  };

  // Whole-utterance renderings since the program started, for tests that
  // check an utterance is rendered once.
  static inline int whole_renderings = 0;

  bool Synthesize(const TreeMap* params,
                  const ZovoruMorphingTransform* /*transform*/,
                  UtteranceData* request) override {
    ++whole_renderings;
    std::vector<int16> samples;
    if (!SynthesizeSamples(params, request->linguistic_utterance, &samples)) {
      return false;
    }
    if (request->waveform == nullptr) request->waveform = new Waveform();
    Wave wave;
    wave.Set(static_cast<int>(samples.size()), GetSampleRate(), samples.data());
    request->waveform->Reset(nullptr);
    request->waveform->CopyFrom(wave);
    return true;
  }

  hmm::CommonHmmSynthesisState* InitBuffered(
      const TreeMap* params, const ZovoruMorphingTransform* /*transform*/,
      LinguisticUtterance* utt) override {
    State* state = new State(this, params, utt);
    if (!SynthesizeSamples(params, utt, &state->samples)) {
      delete state;
      return nullptr;
    }
    return state;
  }

  int BufferedFrame(UtteranceData* /*request*/, int16_t* buffer, int capacity,
                    hmm::CommonHmmSynthesisState* common) override {
    State* state = dynamic_cast<State*>(common);
    if (state == nullptr || state->status() >= 2) return 0;
    const size_t n = std::min(static_cast<size_t>(std::max(capacity, 0)),
                              state->samples.size() - state->position);
    if (n > 0) {
      std::memcpy(buffer, state->samples.data() + state->position,
                  n * sizeof(int16));
    }
    state->position += n;
    state->set_status(state->position == state->samples.size() ? 3 : 1);
    return static_cast<int>(n);
  }
};

inline hmm::HmmVoice* NewSpeakingHmmVoice() { return new SpeakingHmmVoice; }

// Makes the factory build the speaking voice for the standard storage kind
// for as long as it lives.
class RegisterSpeakingVoice {
 public:
  RegisterSpeakingVoice()
      : previous_(hmm::AbstractVoiceFactory::RegisterVoiceCreator(
            0, &NewSpeakingHmmVoice)) {}
  ~RegisterSpeakingVoice() {
    hmm::AbstractVoiceFactory::RegisterVoiceCreator(0, previous_);
  }
  RegisterSpeakingVoice(const RegisterSpeakingVoice&) = delete;
  RegisterSpeakingVoice& operator=(const RegisterSpeakingVoice&) = delete;

 private:
  hmm::AbstractVoiceFactory::VoiceCreator previous_;
};

// The bytes of the voice file, voice-information header line included.
inline std::string SavedSpeakingVoice() {
  SpeakingHmmVoice voice;
  hmm::testutil::BuildStandardVoice(&voice, false);
  return Saved([&](tts::FileResource* f) { return voice.Save(f); });
}

}  // namespace testutil
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HYBRID_SPEAKING_HMM_VOICE_TESTUTIL_H_
