/*
 * Compares unit audios field by field, prints integer vectors and logs item streams for debugging.
 * The comparison goes from samples to pitch marks, voicing, rate and frame positions and stops at
 * the first mismatch, which it logs; for samples and pitch marks it also prints both vectors to
 * standard output. Two templates serve the 16-bit and 32-bit vectors alike. The dump hooks at the
 * end ignore the audio they are given and only return a fixed result or log.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/diagnostic_tools.h"

#include <cstdio>
#include <cstdlib>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace {

// Lengths must match exactly, but values may be off by one, as rounding can cause: 100 matches 101
// and not 102. Two empty vectors match.
template <typename T>
bool WithinOne(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Widened before subtracting, since the difference of two 32-bit values can overflow 32 bits.
    if (std::abs(static_cast<int64>(a[i]) - static_cast<int64>(b[i])) > 1) {
      return false;
    }
  }
  return true;
}

// The cast to int lets one format string serve both element widths.
template <typename T>
void Print(const std::string& name, const std::vector<T>& values) {
  if (values.empty()) {
    printf("%s = []\n", name.c_str());
    return;
  }
  printf("%s = [ ", name.c_str());
  for (T v : values) printf("%d ", static_cast<int>(v));
  printf("];\n");
}

}  // namespace

void PrintVector(const std::string& name, const std::vector<int16>& values) {
  Print(name, values);
}

void PrintVector(const std::string& name, const std::vector<int32>& values) {
  Print(name, values);
}

bool Equal(const UnitAudio& audio1, const UnitAudio& audio2) {
  // Pairs each sample vector with the name used when printing a mismatch. The table holds
  // pointers, so no samples are copied, and it is valid only while both audios live.
  const struct {
    const char* name;
    const std::vector<int16>* a;
    const std::vector<int16>* b;
  } sample_sets[] = {
      {"extra_samples_start", &audio1.extra_samples_start,
       &audio2.extra_samples_start},
      {"extra_samples_end", &audio1.extra_samples_end,
       &audio2.extra_samples_end},
      {"samples", &audio1.samples, &audio2.samples},
  };
  for (const auto& set : sample_sets) {
    if (!WithinOne(*set.a, *set.b)) {
      KELVO_LOG(LogDebug, "Equal: samples differ");
      PrintVector(std::string("audio1.") + set.name, *set.a);
      PrintVector(std::string("audio2.") + set.name, *set.b);
      return false;
    }
  }
  // Pitch marks get the same tolerance of one as the samples, whereas the frame positions below
  // must be identical.
  if (!WithinOne(audio1.pitchmarks, audio2.pitchmarks)) {
    KELVO_LOG(LogDebug, "Equal: pitchmarks differ");
    PrintVector("audio1.pitchmarks", audio1.pitchmarks);
    PrintVector("audio2.pitchmarks", audio2.pitchmarks);
    return false;
  }
  if (!(audio1.voicing == audio2.voicing)) {
    // The strings returned by ToString are temporaries that live until the end of this statement,
    // so their character pointers remain valid during the call.
    KELVO_LOG(LogDebug,
              "Equal: differ:\naudio1.voicing = [ %s ];\naudio2.voicing = [ "
              "%s ];\n",
              audio1.voicing.ToString().c_str(),
              audio2.voicing.ToString().c_str());
    return false;
  }
  // Compared exactly, without a tolerance.
  if (audio1.sampling_rate != audio2.sampling_rate) {
    KELVO_LOG(
        LogDebug,
        "Equal: differ:\naudio1.sampling_rate = %f;\naudio2.sampling_rate "
        "= %f;\n",
        audio1.sampling_rate, audio2.sampling_rate);
    return false;
  }
  const struct {
    const char* name;
    int32 a;
    int32 b;
  } positions[] = {
      {"wave_start", audio1.wave_start, audio2.wave_start},
      {"first_frame_centre", audio1.first_frame_centre,
       audio2.first_frame_centre},
      {"mid_frame_centre", audio1.mid_frame_centre, audio2.mid_frame_centre},
      {"last_frame_centre", audio1.last_frame_centre, audio2.last_frame_centre},
      {"last_frame_end", audio1.last_frame_end, audio2.last_frame_end},
      {"unit_duration", audio1.unit_duration, audio2.unit_duration},
  };
  // The table order decides which difference is reported when several positions differ, as only
  // the first one is logged.
  for (const auto& p : positions) {
    if (p.a != p.b) {
      KELVO_LOG(LogDebug, "Equal: differ:\naudio1.%s = %d;\naudio2.%s = %d;\n",
                p.name, p.a, p.name, p.b);
      return false;
    }
  }
  return true;
}

// The stream must not be null. An empty one has no head and logs nothing; numbering starts at 0
// for each stream.
void LogLinguisticStream(const LinguisticStream* stream) {
  int i = 0;
  for (const LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next(), ++i) {
    KELVO_LOG(LogInfo, "%d: %s", i, item->ToString().c_str());
  }
}

// The four streams follow one another without a heading, so a number falling back to 0 marks the
// start of the next non-empty one.
void LogLinguisticUtterance(const LinguisticUtterance& utterance) {
  LogLinguisticStream(utterance.Word());
  LogLinguisticStream(utterance.Syllable());
  LogLinguisticStream(utterance.Phoneme());
  LogLinguisticStream(utterance.Specification());
}

// Streams are told apart by address, not by content, so a stream of another utterance gives
// "unknown" even if its items are equal.
std::string StreamName(const LinguisticUtterance& utterance,
                       const LinguisticStream* stream) {
  if (stream == utterance.Phrase()) return "phrase";
  if (stream == utterance.Word()) return "word";
  if (stream == utterance.Syllable()) return "syllable";
  if (stream == utterance.Phoneme()) return "phoneme";
  if (stream == utterance.Specification()) return "spec";
  return "unknown";
}

// Does nothing; the parameter names are commented out because none is used.
void SaveUnitAudioDiagnostics(const LinguisticItem* /*item*/,
                              const UnitAudio* /*audio*/,
                              const std::string& /*suffix*/,
                              int /*unit_number*/) {}

// Reports success without looking at the data, so a caller that checks the result carries on.
bool SaveSpectralSmoothingDiagnostics(int /*unit_number*/,
                                      const SpectralSmoothingSide& /*side*/) {
  return true;
}

// Fails on each call, whatever the queue holds, so a caller must expect false here, unlike the
// smoothing hook above.
bool SaveAudioQueue(const std::list<UnitAudio*>& /*audio_queue*/,
                    int unit_number) {
  // Saving a unit audio is not supported: the first slot already fails.
  char file_name[1024];
  // Only the name for slot 0 of 3 is built, for the log line: unit 12 gives
  // matunit_12.joint_smoothing.audio_queue_0_of_3.UnitAudio. No file of that name is opened.
  snprintf(file_name, sizeof(file_name),
           "matunit_%d.joint_smoothing.audio_queue_%d_of_%d.UnitAudio",
           unit_number, 0, 3);
  LOG(ERROR) << "Error: (!( SaveUnitAudio(filename, audio_queue[n]))). "
                "message: "
             << file_name;
  return false;
}

}  // namespace kelvo
}  // namespace zovoru
