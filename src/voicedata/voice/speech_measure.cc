/*
 * Works in passes over the same 10 ms frames: the levels come first, since the loudness threshold
 * depends on the loudest frame, and autocorrelation then decides which loud frames are voiced. The
 * first and last voiced frames bound the search for exact zeros, whose longest run SpeechFault
 * turns into a message.
 */
#include "voicedata/voice/speech_measure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace voicedata {

SpeechMeasure MeasureSpeech(const Audio& audio) {
  SpeechMeasure result;
  if (audio.sample_rate <= 0) return result;
  const std::vector<float>& x = audio.samples;
  const size_t count = x.size();
  const double rate = audio.sample_rate;
  result.seconds = count / rate;
  for (float s : x) result.peak = std::max(result.peak, std::fabs(double{s}));
  // 160 samples at 16 kHz; at least 1, so that rates below 100 Hz don't divide by zero below.
  // Samples after the last whole frame count only towards length and peak.
  const size_t frame = std::max<size_t>(1, static_cast<size_t>(rate / 100));
  const size_t window = 3 * frame;
  const size_t min_lag = std::max<size_t>(1, static_cast<size_t>(rate / 400));
  const size_t max_lag = static_cast<size_t>(rate / 60);
  result.frames = static_cast<int>(count / frame);
  std::vector<double> levels(result.frames);
  double loudest = 0;
  for (int f = 0; f < result.frames; ++f) {
    double sum = 0;
    for (size_t i = f * frame; i < (f + 1) * frame; ++i) sum += x[i] * x[i];
    levels[f] = std::sqrt(sum / frame);
    loudest = std::max(loudest, levels[f]);
  }
  // The fixed floor, about 0.0032, keeps a recording that is faint throughout from passing on its
  // relative level alone.
  const double threshold = std::max(loudest * std::pow(10.0, -30 / 20.0),
                                    std::pow(10.0, -50 / 20.0));
  int first_voiced = -1, last_voiced = -1;
  for (int f = 0; f < result.frames; ++f) {
    if (levels[f] < threshold) continue;
    // The 30 ms window centred on the frame, inside the audio.
    const size_t centre = f * frame + frame / 2;
    const size_t start = centre > window / 2 ? centre - window / 2 : 0;
    const size_t end = std::min(count, start + window);
    // Near the end the window is cut short; each lag tried needs at least one pair of samples.
    if (end - start <= max_lag) continue;
    double best = 0;
    for (size_t lag = min_lag; lag <= max_lag; ++lag) {
      double xy = 0, xx = 0, yy = 0;
      for (size_t i = start; i + lag < end; ++i) {
        xy += x[i] * x[i + lag];
        xx += x[i] * x[i];
        yy += x[i + lag] * x[i + lag];
      }
      // Dividing by the energy of both stretches keeps long lags, which have fewer pairs,
      // comparable with short ones.
      if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    if (best > 0.5) {
      ++result.voiced_frames;
      if (first_voiced < 0) first_voiced = f;
      last_voiced = f;
    }
  }
  if (first_voiced >= 0) {
    const size_t end = (last_voiced + 1) * frame;
    size_t run = 0;
    for (size_t i = first_voiced * frame; i < end; ++i) {
      run = x[i] == 0.0f ? run + 1 : 0;
      if (run / rate > result.longest_zero_run) {
        result.longest_zero_run = run / rate;
        // Zeros at samples 100 to 102 give run 3 at i = 102, so the start is 100. Of equal runs
        // the first is kept.
        result.longest_zero_run_start = (i + 1 - run) / rate;
      }
    }
  }
  return result;
}

std::string SpeechFault(const SpeechMeasure& measure) {
  // A run of exactly 10 ms, such as 441 samples at 44.1 kHz, is already a fault.
  if (measure.longest_zero_run < kMaxZeroRunSeconds) return "";
  char text[160];
  std::snprintf(text, sizeof(text),
                "%.1f ms of digital silence at %.3f s inside the speech",
                measure.longest_zero_run * 1000,
                measure.longest_zero_run_start);
  return text;
}

}  // namespace voicedata
