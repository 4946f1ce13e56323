/*
 * Fills a UnitAudio from a recording in a fixed order: geometry, samples, pitch marks, voicing.
 * The resource does the file access, while the code here sizes the buffers and divides up what
 * comes back. Geometry must come first, since ReadSamples takes wave_start as its position and the
 * size of `samples` as the number to read. Positions count from the start of the recording until
 * the last step shifts the pitch marks to the unit's first sample. A false result can leave the
 * unit partly filled.
 */
#include "zovoru/kelvo/engine/unit_selection/audio/audio_collection.h"

#include <algorithm>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {
namespace {

// An integer feature of the description; false when absent or no integer.
bool IntFeature(const TreeMap& description, const char* name, int32* value) {
  if (!description.Contains(name)) return false;
  const Val* v = description.Get(name);
  // A feature of another type counts as absent, and `value` keeps what it held.
  if (v->type != Val::INT) return false;
  *value = static_cast<int32>(v->AsInt());
  return true;
}

}  // namespace

// Outputs are written in the order of the checks, so a false result may leave some set: without
// start_pm, filename_id is already written. A missing num_pm_to_mid is no error; has_mid tells it
// apart from a real 0.
bool AudioCollection::UnitNumbers(const UnitAudio& unit_audio,
                                  int32* filename_id, int32* start_pm,
                                  int32* num_pm_to_mid, int32* num_pm_to_end,
                                  bool* has_mid) const {
  if (unit_audio.unit_description == nullptr ||
      !IntFeature(*unit_audio.unit_description, "filename_id", filename_id) ||
      !IntFeature(*unit_audio.unit_description, "start_pm", start_pm) ||
      !IntFeature(*unit_audio.unit_description, "num_pm_to_end",
                  num_pm_to_end)) {
    KELVO_LOG_ERROR(
        "Unit description without filename_id, start_pm and num_pm_to_end");
    return false;
  }
  *num_pm_to_mid = 0;
  *has_mid =
      IntFeature(*unit_audio.unit_description, "num_pm_to_mid", num_pm_to_mid);
  if (!*has_mid) *num_pm_to_mid = 0;
  return true;
}

bool AudioCollection::ReadSamplesAndPitchmarks(UnitAudio* unit_audio,
                                               WaveIO* wave_io) const {
  int32 filename_id, start_pm, num_pm_to_mid, num_pm_to_end;
  bool has_mid;
  if (!UnitNumbers(*unit_audio, &filename_id, &start_pm, &num_pm_to_mid,
                   &num_pm_to_end, &has_mid)) {
    return false;
  }
  return ReadSamplesAndPitchmarks(filename_id, start_pm, num_pm_to_mid,
                                  num_pm_to_end, has_mid, unit_audio, wave_io);
}

bool AudioCollection::ReadSamplesAndPitchmarks(
    int32 filename_id, int32 start_pm, int32 num_pm_to_mid, int32 num_pm_to_end,
    bool has_num_pm_to_mid, UnitAudio* unit_audio, WaveIO* wave_io) const {
  if (resource_ == nullptr ||
      !resource_->ReadUnitAudioHeaderInfo(filename_id, start_pm, num_pm_to_mid,
                                          num_pm_to_end, has_num_pm_to_mid,
                                          unit_audio)) {
    KELVO_LOG_ERROR(
        "ReadSamplesAndPitchmarks: Unsuccessful attempt was made to read unit "
        "audio parameters: filename_id = %d, start_pm = %d, num_pm_to_mid = "
        "%d, num_pm_to_end = %d",
        filename_id, start_pm, num_pm_to_mid, num_pm_to_end);
    return false;
  }
  if (!ReadSamples(filename_id, unit_audio, wave_io)) {
    KELVO_LOG_ERROR(
        "ReadSamplesAndPitchmarks: Unsuccessful attempt was made to read unit "
        "audio waveform: filename_id = %d, start_pm = %d, num_pm_to_mid = %d, "
        "num_pm_to_end = %d, %d samples, %d extra samples start, %d extra "
        "samples end",
        filename_id, start_pm, num_pm_to_mid, num_pm_to_end,
        static_cast<int>(unit_audio->samples.size()),
        static_cast<int>(unit_audio->extra_samples_start.size()),
        static_cast<int>(unit_audio->extra_samples_end.size()));
    return false;
  }
  // The mark that ends the unit is not among those read: marks 100, 180, 260, 340 with start 1 and
  // count 2 give 180 and 260.
  if (!ReadPitchmarks(filename_id, start_pm, num_pm_to_end, unit_audio)) {
    KELVO_LOG_ERROR(
        "ReadSamplesAndPitchmarks: Unsuccessful attempt was made to read "
        "pitchmarks: filename_id = %d, start_pm = %d, num_pm_to_mid = %d, "
        "num_pm_to_end = %d",
        filename_id, start_pm, num_pm_to_mid, num_pm_to_end);
    return false;
  }
  if (!ReadVoicing(filename_id, start_pm, num_pm_to_end, unit_audio)) {
    KELVO_LOG_ERROR(
        "ReadSamplesAndPitchmarks: Unsuccessful attempt was made to read "
        "voicing parameters: filename_id = %d, start_pm = %d, num_pm_to_mid = "
        "%d, num_pm_to_end = %d",
        filename_id, start_pm, num_pm_to_mid, num_pm_to_end);
    return false;
  }
  // With wave_start 100 the marks 180 and 260 become 80 and 160. If voicing failed above, the
  // marks are still recording positions.
  for (int32& mark : unit_audio->pitchmarks) mark -= unit_audio->wave_start;
  return true;
}

// Tries one read that spans leading extras, unit and trailing extras, then falls back to the unit
// alone. The wanted counts come in as the sizes of the three sequences, and on success those sizes
// tell what was really read. A failure empties `samples`, so the geometry must be set again before
// another try.
bool AudioCollection::ReadSamples(int32 filename_id, UnitAudio* unit_audio,
                                  WaveIO* wave_io) const {
  if (resource_ == nullptr) return false;
  int32 n_start = static_cast<int32>(unit_audio->extra_samples_start.size());
  const int32 n_end = static_cast<int32>(unit_audio->extra_samples_end.size());
  const int32 n_unit = static_cast<int32>(unit_audio->samples.size());
  // Leading extras are dropped as a whole, not shortened: with 200 wanted and wave_start 100 the
  // read would begin at -100.
  if (unit_audio->wave_start < n_start) {
    unit_audio->extra_samples_start.clear();
    n_start = 0;
  }
  std::vector<int16>& samples = unit_audio->samples;
  samples.assign(static_cast<size_t>(n_start) + n_unit + n_end, 0);
  // With wave_start 100, 5 and 3 extras and 241 unit samples, this reads 249 samples from position
  // 95.
  if (resource_->ReadSamples(filename_id, unit_audio->wave_start - n_start,
                             n_start + n_unit + n_end, &samples, wave_io)) {
    std::copy(samples.begin(), samples.begin() + n_start,
              unit_audio->extra_samples_start.begin());
    std::copy(samples.begin() + n_start + n_unit, samples.end(),
              unit_audio->extra_samples_end.begin());
    // The extras are copied out before this cut: 249 samples lose 5 in front, and the resize drops
    // the last 3.
    samples.erase(samples.begin(), samples.begin() + n_start);
    samples.resize(n_unit);
    return true;
  }
  samples.clear();
  // Without extras a second read would only repeat the one that failed.
  if (n_start == 0 && n_end == 0) {
    KELVO_LOG_ERROR(
        "ReadSamples: Unsuccessful attempt was made to read unit audio "
        "waveform: filename_id = %d, %d samples, %d extra samples start, %d "
        "extra samples end",
        filename_id, n_unit, 0, 0);
    return false;
  }
  samples.assign(n_unit, 0);
  if (resource_->ReadSamples(filename_id, unit_audio->wave_start, n_unit,
                             &samples, wave_io)) {
    // Both sides are dropped, even where only the trailing extras ran past the recording.
    unit_audio->extra_samples_start.clear();
    unit_audio->extra_samples_end.clear();
    return true;
  }
  samples.clear();
  KELVO_LOG_ERROR(
      "ReadSamples: Unsuccessful attempt was made to read unit audio waveform: "
      "filename_id = %d, %d samples",
      filename_id, n_unit);
  return false;
}

bool AudioCollection::ReadUnitAudioParam(UnitAudio* unit_audio) const {
  int32 filename_id, start_pm, num_pm_to_mid, num_pm_to_end;
  bool has_mid;
  if (resource_ == nullptr ||
      !UnitNumbers(*unit_audio, &filename_id, &start_pm, &num_pm_to_mid,
                   &num_pm_to_end, &has_mid)) {
    return false;
  }
  return resource_->ReadUnitAudioHeaderInfo(
      filename_id, start_pm, num_pm_to_mid, num_pm_to_end, has_mid, unit_audio);
}

bool AudioCollection::ReadVoicing(int32 filename_id, int32 start_pm,
                                  int32 count, UnitAudio* unit_audio) const {
  if (count < 0) return false;
  // Going through size 0 makes each bit a new one, so no bit of an earlier unit stays set.
  unit_audio->voicing.Resize(0, false);
  unit_audio->voicing.Resize(static_cast<uint32>(count), false);
  std::vector<uint8> labels(count, 0);
  if (resource_ == nullptr ||
      !resource_->ReadVoicedUnvoicedLabels(filename_id, start_pm, count,
                                           labels.data())) {
    return false;
  }
  for (int32 i = 0; i < count; ++i) {
    // Any nonzero label marks a voiced period, so 1 and 3 count alike.
    if (labels[i] != 0) unit_audio->voicing.Set(static_cast<uint32>(i));
  }
  return true;
}

// Gives positions in the recording; ReadSamplesAndPitchmarks makes them relative. After a failed
// read the list is empty, so its filler zeros cannot pass for marks.
bool AudioCollection::ReadPitchmarks(int32 filename_id, int32 start_pm,
                                     int32 count, UnitAudio* unit_audio) const {
  if (count < 0) return false;
  unit_audio->pitchmarks.assign(count, 0);
  if (resource_ == nullptr ||
      !resource_->ReadPitchmarks(filename_id, start_pm, count,
                                 unit_audio->pitchmarks.data())) {
    unit_audio->pitchmarks.clear();
    return false;
  }
  return true;
}

// Replaces the samples only; wave_start, extras and marks stay as they were and need not match the
// new range.
bool AudioCollection::ReadSampleRange(int32 filename_id, int32 start,
                                      int32 count, UnitAudio* unit_audio,
                                      WaveIO* wave_io) const {
  if (count < 0) return false;
  unit_audio->samples.assign(count, 0);
  if (resource_ == nullptr ||
      !resource_->ReadSamples(filename_id, start, count, &unit_audio->samples,
                              wave_io)) {
    unit_audio->samples.clear();
    return false;
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
