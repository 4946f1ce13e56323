#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"

namespace zovoru {
namespace kelvo {

void UnitAudio::Clear() {
  pitchmarks.clear();
  samples.clear();
  extra_samples_start.clear();
  extra_samples_end.clear();
  voicing.Clear();
  delete time_warper;
  time_warper = nullptr;
}

void UnitAudio::SetUnitDescription(LinguisticItem* item,
                                   const std::string& path) {
  spec_item = item;
  unit_description = path.empty() ? item : item->Get(path)->AsFeats();
}

UnitAudio* UnitAudio::Clone() const {
  UnitAudio* copy = new UnitAudio;
  copy->sampling_rate = sampling_rate;
  copy->wave_start = wave_start;
  copy->first_frame_centre = first_frame_centre;
  copy->mid_frame_centre = mid_frame_centre;
  copy->last_frame_centre = last_frame_centre;
  copy->last_frame_end = last_frame_end;
  copy->unit_duration = unit_duration;
  copy->spec_item = spec_item;
  copy->unit_description = unit_description;
  copy->samples = samples;
  copy->extra_samples_start = extra_samples_start;
  copy->extra_samples_end = extra_samples_end;
  copy->pitchmarks = pitchmarks;
  copy->audio_collection = audio_collection;
  copy->voicing = voicing;
  if (time_warper != nullptr) {
    copy->time_warper = new TimeWarper(time_warper->analysis_instants,
                                       time_warper->synthesis_instants);
  }
  copy->left_spectral_envelope = left_spectral_envelope;
  copy->left_frame_energy = left_frame_energy;
  copy->right_spectral_envelope = right_spectral_envelope;
  copy->right_frame_energy = right_frame_energy;
  return copy;
}

std::string BitVectorToString(const BitVector& bits,
                              const std::string& separator) {
  std::string text;
  for (uint32 i = 0; i < bits.size(); ++i) {
    if (i > 0) text += separator;
    text += bits.Get(i) ? "1" : "0";
  }
  return text;
}

}  // namespace kelvo
}  // namespace zovoru
