// How much of a recording is speech: its length and how many of its frames
// are voiced. The main job's check in tools/speech_check.sh tells spoken
// audio from silence or noise with it.
#ifndef VOICEDATA_VOICE_SPEECH_MEASURE_H_
#define VOICEDATA_VOICE_SPEECH_MEASURE_H_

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
};

SpeechMeasure MeasureSpeech(const Audio& audio);

}  // namespace voicedata

#endif  // VOICEDATA_VOICE_SPEECH_MEASURE_H_
