// Compares the engine's speech with festival's rendering of the same
// sentences (see tools/reference_check.sh):
//
//   voice_compare LIST
//
// Each line of LIST is "<id> <reference.wav> <reference.segs> <engine.wav>
// <engine.segs>". Prints one line per sentence and the totals: phones
// matched by a minimal edit script (pauses left out), mean absolute
// duration difference and correlation of the matched phones, and the
// mel-cepstral distortion along the time alignment of the two renderings.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "voicedata/voice/reference_compare.h"

namespace {

bool ReadSegments(const std::string& path,
                  std::vector<voicedata::TimedPhone>* phones,
                  std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  if (!voicedata::ParseSegments(text, phones, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: voice_compare LIST\n";
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::cerr << "voice_compare: cannot read " << argv[1] << "\n";
    return 1;
  }
  int sentences = 0, reference_phones = 0, engine_phones = 0, matched = 0;
  int same_sequence = 0, frames = 0;
  double abs_error = 0, reference_ms = 0, engine_ms = 0, mcd_sum = 0;
  std::vector<std::pair<double, double>> durations;
  std::string line;
  std::printf("%-6s %5s %5s %5s %8s %8s %8s %7s\n", "id", "ref", "eng", "match",
              "dur_err", "ref_ms", "eng_ms", "mcd_dB");
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string id, rwav, rsegs, ewav, esegs;
    if (!(fields >> id >> rwav >> rsegs >> ewav >> esegs)) continue;
    voicedata::Audio reference_audio, engine_audio;
    std::vector<voicedata::TimedPhone> reference, engine;
    std::string error;
    if (!voicedata::ReadWav(rwav, &reference_audio, &error) ||
        !voicedata::ReadWav(ewav, &engine_audio, &error) ||
        !ReadSegments(rsegs, &reference, &error) ||
        !ReadSegments(esegs, &engine, &error)) {
      std::cerr << "voice_compare: " << id << ": " << error << "\n";
      return 1;
    }
    const voicedata::SentenceComparison c = voicedata::CompareSentence(
        reference, reference_audio, engine, engine_audio);
    ++sentences;
    reference_phones += c.reference_phones;
    engine_phones += c.engine_phones;
    matched += c.matched_phones;
    same_sequence += c.matched_phones == c.reference_phones &&
                     c.matched_phones == c.engine_phones;
    abs_error += c.duration_abs_error_ms;
    reference_ms += c.reference_duration_ms;
    engine_ms += c.engine_duration_ms;
    durations.insert(durations.end(), c.durations.begin(), c.durations.end());
    mcd_sum += c.mcd_db * c.mcd_frames;
    frames += c.mcd_frames;
    std::printf(
        "%-6s %5d %5d %5d %8.1f %8.0f %8.0f %7.2f\n", id.c_str(),
        c.reference_phones, c.engine_phones, c.matched_phones,
        c.matched_phones ? c.duration_abs_error_ms / c.matched_phones : 0.0,
        c.reference_duration_ms, c.engine_duration_ms, c.mcd_db);
  }
  if (sentences == 0) {
    std::cerr << "voice_compare: no sentences in " << argv[1] << "\n";
    return 1;
  }
  std::printf(
      "total: %d sentences, %d with the same phone sequence; phones: "
      "reference %d, engine %d, matched %d (%.1f%% of the reference's)\n",
      sentences, same_sequence, reference_phones, engine_phones, matched,
      100.0 * matched / std::max(1, reference_phones));
  std::printf(
      "durations of matched phones: mean absolute difference %.1f ms, "
      "correlation %.3f, total %.0f ms (reference) vs %.0f ms (engine)\n",
      matched ? abs_error / matched : 0.0, voicedata::Correlation(durations),
      reference_ms, engine_ms);
  std::printf(
      "mel-cepstral distortion after alignment: %.2f dB over %d "
      "frames\n",
      frames ? mcd_sum / frames : 0.0, frames);
  return 0;
}
