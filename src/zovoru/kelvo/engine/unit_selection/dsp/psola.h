// Pitch-synchronous overlap-add (PSOLA) modification of one unit's audio:
// its duration, pitch and loudness follow factor contours, its spectral
// envelope can be scaled (frequency scaling), and three voice-quality
// effects act on the glottal pulses (jitter, shimmer, a secondary pulse).
//
// One object serves one unit, in this order:
//
//   Psola psola;
//   if (!psola.Initialize(&unit)) ...                    // pitch marks refused
//   if (!psola.SetScaleFactors(dur, f0, power, true)) ...
//   if (!psola.SetPulseEffectFactors(secpulse, jitter, shimmer, true)) ...
//   psola.SetFrequencyScaleFactor(1.0f);
//   psola.set_taper_output(true);
//   if (!psola.Transform()) ...                          // unit left alone
//   psola.WriteUnitAudio(&unit);
//
// Contours sampled in time hold one value per 5 ms of the unit from its
// first sample; 1.0 means unchanged. Nothing is written into the unit before
// WriteUnitAudio, so a failure at any step leaves the unit as it was.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_PSOLA_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_PSOLA_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"

namespace sigmod {

// False, with a message naming the first value that is not a number or lies
// outside [lo, hi]; an empty vector passes.
bool CheckVectorBounds(const std::vector<float>& values, float lo, float hi);

}  // namespace sigmod

namespace zovoru {
namespace kelvo {

// The pseudo-random sequence of the pulse effects: a 64-bit state s, each
// draw s <- s * 6364136223846793005 + 1 (mod 2^64) giving
// (s >> 32) & 0x7FFFFFFF. Each object holds its own state, so units and
// threads never share one.
class PsolaRandom {
 public:
  explicit PsolaRandom(uint64 seed) : state_(seed) {}
  void Seed(uint64 seed) { state_ = seed; }
  int32 Next() {
    state_ = state_ * 6364136223846793005ULL + 1;
    return static_cast<int32>((state_ >> 32) & 0x7FFFFFFF);
  }

 private:
  uint64 state_;
};

// One synthesis frame of the overlap-add.
struct SynthesisFrame {
  int32 frame_index = 0;
  // Analysis periods before and after the mapped analysis mark.
  int32 analysis_left = 0;
  int32 analysis_right = 0;
  // Synthesis periods before and after the frame's synthesis mark.
  int32 synthesis_left = 0;
  int32 synthesis_right = 0;
  // Window-weighted RMS of the analysis segment around the mapped mark.
  double energy = 0;
};

// Each value becomes 32767 from 32767.0 up, -32768 from -32768.0 down, 0
// when not a number, else the value truncated toward zero.
void DoubleToInt16Samples(const std::vector<double>& in,
                          std::vector<int16>* out);

class Psola {
 public:
  static constexpr int32 kMaxSynthesisFrames = 20000;
  // Seed of the pulse-effect draws, restarted at every pulse-effect set-up.
  static constexpr uint64 kRandomSeed = 814;

  Psola();
  Psola(const Psola&) = delete;
  Psola& operator=(const Psola&) = delete;

  // Loads the unit's samples, pitch marks and voicing and its mid sample;
  // all contours 1.0. False when the pitch marks are missing or refused.
  bool Initialize(const UnitAudio* unit);
  bool SetInput(const std::vector<int32>& pitchmarks, const BitVector& voicing,
                const std::vector<int16>& samples, int32 sample_rate);
  bool SetPitchmarks(const std::vector<int32>& pitchmarks,
                     const BitVector& voicing);

  // Duration, f0 and power contours, sampled in time (`by_time`) or one
  // value per analysis mark. Every value, a lone one included, must lie in
  // [0.2, 10.0]. Stops at the first contour that fails.
  bool SetScaleFactors(const std::vector<float>& duration,
                       const std::vector<float>& f0,
                       const std::vector<float>& power, bool by_time);
  // The same over double-precision contours (the loading sets all three to
  // 1.0 per mark this way).
  bool SetDoubleScaleFactors(const std::vector<double>& duration,
                             const std::vector<double>& f0,
                             const std::vector<double>& power, bool by_time);
  // The pulse-effect table: secondary pulse position within [-0.5, 0.5],
  // jitter and shimmer within [0, 0.5]. All three empty clears the table.
  bool SetPulseEffectFactors(const std::vector<float>& secpulse,
                             const std::vector<float>& jitter,
                             const std::vector<float>& shimmer, bool by_time);
  // Scales the spectral envelope by about q (accepted within [0.5, 1.5],
  // rounded so that both resampling rates are multiples of 100 Hz); returns
  // the factor in force.
  float SetFrequencyScaleFactor(float q);
  void set_taper_output(bool taper) { taper_output_ = taper; }

  // The whole modification into output(); false (nothing to write back)
  // when the unit needs too many synthesis frames or the overlap-add fails.
  bool Transform();
  // Writes the output, the synthesis pitch marks with their voicing, the
  // frame positions and a time warper into `unit`.
  void WriteUnitAudio(UnitAudio* unit) const;

  int32 EstimateSynthesisFrameCount() const;
  // Applies the power contour along the synthesis marks and limits the peak;
  // returns the peak-limiting scale (1.0 when none).
  double ApplyPowerFactors();

  // Frame mapping and synthesis pitch marks.
  bool MapFrames();
  int32 SynthesisPeriod(int32 k) const;
  bool IsNearVoicingTransition(int32 k) const;
  bool ComputeSynthesisPitchmarks();

  // Overlap-add.
  bool OverLapAdd(const std::vector<double>& pulse_effects);
  bool ValidateMapSanity() const;
  bool ComputeSynthesisFrames();
  double BuildWindow(int32 i, int32 left_taper, int32 right_taper,
                     int32 left_length, int32 right_length,
                     std::vector<double>* window) const;

  bool ValidatePitchmarks(const std::vector<int32>& pitchmarks) const;

  const std::vector<double>& output() const { return output_; }
  const std::vector<int32>& synthesis_pitchmarks() const {
    return synthesis_pitchmarks_;
  }
  const std::vector<int32>& map_frames() const { return map_frames_; }
  const std::vector<double>& pulse_effects() const { return pulse_effects_; }
  const std::vector<double>& duration_factors() const {
    return duration_factors_;
  }
  const std::vector<double>& f0_factors() const { return f0_factors_; }
  const std::vector<double>& power_factors() const { return power_factors_; }
  const std::vector<int32>& analysis_pitchmarks() const {
    return analysis_pitchmarks_;
  }
  const std::vector<SynthesisFrame>& frames() const { return frames_; }
  float frequency_scale_factor() const { return frequency_scale_factor_; }
  // For tests that drive the steps one by one.
  void set_map_frames(const std::vector<int32>& map) { map_frames_ = map; }
  void set_synthesis_pitchmarks(const std::vector<int32>& marks) {
    synthesis_pitchmarks_ = marks;
  }

 private:
  template <typename T>
  bool SetGenericScaleFactor(const std::vector<T>& input,
                             const std::string& name, bool by_time,
                             std::vector<double>* out);
  template <typename T>
  bool SetScaleFactorsOf(const std::vector<T>& duration,
                         const std::vector<T>& f0, const std::vector<T>& power,
                         bool by_time);
  template <typename T>
  bool CheckFactorBounds(const std::vector<T>& values,
                         const std::string& name) const;
  // The values of one pulse factor at every analysis mark.
  bool PulseFactorAtMarks(const std::vector<float>& input,
                          const std::string& name, bool by_time,
                          std::vector<float>* values) const;
  // Analysis period of mark k, k in [-1, n - 1].
  int32 AnalysisPeriod(int32 k) const;
  bool Voiced(int32 k) const { return voicing_[k]; }
  int32 num_marks() const {
    return static_cast<int32>(analysis_pitchmarks_.size());
  }
  int32 signal_length() const { return static_cast<int32>(signal_.size()); }
  // Shaped noise over the repeated unvoiced frames [i, e).
  bool AddNoiseRun(int32 i, int32 e, int32 frame_length,
                   std::vector<double>* noise);

  std::vector<int32> analysis_pitchmarks_;
  std::vector<bool> voicing_;
  std::vector<double> duration_factors_;
  std::vector<double> f0_factors_;
  std::vector<double> power_factors_;
  std::vector<double> pulse_effects_;
  std::vector<double> signal_;
  std::vector<int32> synthesis_pitchmarks_;
  double max_amplitude_ = 32767.0;
  float sample_rate_ = 0;
  float frequency_scale_factor_ = 1.0f;
  std::vector<int32> map_frames_;
  std::vector<double> output_;
  bool taper_output_ = false;
  int32 unit_mid_sample_ = 0;
  std::vector<SynthesisFrame> frames_;
  float min_factor_ = 0.2f;
  float max_factor_ = 10.0f;
  float rate_quantum_ = 100.0f;
  PsolaRandom random_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_PSOLA_H_
