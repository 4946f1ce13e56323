/*
 * Writes target durations and F0 points into the "uf" set of each unit, from one of three sources.
 * TransplantPhones looks at the first unit and either copies the values of "path_0" or converts
 * the plain targets that "uf" already holds. TransplantDiphones walks the target units and the
 * reference phonemes side by side and samples the F0 track at times derived from the phoneme
 * boundaries. The helpers at the top check presence and type before a value is read, and their
 * false or null result ends the operation.
 */
#include "zovoru/kelvo/engine/ling_arch/prosody_transplanter.h"

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

namespace {

// With the prefix "val_" these are the names read from "path_0" and written to "uf". Without it
// they are the plain targets that ConvertUnitTargets reads.
const char* const kF0Points[] = {"f0_first", "f0_leftmid", "f0_mid",
                                 "f0_rightmid", "f0_last"};

// A number feature as a float; false (logged) when absent or not a number.
bool Number(const TreeMap& map, const std::string& name, float* value) {
  if (!map.Contains(name)) {
    KELVO_LOG(LogError, "Feature \"%s\" is missing", name.c_str());
    return false;
  }
  const Val* v = map.Get(name);
  // Both number types are accepted, so a whole number stored as an INT works as a duration or F0
  // value. On failure `*value` is left unset, so callers must test the result first.
  if (v->type == Val::INT) {
    *value = static_cast<float>(v->AsInt());
  } else if (v->type == Val::FLOAT) {
    *value = v->AsFloat();
  } else {
    KELVO_LOG(LogError, "Feature \"%s\" is not a number", name.c_str());
    return false;
  }
  return true;
}

// The nested set `name` of `map`, created when absent; null (logged) when
// the name holds another kind of value.
TreeMap* FeatureSet(TreeMap* map, const std::string& name, bool create) {
  // The outcome of the creation is not tested here. The checks that follow decide, so a value of
  // another kind under this name still gives null.
  if (create) map->AddFeatureSet(name);
  if (!map->Contains(name)) {
    KELVO_LOG(LogError, "Feature set \"%s\" is missing", name.c_str());
    return nullptr;
  }
  Val* value = map->Get(name);
  if (value->type != Val::FEATS || value->AsFeats() == nullptr) {
    KELVO_LOG(LogError, "Feature \"%s\" is not a feature set", name.c_str());
    return nullptr;
  }
  return value->AsFeats();
}

void SetFloat(TreeMap* map, const std::string& name, double value) {
  map->Set(name, new Val(Val::MakeFloat(static_cast<float>(value))));
}

// Serves the debug output only, so a phoneme without a string name gives "" and does not make the
// transplant fail.
std::string NameOf(const LinguisticItem* item) {
  if (!item->Contains("name") || item->Get("name")->type != Val::STRING) {
    return "";
  }
  return item->Get("name")->AsString();
}

}  // namespace

bool ProsodyTransplanter::TransplantPhones(LinguisticUtterance* utterance,
                                           bool phones_voice,
                                           const std::string& copycat_type) {
  const LinguisticItem* first = utterance->Specification()->head();
  if (first == nullptr) {
    KELVO_LOG(LogError, "Specification is empty!");
    return false;
  }
  // The first unit alone decides the source. If a later unit lacks "path_0", CopyPathProsody fails
  // when it reaches that unit.
  if (first->Contains("path_0")) {
    return phones_voice ? CopyPhonePathProsody(utterance, copycat_type)
                        : CopyDiphonePathProsody(utterance, copycat_type);
  }
  if (phones_voice) {
    KELVO_LOG(LogError, "Transplant prosody for phones voice doesn't exist");
    return false;
  }
  // `copycat_type` plays no part on this route, and no "morph" set is written.
  return ConvertUnitTargets(utterance);
}

bool ProsodyTransplanter::CopyPhonePathProsody(LinguisticUtterance* utterance,
                                               const std::string& type) {
  return CopyPathProsody(utterance, true, type);
}

bool ProsodyTransplanter::CopyDiphonePathProsody(LinguisticUtterance* utterance,
                                                 const std::string& type) {
  return CopyPathProsody(utterance, false, type);
}

bool ProsodyTransplanter::CopyPathProsody(LinguisticUtterance* utterance,
                                          bool phones,
                                          const std::string& copycat_type) {
  for (LinguisticItem* unit = utterance->Specification()->head();
       unit != nullptr; unit = unit->next()) {
    // The set "uf" is created before "path_0" is looked up, so a unit without a path still gains
    // "uf" before the call fails.
    TreeMap* uf = FeatureSet(unit, "uf", true);
    const TreeMap* path = FeatureSet(unit, "path_0", false);
    if (uf == nullptr || path == nullptr) return false;
    float duration;
    // A phone unit carries its whole duration in one value, while a diphone unit has one for each
    // side of the phoneme boundary. With a left part of 1 and a right part of 0.5, "val_duration"
    // becomes 1.5.
    if (phones) {
      if (!Number(*path, "val_duration_all", &duration)) return false;
    } else {
      float left, right;
      if (!Number(*path, "val_duration_left", &left) ||
          !Number(*path, "val_duration_right", &right)) {
        return false;
      }
      duration = left + right;
    }
    SetFloat(uf, "val_duration", duration);
    for (const char* point : kF0Points) {
      const std::string name = std::string("val_") + point;
      float value;
      if (!Number(*path, name, &value)) return false;
      SetFloat(uf, name, value);
    }
  }
  // The flags are set in a second pass, after the values of all units were copied, so a failed
  // copy leaves "morph" as it was.
  return SetMorphFlags(utterance, copycat_type);
}

// Reads and writes the same "uf" set. The results go under names with "val_", so the plain inputs
// stay intact and a second call gives the same values.
bool ProsodyTransplanter::ConvertUnitTargets(LinguisticUtterance* utterance) {
  for (LinguisticItem* unit = utterance->Specification()->head();
       unit != nullptr; unit = unit->next()) {
    TreeMap* uf = FeatureSet(unit, "uf", true);
    if (uf == nullptr) return false;
    if (!unit->Contains("name")) {
      KELVO_LOG(LogError, "Feature \"name\" is missing");
      return false;
    }
    uf->Set("name", new Val(*unit->Get("name")));
    float duration;
    if (!Number(*uf, "duration", &duration)) return false;
    // The duration is split evenly because the input has no boundary between the halves: 3 gives
    // 1.5 on each side.
    SetFloat(uf, "val_duration_left", duration * 0.5f);
    SetFloat(uf, "val_duration_right", duration * 0.5f);
    for (const char* point : kF0Points) {
      float value;
      if (!Number(*uf, point, &value)) return false;
      SetFloat(uf, std::string("val_") + point, value);
    }
  }
  return true;
}

bool ProsodyTransplanter::SetMorphFlags(LinguisticUtterance* utterance,
                                        const std::string& type) {
  for (LinguisticItem* unit = utterance->Specification()->head();
       unit != nullptr; unit = unit->next()) {
    TreeMap* morph = FeatureSet(unit, "morph", true);
    if (morph == nullptr) return false;
    const bool all = type == "all";
    // Both flags are written for either outcome, so a later call with another type replaces the
    // earlier choice. The type is matched exactly: "dur" sets the "duration" flag, while the word
    // "duration" sets neither.
    morph->Set("f0", new Val(Val::MakeBool(all || type == "f0")));
    morph->Set("duration", new Val(Val::MakeBool(all || type == "dur")));
  }
  return true;
}

bool ProsodyTransplanter::TransplantDiphones(
    LinguisticUtterance* target, const Track& f0_track,
    const LinguisticUtterance& reference, const std::string& unit_type) {
  // The lengths are compared before anything is written and before the unit type is looked at, so
  // a mismatch fails for an unknown type too.
  const int target_length = target->Specification()->size();
  const int reference_length = reference.Specification()->size();
  if (target_length != reference_length) {
    KELVO_LOG(LogError,
              "The same utterance length must be chosen: target length = %d "
              "original length = %d",
              target_length, reference_length);
    return false;
  }
  const bool diphone = unit_type == "diphone";
  if (!diphone && unit_type != "phone") return true;
  // NearestFrame returns -1 for a track without frames, and the sampling below reads channel 0, so
  // both counts must be positive.
  if (f0_track.num_frames() <= 0 || f0_track.num_channels() <= 0) {
    KELVO_LOG(LogError, "The F0 track has no values");
    return false;
  }
  // Samples channel 0 at the frame nearest to `t`. For diphones a negative value is replaced by
  // 100, whereas for phones it passes through unchanged. Zero is kept in both cases.
  const auto f0 = [&](double t) {
    const float value =
        f0_track.value(f0_track.NearestFrame(static_cast<float>(t)), 0);
    return diphone && value < 0.0f ? 100.0f : value;
  };
  const LinguisticItem* phoneme = reference.Phoneme()->head();
  // Unit and phoneme advance together. The null test at the top of the body must stay ahead of the
  // step expression, which dereferences `phoneme`.
  for (LinguisticItem* unit = target->Specification()->head(); unit != nullptr;
       unit = unit->next(), phoneme = phoneme->next()) {
    if (phoneme == nullptr) {
      KELVO_LOG(LogError, "The reference has too few phonemes");
      return false;
    }
    TreeMap* uf = FeatureSet(unit, "uf", true);
    if (uf == nullptr) return false;
    if (diphone) {
      // A diphone spans two phonemes, so the reference needs one phoneme more than there are
      // units: three units need four.
      const LinguisticItem* right = phoneme->next();
      float a, b, c;
      if (right == nullptr) {
        KELVO_LOG(LogError, "The reference has too few phonemes");
        return false;
      }
      if (!Number(*phoneme, "start", &a) || !Number(*phoneme, "end", &b) ||
          !Number(*right, "end", &c)) {
        return false;
      }
      // The unit runs from the middle of one phoneme to the middle of the next, with `b` as the
      // boundary. For phonemes 0 to 0.1 and 0.1 to 0.3, `hl` is 0.05, `hr` is 0.1 and `m` is 0.05.
      // The points at thirds of each half are then about 0.067 and 0.083 on the left, and 0.133
      // and 0.167 on the right.
      const float hl = (b - a) * 0.5f;
      const float hr = (c - b) * 0.5f;
      const float m = a + hl;
      const float t1 = static_cast<float>(m + hl / 3.0);
      const float t2 = static_cast<float>(m + 2.0 * hl / 3.0);
      const float t4 = static_cast<float>(b + hr / 3.0);
      const float t5 = static_cast<float>(b + 2.0 * hr / 3.0);
      // The guard keeps the extra track lookups and name strings from being computed when debug
      // logging is off.
      if (DebugLoggingEnabled()) {
        KELVO_LOG(LogDebug,
                  "target diphone[%s-%s]: %.4f (%.3f), %.4f (%.3f), %.4f "
                  "(%.3f), %.4f (%.3f), %.4f (%.3f), %.4f (%.3f)",
                  NameOf(phoneme).c_str(), NameOf(right).c_str(), m, f0(m), t1,
                  f0(t1), t2, f0(t2), b, f0(b), t4, f0(t4), t5, f0(t5));
      }
      SetFloat(uf, "val_duration_left", hl);
      SetFloat(uf, "val_duration_right", hr);
      SetFloat(uf, "val_duration", hl + hr);
      // These two are times on the reference's time axis, unlike the durations, which are lengths.
      SetFloat(uf, "val_mid", b);
      SetFloat(uf, "val_end", b + hr);
      SetFloat(uf, "val_f0_start", f0(m));
      SetFloat(uf, "val_f0_first", f0(t1));
      SetFloat(uf, "val_f0_leftmid", f0(t2));
      SetFloat(uf, "val_f0_mid", f0(b));
      SetFloat(uf, "val_f0_rightmid", f0(t4));
      SetFloat(uf, "val_f0_last", f0(t5));
      continue;
    }
    // A phone starts where the previous phoneme ends, or at 0 for the first one. The phoneme's own
    // "start" is not read.
    float s = 0.0f;
    if (phoneme->prev() != nullptr && !Number(*phoneme->prev(), "end", &s)) {
      return false;
    }
    double e;
    // The first and last units get a fixed length of 0.035, and their "end" is not read. A single
    // unit counts as both.
    if (unit == target->Specification()->head() || unit->next() == nullptr) {
      e = static_cast<double>(s) + 0.035;
    } else {
      float end;
      if (!Number(*phoneme, "end", &end)) return false;
      e = end;
    }
    // The five points fall at 1/6, 1/3, 1/2, 2/3 and 5/6 of the phone. From 0.1 to 0.3 that gives
    // about 0.133, 0.167, 0.2, 0.233 and 0.267, which keeps the samples away from the edges.
    const double tf = (5.0 * s + e) / 6.0;
    const double mid = (s + e) * 0.5;
    const double tl = (s + 5.0 * e) / 6.0;
    const double tlm = tf + (mid - tf) * 0.5;
    const double trm = mid + (tl - mid) * 0.5;
    SetFloat(uf, "val_duration", e - s);
    SetFloat(uf, "val_f0_first", f0(tf));
    SetFloat(uf, "val_f0_leftmid", f0(tlm));
    SetFloat(uf, "val_f0_mid", f0(mid));
    SetFloat(uf, "val_f0_rightmid", f0(trm));
    SetFloat(uf, "val_f0_last", f0(tl));
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
