// Measures a WAVE file for the main job's check (tools/speech_check.sh):
//
//   speech_check FILE.wav
//
// Prints one line "seconds S frames N voiced V peak P": the audio's length,
// its count of 10 ms frames, how many of them are voiced speech and the
// largest absolute sample (full scale 1). Fails on a file it cannot read.
#include <cstdio>
#include <iostream>
#include <string>

#include "voicedata/voice/reference_compare.h"
#include "voicedata/voice/speech_measure.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: speech_check FILE.wav\n";
    return 2;
  }
  voicedata::Audio audio;
  std::string error;
  if (!voicedata::ReadWav(argv[1], &audio, &error)) {
    std::cerr << "speech_check: " << error << "\n";
    return 1;
  }
  const voicedata::SpeechMeasure m = voicedata::MeasureSpeech(audio);
  std::printf("seconds %.3f frames %d voiced %d peak %.4f\n", m.seconds,
              m.frames, m.voiced_frames, m.peak);
  return 0;
}
