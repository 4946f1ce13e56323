/*
 * Converts unit audio to one float wave and back, limits the energy of a filtered wave, and reads
 * typed values from feature maps. The wave is the leading extra samples, the samples and the
 * trailing extra samples in a row, and both conversions depend on that order. The readers report a
 * missing feature and one of the wrong type alike, by false, null or an empty list.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/unit_audio_utils.h"

#include <algorithm>
#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {

bool GetUnitNamePart(const UnitAudio& unit, bool first, std::string* part) {
  if (unit.spec_item == nullptr || !unit.spec_item->Contains("name")) {
    return false;
  }
  const Val* name = unit.spec_item->Get("name");
  if (name->type != Val::STRING) return false;
  std::vector<std::string> pieces;
  // Empty pieces are dropped, so "-a-b" still gives a and b, while "a" and "a-b-c" are refused.
  // The output is not written on failure.
  for (const std::string& piece : Split(name->AsString(), '-')) {
    if (!piece.empty()) pieces.push_back(piece);
  }
  if (pieces.size() != 2) return false;
  *part = first ? pieces[0] : pieces[1];
  return true;
}

void UnitAudioToFloatWave(const UnitAudio& unit, std::vector<float>* wave) {
  wave->clear();
  wave->reserve(unit.extra_samples_start.size() + unit.samples.size() +
                unit.extra_samples_end.size());
  // Values are not scaled, and sample i of the unit ends up at the number of leading extra samples
  // plus i.
  for (int16 s : unit.extra_samples_start) wave->push_back(s);
  for (int16 s : unit.samples) wave->push_back(s);
  for (int16 s : unit.extra_samples_end) wave->push_back(s);
}

void FloatWaveToUnitAudio(const std::vector<float>& wave, UnitAudio* unit) {
  // The index runs on through all three calls of fill. The vectors keep their sizes: a short wave
  // is padded with zeros and a surplus is ignored.
  size_t i = 0;
  auto fill = [&](std::vector<int16>* samples) {
    for (int16& s : *samples) {
      float v = i < wave.size() ? wave[i] : 0.0f;
      ++i;
      // Must come before the clamp, whose std::min would turn NaN into 32767, a full-scale click.
      if (std::isnan(v)) v = 0;
      // A filtered value beyond the 16-bit range saturates instead of
      // wrapping around.
      v = std::max(-32768.0f, std::min(32767.0f, v));
      s = static_cast<int16>(v);
    }
  };
  fill(&unit->extra_samples_start);
  fill(&unit->samples);
  fill(&unit->extra_samples_end);
}

void NormalizeModifiedAudioEnergy(const std::vector<float>& unfiltered,
                                  std::vector<float>* modified) {
  if (unfiltered.size() != modified->size()) {
    KELVO_LOG_ERROR(
        "Length of original audio (%d) != length modified audio (%d)",
        static_cast<int>(unfiltered.size()),
        static_cast<int>(modified->size()));
    return;
  }
  double eu = 0;
  double em = 0;
  double peak = 0;
  for (size_t i = 0; i < unfiltered.size(); ++i) {
    eu += static_cast<double>(unfiltered[i]) * unfiltered[i];
    em += static_cast<double>((*modified)[i]) * (*modified)[i];
    peak = std::max(peak, std::fabs(static_cast<double>((*modified)[i])));
  }
  if (eu == 0 || em == 0 || peak == 0) return;
  // The factor restores the original energy and also keeps the peak within 32757. A filtered wave
  // with four times the energy gives 0.5, too large a change, so the filtering is dropped. A peak
  // of 40000 alone gives about 0.82 and is scaled. From 1 upward nothing is done, so a quieter
  // result is not raised.
  const double c = std::min(std::sqrt(eu / em), 32757.0 / peak);
  if (c < 0.75) {
    *modified = unfiltered;
  } else if (c < 1.0) {
    for (float& v : *modified) v = static_cast<float>(v * c);
  }
}

// Only integers and floats count as numbers; otherwise the value keeps what the caller put there.
bool GetNumber(const TreeMap& features, const std::string& name, float* value) {
  if (!features.Contains(name)) return false;
  const Val* v = features.Get(name);
  if (v->type == Val::INT) {
    *value = static_cast<float>(v->AsInt());
    return true;
  }
  if (v->type == Val::FLOAT) {
    *value = v->AsFloat();
    return true;
  }
  return false;
}

TreeMap* GetFeatureSet(const TreeMap& features, const std::string& name) {
  if (!features.Contains(name)) return nullptr;
  const Val* v = features.Get(name);
  if (v->type != Val::FEATS) return nullptr;
  return v->AsFeats();
}

// A null description, a missing "selected" set and a missing number all give false, so callers
// need no checks of their own.
bool GetSelectedNumber(const TreeMap* description, const std::string& name,
                       float* value) {
  if (description == nullptr) return false;
  const TreeMap* selected = GetFeatureSet(*description, "selected");
  return selected != nullptr && GetNumber(*selected, name, value);
}

// A single number is not taken as a list of one; it gives an empty result, just as a missing
// feature does.
std::vector<float> GetFloatList(const TreeMap& features,
                                const std::string& name) {
  if (!features.Contains(name)) return {};
  const Val* v = features.Get(name);
  if (v->type == Val::FLOAT_LIST) return v->AsFloatList();
  if (v->type == Val::INT_LIST) {
    const std::vector<int32>& ints = v->AsIntList();
    return std::vector<float>(ints.begin(), ints.end());
  }
  return {};
}

}  // namespace kelvo
}  // namespace zovoru
