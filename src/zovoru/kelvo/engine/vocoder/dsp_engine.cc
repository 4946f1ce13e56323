/*
 * Synthesizes one period of t0 samples as a sum of cosines running from the first frame to the
 * last, on a path chosen by the voicing of those two frames. Paired harmonics are interpolated in
 * phase and amplitude, while the others fade in or out under a half-cosine window. The matched
 * step must run first, because it sizes and overwrites the waveform that births and deaths then
 * add to. Phases count 2048 units to a cycle, and frequencies are units per sample. The member
 * buffers envelope_ and work_ are rewritten during synthesis, so calls on one engine must not
 * overlap.
 */
#include "zovoru/kelvo/engine/vocoder/dsp_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/logging.h"

namespace zovoru {
namespace kelvo {

// The table holds one cosine cycle in 2048 steps: entry 512 is a quarter turn, entry 1024 a half
// turn.
DspEngine::DspEngine() : cos_table_(2048) {
  const float radians_per_unit = 6.2831855f / 2048.0f;
  for (int i = 0; i < 2048; ++i) {
    cos_table_[i] = std::cos(radians_per_unit * static_cast<float>(i));
  }
  work_.reserve(kWorkSize);
}

bool DspEngine::set_modulation_factor(float value) {
  // NaN fails both comparisons, so it is rejected like a value outside 0 to 1 and the old factor
  // stays.
  ENSURE((value >= static_cast<float>(0.0)) &
         (value <= static_cast<float>(1.0)));
  modulation_factor_ = value;
  return true;
}

bool DspEngine::SynthesizePeriod(int t0,
                                 const std::vector<const ZovoruFrame*>& frames,
                                 std::vector<float>* waveform) {
  ENSURE(!frames.empty());
  ENSURE_GE(t0, 4);
  // With four or more frames the amplitude knots split the first half in
  // two parts of q and h + 1 - q samples; a shorter period leaves one empty.
  if (frames.size() >= 4) ENSURE_GE(t0, 8);
  const ZovoruFrame& left = *frames.front();
  const ZovoruFrame& right = *frames.back();
  // NaN compares unequal to 0, so without these two tests it would count as voiced below.
  if (std::isnan(left.f0)) {
    LOG(ERROR) << "Error: isnan(left.f0)";
    return false;
  }
  if (std::isnan(right.f0)) {
    LOG(ERROR) << "Error: isnan(right.f0)";
    return false;
  }
  const bool left_voiced = left.f0 != 0.0f;
  const bool right_voiced = right.f0 != 0.0f;
  const int n = static_cast<int>(frames.size());
  if (left_voiced && right_voiced) {
    ENSURE(SynthesizeVoiced(t0, frames, waveform));
  } else if (!left_voiced && !right_voiced) {
    // Sinusoids are paired by index here with no birth or death to take up a surplus, so the
    // counts must agree.
    ENSURE_EQ(left.num_sinusoids, right.num_sinusoids);
    ENSURE(SynthesizeMatched(t0, frames, left.num_sinusoids - 1, waveform));
  } else if (!left_voiced) {
    ZovoruFrame fadeout;
    ENSURE(ConstructFadeOutFrame(left, &fadeout));
    std::vector<const ZovoruFrame*> fadeout_frames = frames;
    // The later frames become silent copies of the left one, so the unvoiced part dies away by the
    // middle while the voiced harmonics are born. With 5 frames, frames 2, 3 and 4 are replaced
    // and 0 and 1 keep their amplitudes.
    for (int i = n / 2; i < n; ++i) fadeout_frames[i] = &fadeout;
    ENSURE(SynthesizeMatched(t0, fadeout_frames, left.num_sinusoids - 1,
                             waveform));
    SinusoidRange birth;
    birth.start = 0;
    birth.end = right.num_sinusoids - 1;
    ENSURE(SynthesizeBirth(t0, right, birth, waveform));
  } else {
    ZovoruFrame fadeout;
    ENSURE(ConstructFadeOutFrame(right, &fadeout));
    std::vector<const ZovoruFrame*> fadeout_frames = frames;
    // Here the earlier frames are silenced: with 5 frames, 0 and 1 are replaced, so the unvoiced
    // part stays silent up to the first knot and then rises.
    for (int i = 0; i < n / 2; ++i) fadeout_frames[i] = &fadeout;
    ENSURE(SynthesizeMatched(t0, fadeout_frames, right.num_sinusoids - 1,
                             waveform));
    SinusoidRange death;
    death.start = 0;
    death.end = left.num_sinusoids - 1;
    ENSURE(SynthesizeDeath(t0, left, death, waveform));
  }
  return true;
}

bool DspEngine::SynthesizeVoiced(int t0,
                                 const std::vector<const ZovoruFrame*>& frames,
                                 std::vector<float>* waveform) {
  const ZovoruFrame& left = *frames.front();
  const ZovoruFrame& right = *frames.back();
  const int nl = left.num_sinusoids;
  const int nr = right.num_sinusoids;
  // The difference is taken relative to the right frame, so the test is not symmetric: 75 to 100
  // harmonics gives 0.25, but 100 to 75 gives 0.33.
  const float ratio =
      static_cast<float>(std::abs(nr - nl)) / static_cast<float>(nr);
  int matched;
  SinusoidRange death{0, -1};
  SinusoidRange birth{0, -1};
  // Counts too far apart are not paired at all: every left harmonic dies and every right one is
  // born. The negated test also sends the NaN from 0 / 0 this way, where both ranges are empty and
  // the result is silence. Otherwise the shared harmonics are matched and the surplus fades: 100
  // to 80 matches 0 to 79 and lets 80 to 99 die.
  if (!(ratio <= 0.3f)) {
    matched = -1;
    death = {0, nl - 1};
    birth = {0, nr - 1};
  } else {
    const int m = std::min(nl, nr);
    matched = m - 1;
    if (nr < nl) death = {m, nl - 1};
    if (nr > nl) birth = {m, nr - 1};
  }
  ENSURE(SynthesizeMatched(t0, frames, matched, waveform));
  if (death.end >= death.start)
    ENSURE(SynthesizeDeath(t0, left, death, waveform));
  if (birth.end >= birth.start)
    ENSURE(SynthesizeBirth(t0, right, birth, waveform));
  return true;
}

bool DspEngine::SynthesizeMatched(int t0,
                                  const std::vector<const ZovoruFrame*>& frames,
                                  int matched, std::vector<float>* waveform) {
  ENSURE(SynthesizeMatchedRef(t0, frames, matched, waveform));
  return true;
}

bool DspEngine::SynthesizeMatchedRef(
    int t0, const std::vector<const ZovoruFrame*>& frames, int matched,
    std::vector<float>* waveform) {
  if (matched == -1) {
    // Even with nothing to match, the waveform must get its t0 samples, since births and deaths
    // check its size and add to it.
    waveform->assign(t0, kSilence);
    return true;
  }
  const ZovoruFrame& left = *frames.front();
  const ZovoruFrame& right = *frames.back();
  ENSURE(left.Sanity());
  ENSURE(right.Sanity());
  ENSURE(InRange(matched, left));
  ENSURE(InRange(matched, right));
  const int n = static_cast<int>(frames.size());
  // The interior frames lend their amplitudes as knots: each must have
  // every harmonic that is synthesized.
  for (int i = 1; i + 1 < n; ++i) {
    ENSURE_GT(static_cast<int>(frames[i]->amplitudes.size()), matched);
  }
  waveform->assign(t0, kSilence);
  const int T = t0;
  const float Tf = static_cast<float>(T);
  const float H = 0.5f * Tf;
  const int h = T / 2;
  const int q = h / 2;
  const int r = T - h;
  const int p = H > static_cast<float>(h) ? 1 : 0;
  const float inv_T = 1.0f / Tf;
  const float inv_T2 = 1.0f / (Tf * Tf);
  const int first_end = std::min(h + 1, T);
  // Indexed by t from 1 to T, hence the extra element.
  envelope_.assign(T + 1, 0.0f);
  float* out = waveform->data();
  // Harmonic 0 must come first: it overwrites the output and fills envelope_, which all higher
  // harmonics read.
  for (int k = 0; k <= matched && k <= kMaxHarmonic; ++k) {
    const float aL = left.amplitudes[k];
    const float aR = right.amplitudes[k];
    const float phL = left.phases[k];
    const float phR = right.phases[k];
    const float wL = left.frequencies[k];
    const float wR = right.frequencies[k];
    const float apL = left.aperiodicities[k];
    const float apR = right.aperiodicities[k];
    // M is the number of whole cycles that brings the right phase closest to where the mean
    // frequency would lead. With phL = 0, phR = 100, wL = wR = 20 and T = 200, the advance is
    // 4000, 3900 / 2048 rounds to 2, and phR2 is 4196.
    const float M = std::round(((phL - phR) + (wL + wR) * H) / 2048.0f);
    const float phR2 = phR + 2048.0f * M;
    // Two quadratics meet at the midpoint H with equal phase P and equal slope S. The first leaves
    // phL with slope wL, the second reaches phR2 at T with slope wR, so phase and frequency stay
    // continuous across periods.
    const float a = (2.0f * (phR2 - phL) - 3.0f * wL * H - wR * H) * inv_T2;
    const float P = 0.5f * (phL + phR2) + (wL - wR) * H * 0.25f;
    const float S = (2.0f * (phR2 - phL) - (wL + wR) * H) * inv_T;
    const float b = (2.0f * (phL - phR2) + wL * H + 3.0f * wR * H) * inv_T2;
    float d1, d2, d3, d4, A2;
    if (n <= 2) {
      d1 = d2 = d3 = d4 = (aR - aL) * inv_T;
      // A2 is the amplitude at sample h + 1, from which the second half steps on to aR at T.
      A2 = aL + static_cast<float>(h + 1) * d1;
    } else if (n == 3) {
      const float aM = frames[1]->amplitudes[k];
      d1 = d2 = (aM - aL) / static_cast<float>(h);
      d3 = d4 = (aR - aM) / static_cast<float>(r);
      A2 = aM + d3;
    } else {
      const float aQ1 = frames[n / 4]->amplitudes[k];
      const float aM = frames[n / 2]->amplitudes[k];
      const float aQ3 = frames[3 * n / 4]->amplitudes[k];
      d1 = (aQ1 - aL) / static_cast<float>(q);
      d2 = (aM - aQ1) / static_cast<float>(h + 1 - q);
      // This stretch has only q - 1 steps, so q must be at least 2, which t0 >= 8 ensures. For T =
      // 8, h is 4 and q is 2: the knots fall at samples 2, 5, 6 and 8.
      d3 = (aQ3 - aM) / static_cast<float>(q - 1);
      d4 = (aR - aQ3) / static_cast<float>(h - q + p);
      // The second half starts on the middle knot, so it meets the third
      // knot at h + q and the right frame at T.
      A2 = aM;
    }
    const float ap_step = (apR - apL) * inv_T;
    // With no aperiodicity at either end the envelope term vanishes, so its lookup is skipped.
    const bool constant_gain = (apL == 0.0f && apR == 0.0f);
    // First half: theta(t) = phL + wL t + a t^2 by forward differences.
    float theta = phL + wL + a;
    float dtheta = wL + 3.0f * a;
    const float ddtheta_a = 2.0f * a;
    float amp = aL;
    float ap = apL;
    for (int t = 1; t <= first_end; ++t) {
      amp += (t <= q) ? d1 : d2;
      ap += ap_step;
      const float c = Cos(theta);
      if (k == 0) {
        out[t - 1] = amp * c;
        envelope_[t] = modulation_factor_ * (1.0f - c);
      } else {
        const float g = constant_gain ? kModulationOffset
                                      : kModulationOffset - ap * envelope_[t];
        out[t - 1] += amp * g * c;
      }
      theta += dtheta;
      dtheta += ddtheta_a;
    }
    // Second half: theta(t) = P + S (t - H) + b (t - H)^2 from t = h + 2.
    if (first_end < T) {
      // Time is measured from the midpoint, which falls between samples when T is odd: T = 9 gives
      // H = 4.5 and x0 = 1.5, T = 8 gives x0 = 2.
      const float x0 = static_cast<float>(h + 2) - H;
      theta = P + S * x0 + b * x0 * x0;
      dtheta = S + b * (2.0f * x0 + 1.0f);
      const float ddtheta_b = 2.0f * b;
      amp = A2;
      ap = apL + static_cast<float>(h + 1) * ap_step;
      for (int t = h + 2; t <= T; ++t) {
        amp += (t <= h + q) ? d3 : d4;
        ap += ap_step;
        const float c = Cos(theta);
        if (k == 0) {
          out[t - 1] = amp * c;
          envelope_[t] = modulation_factor_ * (1.0f - c);
        } else {
          const float g = constant_gain ? kModulationOffset
                                        : kModulationOffset - ap * envelope_[t];
          out[t - 1] += amp * g * c;
        }
        theta += dtheta;
        dtheta += ddtheta_b;
      }
    }
  }
  return true;
}

bool DspEngine::SynthesizeBirth(int t0, const ZovoruFrame& right,
                                const SinusoidRange& birth,
                                std::vector<float>* waveform) {
  ENSURE(right.Sanity());
  ENSURE(InRange(birth, right));
  ENSURE(static_cast<int>(waveform->size()) == t0);
  // The same envelope formula as in the matched step, but frozen at the right frame's phase, so
  // each harmonic keeps one gain throughout the fade.
  const float e = modulation_factor_ * (1.0f - Cos(right.phases[0]));
  work_.assign(t0, kSilence);
  // The fade covers at most one period of the right frame and sits at the end of the waveform;
  // earlier samples are left as they were.
  const int N = std::min(right.t0, t0);
  if (N <= 0) return true;
  const int end = std::min(birth.end, kMaxHarmonic);
  for (int k = std::max(birth.start, 0); k <= end; ++k) {
    const float g =
        k == 0 ? 1.0f : kModulationOffset - right.aperiodicities[k] * e;
    const float w = right.frequencies[k];
    const float amp = right.amplitudes[k] * g;
    // Counting back N steps makes the last sample land on the right frame's phase, where the
    // matched harmonics also end. Whole cycles are then dropped, which leaves the cosine
    // unchanged: -5000 becomes -904.
    float phase = right.phases[k] - static_cast<float>(N) * w;
    phase -= 2048.0f * std::trunc(phase / 2048.0f);
    for (int j = 0; j < N; ++j) {
      phase += w;
      work_[t0 - N + j] += amp * Cos(phase);
    }
  }
  // The window rises over half a cycle and reaches 1 on the last sample; for N = 4 it is about
  // 0.15, 0.5, 0.85, 1.
  const float step = 1024.0f / static_cast<float>(N);
  float x = 0.0f;
  for (int j = 0; j < N; ++j) {
    x += step;
    const float win = 0.5f - 0.5f * Cos(x);
    (*waveform)[t0 - N + j] += win * work_[t0 - N + j];
  }
  return true;
}

bool DspEngine::SynthesizeDeath(int t0, const ZovoruFrame& left,
                                const SinusoidRange& death,
                                std::vector<float>* waveform) {
  ENSURE(left.Sanity());
  ENSURE(InRange(death, left));
  ENSURE(static_cast<int>(waveform->size()) == t0);
  const float e = modulation_factor_ * (1.0f - Cos(left.phases[0]));
  work_.assign(t0, kSilence);
  const int N = std::min(left.t0, t0);
  if (N <= 0) return true;
  const int end = std::min(death.end, kMaxHarmonic);
  for (int k = std::max(death.start, 0); k <= end; ++k) {
    const float g =
        k == 0 ? 1.0f : kModulationOffset - left.aperiodicities[k] * e;
    const float w = left.frequencies[k];
    const float amp = left.amplitudes[k] * g;
    // The phase advances before it is used, so the first sample lies one step past the left frame,
    // as in the matched step.
    float phase = left.phases[k];
    for (int j = 0; j < N; ++j) {
      phase += w;
      work_[j] += amp * Cos(phase);
    }
  }
  const float step = 1024.0f / static_cast<float>(N);
  // Starting half a cycle later turns the window into a fall that ends at 0: about 0.85, 0.5,
  // 0.15, 0 for N = 4. When birth and death both span t0, their windows add up to 1.
  float x = 1024.0f;
  for (int j = 0; j < N; ++j) {
    x += step;
    const float win = 0.5f - 0.5f * Cos(x);
    (*waveform)[j] += win * work_[j];
  }
  return true;
}

// Copies the frame, so sinusoid count and frequencies still pair with the source, then silences
// the amplitudes and redraws the phases.
bool DspEngine::ConstructFadeOutFrame(const ZovoruFrame& frame,
                                      ZovoruFrame* out) {
  ENSURE_EQ(frame.num_sinusoids, static_cast<int>(frame.phases.size()));
  ENSURE_EQ(frame.num_sinusoids, static_cast<int>(frame.amplitudes.size()));
  *out = frame;
  std::fill(out->amplitudes.begin(), out->amplitudes.end(), kSilence);
  for (float& phase : out->phases) {
    // Each phase takes one draw from the shared generator, so the result depends on earlier draws;
    // u = 0.25 gives 1536.
    const float u = math_.random()->NextUnit();
    phase = 2048.0f + 2048.0f * (u - 0.5f);
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
