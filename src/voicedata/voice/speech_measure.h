// How much of a recording is speech: its length and how many of its frames
// are voiced. The main job's check in tools/speech_check.sh tells spoken
// audio from silence or noise with it.
#ifndef VOICEDATA_VOICE_SPEECH_MEASURE_H_
#define VOICEDATA_VOICE_SPEECH_MEASURE_H_

#include <string>

#include "voicedata/voice/reference_compare.h"

namespace voicedata {

struct SpeechMeasure {
  double seconds = 0;
  int frames = 0;  // 10 ms frames
  // Frames that are loud (root-mean-square level within 30 dB of the
  // loudest frame's and above -50 dB of full scale) and periodic (the
  // normalized autocorrelation of the 30 ms around them peaks above 0.5 at
  // a lag of a pitch from 60 to 400 Hz).
  int voiced_frames = 0;
  double peak = 0;  // largest absolute sample, full scale 1
  // The longest run of samples that are exactly 0 between the start of the
  // first voiced frame and the end of the last one, and where it starts,
  // in seconds. A voice's own pauses are low noise, not digital zero: a
  // long such run is audio that is missing (a player that ran dry).
  double longest_zero_run = 0;
  double longest_zero_run_start = 0;
};

SpeechMeasure MeasureSpeech(const Audio& audio);

// Digital silence longer than this inside the speech is a fault.
constexpr double kMaxZeroRunSeconds = 0.010;

// Empty when the measured audio passes as continuous speech; otherwise what
// is wrong with it.
std::string SpeechFault(const SpeechMeasure& measure);

}  // namespace voicedata

#endif  // VOICEDATA_VOICE_SPEECH_MEASURE_H_
