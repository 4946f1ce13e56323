// Compares the engine's speech with festival's rendering of the same
// sentences (see tools/reference_check.sh):
//
//   voice_compare LIST
//
// Each line of LIST is "<id> <reference.wav> <reference.segs> <engine.wav>
// <engine.segs> [<reference.commas>]", the last naming the end times of the
// reference's phones before commas. Prints one line per sentence and the
// totals: phones matched by a minimal edit script (pauses left out), as a
// share of the reference's phones and of the engine's (its extra phones
// count against it), mean absolute duration difference and correlation of
// the matched phones and the mean absolute difference over the matched
// phones before commas, the standard mel-cepstral distortion and the
// earlier warped log-spectral distortion, both along the time alignment of
// the two renderings. Fails (status 1), with one line that names it, on a
// file it cannot read (a folder among them) or use.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/program_files.h"
#include "base/program_memory.h"
#include "base/usage.h"
#include "voicedata/voice/reference_compare.h"

namespace {

const char kUsage[] =
    "usage: voice_compare LIST\n"
    "Compares the engine's speech with a reference rendering of the same "
    "sentences\n"
    "(tools/reference_check.sh). Each line of LIST is\n"
    "  ID REFERENCE.wav REFERENCE.segs ENGINE.wav ENGINE.segs "
    "[REFERENCE.commas]\n"
    "Prints one line per sentence and the totals: the phones matched both "
    "ways,\n"
    "duration differences and correlation (also before commas), the "
    "mel-cepstral\n"
    "distortion and the warped log-spectral distortion.\n"
    "Fails (status 1), with one line naming it, on a file it cannot read "
    "(a folder\n"
    "among them) or use;\n"
    "status 2 for a wrong command line (an empty LIST among them).\n";

bool ReadText(const std::string& path, std::string* text, std::string* error) {
  return base::ReadWholeFile(path, text, error);
}

bool ReadSegments(const std::string& path,
                  std::vector<voicedata::TimedPhone>* phones,
                  std::string* error) {
  std::string text;
  if (!ReadText(path, &text, error)) return false;
  if (!voicedata::ParseSegments(text, phones, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool ReadCommas(const std::string& path,
                std::vector<voicedata::TimedPhone>* phones,
                std::string* error) {
  std::string text;
  if (!ReadText(path, &text, error)) return false;
  if (!voicedata::MarkPhonesBeforeCommas(text, phones, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace

static int Main(int argc, char** argv) {
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
  if (const char* option = base::FirstOption(argc, argv)) {
    return base::UnknownOption("voice_compare", option);
  }
  if (argc != 2) return base::UsageError(kUsage);
  if (base::RefusesEmptyArgument("voice_compare", argc, argv, {"LIST"})) {
    return 2;
  }
  base::LineFile list;
  std::string list_error;
  if (!list.Open(argv[1], &list_error)) {
    std::cerr << "voice_compare: " << list_error << "\n";
    return 1;
  }
  int sentences = 0, same_sequence = 0, frames = 0, spectral_frames = 0;
  int comma_phones = 0;
  voicedata::PhoneCounts phones;
  double abs_error = 0, comma_abs_error = 0, reference_ms = 0, engine_ms = 0;
  double mcd_sum = 0, spectral_sum = 0;
  std::vector<std::pair<double, double>> durations;
  std::string line;
  std::printf("%-6s %4s %4s %5s %5s %7s %7s %6s %6s %6s %6s\n", "id", "ref",
              "eng", "match", "extra", "dur_err", "comma", "ref_s", "eng_s",
              "mcd", "sd");
  while (list.ReadLine(&line)) {
    std::istringstream fields(line);
    std::string id, rwav, rsegs, ewav, esegs, commas;
    if (!(fields >> id >> rwav >> rsegs >> ewav >> esegs)) continue;
    fields >> commas;
    voicedata::Audio reference_audio, engine_audio;
    std::vector<voicedata::TimedPhone> reference, engine;
    std::string error;
    if (!voicedata::ReadWav(rwav, &reference_audio, &error) ||
        !voicedata::ReadWav(ewav, &engine_audio, &error) ||
        !ReadSegments(rsegs, &reference, &error) ||
        !ReadSegments(esegs, &engine, &error) ||
        (!commas.empty() && !ReadCommas(commas, &reference, &error))) {
      std::cerr << "voice_compare: " << base::PrintableText(id) << ": " << error
                << "\n";
      return 1;
    }
    const voicedata::SentenceComparison c = voicedata::CompareSentence(
        reference, reference_audio, engine, engine_audio);
    ++sentences;
    phones += c.phones;
    same_sequence += c.phones.matched == c.phones.reference &&
                     c.phones.matched == c.phones.engine;
    abs_error += c.duration_abs_error_ms;
    comma_abs_error += c.comma_abs_error_ms;
    comma_phones += c.comma_phones;
    reference_ms += c.reference_duration_ms;
    engine_ms += c.engine_duration_ms;
    durations.insert(durations.end(), c.durations.begin(), c.durations.end());
    mcd_sum += c.mcd_db * c.mcd_frames;
    frames += c.mcd_frames;
    spectral_sum += c.spectral_distortion_db * c.spectral_frames;
    spectral_frames += c.spectral_frames;
    // The mean over the phones before commas, or "-" without any.
    char comma[32] = "-";
    if (c.comma_phones > 0) {
      std::snprintf(comma, sizeof(comma), "%.1f",
                    c.comma_abs_error_ms / c.comma_phones);
    }
    std::printf(
        "%-6s %4d %4d %5d %5d %7.1f %7s %6.2f %6.2f %6.2f %6.2f\n", id.c_str(),
        c.phones.reference, c.phones.engine, c.phones.matched,
        c.phones.ExtraEnginePhones(),
        c.phones.matched ? c.duration_abs_error_ms / c.phones.matched : 0.0,
        comma, c.reference_duration_ms / 1000, c.engine_duration_ms / 1000,
        c.mcd_db, c.spectral_distortion_db);
  }
  if (!list.error().empty()) {
    std::cerr << "voice_compare: " << list.error() << "\n";
    return 1;
  }
  if (sentences == 0) {
    std::cerr << "voice_compare: no sentences in "
              << base::PrintableText(argv[1]) << "\n";
    return 1;
  }
  std::printf(
      "total: %d sentences, %d with the same phone sequence\n"
      "phones (pauses left out): reference %d, engine %d, matched %d\n"
      "  of the reference's phones the engine says %.1f%% (%d missed)\n"
      "  of the engine's phones the reference has %.1f%% (%d extra)\n",
      sentences, same_sequence, phones.reference, phones.engine, phones.matched,
      phones.ReferenceMatchedPercent(), phones.MissedReferencePhones(),
      phones.EngineMatchedPercent(), phones.ExtraEnginePhones());
  std::printf(
      "durations of matched phones: mean absolute difference %.1f ms, "
      "correlation %.3f, total %.0f ms (reference) vs %.0f ms (engine)\n",
      phones.matched ? abs_error / phones.matched : 0.0,
      voicedata::Correlation(durations), reference_ms, engine_ms);
  std::printf(
      "durations of matched phones before commas: mean absolute difference "
      "%.1f ms over %d phones\n",
      comma_phones ? comma_abs_error / comma_phones : 0.0, comma_phones);
  std::printf(
      "mel-cepstral distortion (standard: order %d, alpha %.2f, 0-8 kHz "
      "analysed as 16 kHz, c0 left out, mel-cepstral analysis of 25 ms "
      "Blackman frames every 5 ms, time-aligned): %.2f dB over %d frames\n",
      voicedata::kStandardMelCepstrumOrder,
      voicedata::kStandardMelCepstrumAlpha, frames ? mcd_sum / frames : 0.0,
      frames);
  std::printf(
      "warped log-spectral distortion (the earlier measure: cosine fit of "
      "the raw log spectrum, order 24, alpha 0.42, 0-8 kHz, time-aligned): "
      "%.2f dB over %d frames\n",
      spectral_frames ? spectral_sum / spectral_frames : 0.0, spectral_frames);
  return 0;
}

int main(int argc, char** argv) {
  return base::FinishStandardOutput(
      "voice_compare", base::RunWithinMemory("voice_compare", [argc, argv] {
        return Main(argc, argv);
      }));
}
