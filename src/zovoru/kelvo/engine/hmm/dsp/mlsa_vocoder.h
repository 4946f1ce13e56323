// The source-filter back end of the HMM voices: each frame's spectral
// parameters and excitation become 16-bit samples. Cepstral voices (gamma
// stage 0) filter with the mel-log spectrum approximation (MLSA) filter, or
// with the warped lattice filter when `mcep_wlf` is set; voices with a gamma
// stage s >= 1 carry a gain and LSP frequencies, which are stabilized,
// postfiltered, converted to a mel-generalized cepstrum and filtered by s
// all-pole sections (MGLSA). Coefficients move linearly from the previous
// frame's to the current frame's values sample by sample; every sample then
// passes the optional equalizer and the compressor (or the clamp to
// +-32767) and is truncated to 16 bits.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_MLSA_VOCODER_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_MLSA_VOCODER_H_

#include <memory>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/dsp/core/dynamic_range_compression.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/hmm/dsp/lsp_to_lpc.h"
#include "zovoru/kelvo/engine/hmm/dsp/sptk.h"
#include "zovoru/kelvo/engine/hmm/dsp/warped_lattice_filter.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// The per-frame spectral scaling hook: scales the n coefficients of a frame
// in place with the scale entry of the next frame and a two-value history
// (c null: only the history moves).
class SpectralFrameScaler {
 public:
  virtual ~SpectralFrameScaler() = default;
  virtual void ScaleFrame(int n, const std::vector<float>& entry, float* c,
                          std::vector<float>* history) const = 0;
};

class MlsaVocoder {
 public:
  static constexpr int kPadeOrder = 5;
  // The MLSA filter runs the Pade stages of its delay lines side by side in
  // vector lanes: 8-lane AVX2/FMA code where the processor has it, 4-lane
  // SSE2 code otherwise.
  enum class FilterPath { kPortable, kAvx2 };
  static bool FilterPathSupported(FilterPath path);
  // Largest order the fixed-point LSP conversion serves.
  static constexpr int kMaxFixedPointOrder = 106;

  MlsaVocoder() = default;
  MlsaVocoder(const MlsaVocoder&) = delete;
  MlsaVocoder& operator=(const MlsaVocoder&) = delete;

  // `order` is the voice's cepstral order over all windows (3 x static - 1);
  // `cepstral` permits the warped lattice filter. False after an error when
  // the equalizer or the compressor cannot be set up.
  bool Initialize(const SynthesisControlParams& params, int order,
                  int sample_rate, int frame_period, int stage, bool cepstral);
  bool InitializeFromParams(const SynthesisControlParams& params, int order,
                            bool cepstral);

  // Installs frame 0's coefficients (x[0..m], modified in place) as the
  // current ones; must precede the first frame.
  bool SetFrameCoefficients(const SynthesisControlParams& params, float* x,
                            int m);
  // Writes frame_period samples at output[*position] and advances the
  // position. `voiced` is accepted for the callers' sake and not used.
  // False, with nothing written, when the frame's coefficients cannot be
  // made or SetFrameCoefficients has not run.
  bool SynthesizeFrame(const SynthesisControlParams& params, float* x, int m,
                       int16* output, int* position, const float* excitation,
                       bool voiced, bool apply_gain);
  bool SynthesizeFrameToBuffer(const SynthesisControlParams& params, float* x,
                               int m, int16* buffer, const float* excitation,
                               bool apply_gain);
  // The buffered-mode twin of SynthesizeFrame.
  bool SynthesizeBufferedFrame(const SynthesisControlParams& params, float* x,
                               int m, int16* buffer, const float* excitation,
                               bool /*voiced*/, bool apply_gain) {
    return SynthesizeFrameToBuffer(params, x, m, buffer, excitation,
                                   apply_gain);
  }
  // The scaling hook on c[0..m], when armed and the frame has a successor.
  void ApplySpectralShaping(int m, float* c);
  // Zeroes the filter state and coefficients and disarms the scaling hook.
  void Reset(int m);
  void Release();

  // Scaling hook, armed by the owner: the frame index of the frame being
  // synthesized, the per-frame scale entries and the scaler (owned).
  int32 frame_index = 0;
  const std::vector<std::vector<float>>* scale_list = nullptr;
  std::unique_ptr<SpectralFrameScaler> scaler;
  std::vector<float> scale_history = std::vector<float>(2, 0.0f);

  int frame_period() const { return frame_period_; }
  bool uses_mglsa() const { return uses_mglsa_; }
  bool uses_lattice() const { return uses_lattice_; }
  bool uses_fixed_point() const { return converter_.use_fixed_point; }
  // Current coefficients (valid after SetFrameCoefficients).
  const float* current_coefficients() const {
    return placed_ ? buffer_.data() : nullptr;
  }
  WarpedLatticeFilter* lattice_filter() { return &lattice_; }
  // The filter code in use: the fastest the processor runs, unless set
  // otherwise. False, and no change, for a path the processor cannot run.
  FilterPath filter_path() const { return filter_path_; }
  bool set_filter_path(FilterPath path);

 private:
  size_t BufferSize(int order) const;
  void Place(int m);
  bool ComputeTarget(const SynthesisControlParams& params, float* x, int m,
                     float* destination);
  float MglsaFilter(float x, const float* c, int m, float alpha);
  float LatticeStep(float x, float alpha);
  // Equalizer, compressor or clamp, NaN to 0, truncation to 16 bits.
  int16 FinishSample(const SynthesisControlParams& params, float y);
  bool SynthesizeInto(const SynthesisControlParams& params, float* x, int m,
                      int16* output, const float* excitation, bool apply_gain);

  int32 frame_period_ = 0;
  int32 order_ = 0;
  float sample_rate_ = 0;
  int32 stage_ = 0;
  float gamma_ = 0;
  bool uses_mglsa_ = false;
  bool uses_lattice_ = false;
  bool initialized_ = false;
  bool placed_ = false;
  int32 placed_order_ = -1;
  std::vector<float> buffer_;
  float* c_ = nullptr;
  float* cc_ = nullptr;
  float* cinc_ = nullptr;
  float* d_ = nullptr;
  LspToLpcConverter converter_;
  CepstralWorkBuffers work_;
  WarpedLatticeFilter lattice_;
  DynamicRangeCompressor compressor_;
  LowShelfEqualizer equalizer_;
  FilterPath filter_path_ = FilterPathSupported(FilterPath::kAvx2)
                                ? FilterPath::kAvx2
                                : FilterPath::kPortable;
  // One frame of MLSA filter output before the equalizer and compressor.
  std::vector<float> frame_output_;
  // The coefficients and their increments as the MLSA filter moves them
  // within a frame, each padded to whole vectors.
  std::vector<float> frame_coefficients_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_MLSA_VOCODER_H_
