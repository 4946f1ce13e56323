// The Harlune route of the embedded HMM synthesizer: one of three Harlune
// vocoders (mel-cepstrum; mel-cepstrum with band aperiodicities; mel-LSP
// with band aperiodicities), chosen by the configured excitation type,
// vocodes the frames whose spectral and aperiodicity parameters the
// frame-synchronous generators produce; HarluneRouteOutput turns the
// vocoder's samples into the route's 16-bit output.
#ifndef ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_HARLUNE_SYNTHESIZER_H_
#define ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_HARLUNE_SYNTHESIZER_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/dsp/core/dynamic_range_compression.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/rls_ml_parameter_stream.h"
#include "zovoru/kelvo/engine/vocoder/harlune.h"

namespace zovoru {
namespace kelvo {

// The excitation types of the Harlune route.
enum HarluneExcitationType {
  kHarluneMcep = 4,
  kHarluneMcepBandAp = 5,
  kHarluneMlspBandAp = 6,
};

// Buffered status values that the route sets after each frame.
constexpr int32 kHarluneFrameWritten = 1;
constexpr int32 kHarluneNoSamples = 4;

// What the Harlune route reads and writes of the embedded synthesis state:
// the spectral and aperiodicity streams with their PDF lists (one entry
// per frame), the voicing bits and the buffered status.
struct HarluneFrameData {
  hmm::RlsMlParameterStream* mcp_stream = nullptr;
  const std::vector<hmm::RlsPdf>* mcp_pdfs = nullptr;
  hmm::RlsMlParameterStream* me_stream = nullptr;
  const std::vector<hmm::RlsPdf>* me_pdfs = nullptr;
  const BitVector* voicing = nullptr;
  int32 buffered_status = 0;
};

// How many frames a stream runs ahead of its output: its RLS range plus
// the reach of its windows into the future.
int StreamLookahead(const hmm::RlsMlParameterStream& stream);

class HarluneSynthesizer {
 public:
  HarluneSynthesizer() = default;
  HarluneSynthesizer(const HarluneSynthesizer&) = delete;
  HarluneSynthesizer& operator=(const HarluneSynthesizer&) = delete;

  // Creates and configures the vocoder of exc_type (4, 5 or 6) for the
  // voice's rate and frame period. False for another type, for a voice
  // without Harlune prerequisite data, or a setting out of range. `cfg`
  // must outlive the synthesizer.
  bool Initialize(const hmm::HmmVoice& voice,
                  const hmm::SynthesisControlParams& cfg,
                  const int32& exc_type);

  // Primes both streams and vocodes frame 0 with the first initial F0.
  bool SynthesizeFirstFrame(HarluneFrameData* state,
                            const std::vector<float>& initial_f0s,
                            float* output);
  // Steps both streams and vocodes the next frame (F0 0 when unvoiced).
  bool SynthesizeNextFrame(HarluneFrameData* state, float f0, float* output);

  // After the last frame: the samples the vocoder still holds (the last
  // frame and pitch period), raw. Nothing when no frame was vocoded.
  bool Flush(std::vector<float>* waveform);

  int32 frame_count() const { return frame_count_; }
  int32 vocoder_type() const { return vocoder_type_; }
  Harlune<SpectralSamplerForMcep>* harlune_mcep() { return &harlune_mcep_; }
  Harlune<SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter>*
  harlune_mcep_band_ap() {
    return &harlune_mcep_band_ap_;
  }
  Harlune<SpectralSamplerForMelLspWithBandAperiodicities>*
  harlune_mlsp_band_ap() {
    return &harlune_mlsp_band_ap_;
  }

 private:
  bool VocodeFrame(HarluneFrameData* state, float f0, float* output);
  // Mel-LSP frames (type 6): gain floor, stabilisation and the LSP
  // post-filter; other types pass unchanged.
  bool ProcessSpectralParameters(const hmm::SynthesisControlParams& synth_cfg,
                                 float f0, std::vector<float>* raw_amplitudes);
  template <typename H>
  bool SetParameters(const hmm::SynthesisControlParams& cfg, H* harlune);
  // One generation step of a stream after pushing PDF `index` (or the
  // end-of-utterance input at the end of the list).
  void StepStream(hmm::RlsMlParameterStream* stream,
                  const std::vector<hmm::RlsPdf>& pdfs, int index,
                  bool gv_on_first, const BitVector* voicing);

  int32 frame_count_ = 0;
  int32 vocoder_type_ = 0;
  bool initialized_ = false;
  Harlune<SpectralSamplerForMcep> harlune_mcep_;
  Harlune<SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter>
      harlune_mcep_band_ap_;
  Harlune<SpectralSamplerForMelLspWithBandAperiodicities> harlune_mlsp_band_ap_;
  const HarlunePrerequisiteData<float>* prerequisite_data_ = nullptr;
  const hmm::SynthesisControlParams* cfg_ = nullptr;
};

// The output processing of the Harlune route: output gain, the optional
// low-shelf equalizer and the configured compression, then 16 bits.
class HarluneRouteOutput {
 public:
  // The equalizer for the voice's rate and the compressor from the
  // configuration's algorithm name ("non", "linear", "adaptive").
  bool Initialize(const hmm::SynthesisControlParams& cfg, float sample_rate);
  // n samples of the vocoder into n 16-bit samples.
  void Process(const float* frame, int n, int16* out);

 private:
  float output_gain_ = 1.0f;
  bool apply_low_shelf_equalizer_ = false;
  DynamicRangeCompressor compressor_;
  LowShelfEqualizer equalizer_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_HARLUNE_SYNTHESIZER_H_
