// What both HMM synthesizers share: one owned HMM voice, loaded from a
// voice file through the derived synthesizer's voice factory, and the
// base's synthesis operations forwarded to that voice after the request's
// speech-morphing transform has been checked against it.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_COMMON_SYNTHESIZER_COMMON_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_COMMON_SYNTHESIZER_COMMON_H_

#include <cstdint>
#include <memory>

#include "zovoru/kelvo/engine/hmm/core/common_hmm_synthesis_state.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer.h"
#include "zovoru/kelvo/public/zovoru_morphing_transform.pb.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// The synthesis operations of a voice kind that can speak; the storage
// kinds implement it beside HmmVoice.
class HmmVoiceSynthesis {
 public:
  virtual ~HmmVoiceSynthesis() = default;
  // Whole-utterance synthesis into the request's waveform.
  virtual bool Synthesize(const TreeMap* params,
                          const ZovoruMorphingTransform* transform,
                          UtteranceData* request) = 0;
  // A new state for buffered synthesis of the utterance (status 0), owned
  // by the caller, or null.
  virtual CommonHmmSynthesisState* InitBuffered(
      const TreeMap* params, const ZovoruMorphingTransform* transform,
      LinguisticUtterance* utterance) = 0;
  // The next samples of the utterance (at most `capacity`); 0 once the
  // state says the utterance is complete.
  virtual int BufferedFrame(UtteranceData* request, int16_t* buffer,
                            int capacity, CommonHmmSynthesisState* state) = 0;
};

// The buffered-synthesis handle the synthesizer hands out.
class HmmBufferedState : public BufferedSynthesisState {
 public:
  explicit HmmBufferedState(CommonHmmSynthesisState* state) : state_(state) {}
  CommonHmmSynthesisState* state() const { return state_.get(); }

 private:
  std::unique_ptr<CommonHmmSynthesisState> state_;
};

class SynthesizerCommon : public Synthesizer {
 public:
  SynthesizerCommon() = default;
  // `params` is borrowed.
  explicit SynthesizerCommon(const TreeMap* params) { params_ = params; }
  ~SynthesizerCommon() override;

  bool PrepareSpecification(UtteranceData* request) override;
  bool SynthesizeWhole(UtteranceData* request) override;
  BufferedSynthesisState* InitializeBuffered(UtteranceData* request) override;
  int SynthesizeChunk(UtteranceData* request, int16_t* buffer, int capacity,
                      BufferedSynthesisState* state) override;
  // Gives the request a new empty waveform and parameter track.
  bool Synthesize(UtteranceData* request, int n_best, const Track* copy_track,
                  const LinguisticUtterance* copy_utterance) override;
  // The voice's sample rate; -1 without a voice.
  int OutputSampleRate() const override;
  bool LoadVoice(tts::FileResource* voice_file) override;

  // A new voice (not loaded) of the kind the file holds, or null.
  virtual HmmVoice* CreateVoice(tts::FileResource* voice_file) = 0;

  // True when the transform can apply to the loaded voice: a frequency-warp
  // transform always; linear transforms when made for this voice as
  // inverted CMLLR mean-and-covariance blocks, the voice has regression
  // classes and the set serves every one of them with at least one usable
  // transform. Malformed linear transforms are dropped from the set on the
  // way (the classes naming them stay unadapted). Refusals are logged.
  bool ValidateTransform(ZovoruMorphingTransform* transform) const;

  void set_params(const TreeMap* params) { params_ = params; }
  // Takes ownership; deletes the current voice.
  void set_voice(HmmVoice* voice) { voice_.reset(voice); }
  HmmVoice* voice() const { return voice_.get(); }

 private:
  // The voice's synthesis operations, or null (logged) when there is no
  // voice or it cannot speak.
  HmmVoiceSynthesis* Speaker() const;
  // The request's transform when valid, else null. A transform that cannot
  // apply is warned about and deleted from the request, so that it is
  // refused once.
  const ZovoruMorphingTransform* CheckedTransform(UtteranceData* request) const;

  std::unique_ptr<HmmVoice> voice_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_COMMON_SYNTHESIZER_COMMON_H_
