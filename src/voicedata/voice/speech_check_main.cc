// Measures a WAVE file for the main job's check (tools/speech_check.sh):
//
//   speech_check FILE.wav
//
// Prints one line "seconds S frames N voiced V peak P zero_run Z": the
// audio's length, its count of 10 ms frames, how many of them are voiced
// speech, the largest absolute sample (full scale 1) and the longest run of
// digital silence (samples exactly 0) inside the speech, in seconds. Fails
// (status 1), with one line that names it, on a file it cannot read (a
// folder among them, or one too short for a WAVE file) and on such a run of
// 10 ms or more: speech has no holes. Status 2 for a wrong command line.
#include <cstdio>
#include <iostream>
#include <string>

#include "base/program_files.h"
#include "base/program_memory.h"
#include "base/usage.h"
#include "voicedata/voice/reference_compare.h"
#include "voicedata/voice/speech_measure.h"

namespace {

const char kUsage[] =
    "usage: speech_check FILE.wav\n"
    "Prints one line \"seconds S frames N voiced V peak P zero_run Z\" of "
    "the WAVE\n"
    "file: its length, its 10 ms frames, how many of them are voiced, the "
    "largest\n"
    "absolute sample and the longest run of digital silence inside the "
    "speech, in\n"
    "seconds. Fails (status 1) on a file it cannot read and on such a run of "
    "10 ms\n"
    "or more; status 2 for a wrong command line (an empty FILE.wav among "
    "them).\n";

}  // namespace

static int Main(int argc, char** argv) {
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
  if (const char* option = base::FirstOption(argc, argv)) {
    return base::UnknownOption("speech_check", option);
  }
  if (argc != 2) return base::UsageError(kUsage);
  if (base::RefusesEmptyArgument("speech_check", argc, argv, {"FILE.wav"})) {
    return 2;
  }
  voicedata::Audio audio;
  std::string error;
  if (!voicedata::ReadWav(argv[1], &audio, &error)) {
    std::cerr << "speech_check: " << error << "\n";
    return 1;
  }
  const voicedata::SpeechMeasure m = voicedata::MeasureSpeech(audio);
  std::printf("seconds %.3f frames %d voiced %d peak %.4f zero_run %.4f\n",
              m.seconds, m.frames, m.voiced_frames, m.peak, m.longest_zero_run);
  const std::string fault = voicedata::SpeechFault(m);
  if (!fault.empty()) {
    std::cerr << "speech_check: " << base::PrintableText(argv[1]) << ": "
              << fault << "\n";
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  return base::FinishStandardOutput(
      "speech_check", base::RunWithinMemory("speech_check", [argc, argv] {
        return Main(argc, argv);
      }));
}
