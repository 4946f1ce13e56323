// Voice-modification data, source prosody, random variation, per-unit
// commands and the driver.
#include "zovoru/kelvo/engine/unit_selection/voice_modification_interface/voice_modification_interface.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/dsp/core/interpolation.h"
#include "zovoru/kelvo/engine/unit_selection/voice_modification_interface/voicemod_features.h"

namespace zovoru {
namespace kelvo {

namespace {

// Writes the "Error: !(...)" record of a failed call and returns false.
bool Failed(const char* call) {
  LOG(ERROR) << "Error: !(" << call << ")";
  ::base_logging::ConditionFailedHook();
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Values and features.

float NumberOf(const Val& value) {
  if (value.type == Val::INT)
    return static_cast<float>(value.payload.int_value);
  // Types other than INT are read through float_value, so the result has a meaning for INT and
  // FLOAT alone. HasNumber is the matching test.
  return value.payload.float_value;
}

// Turns a scalar into a list of one element, so callers can treat a single number and a list
// alike. A null list pointer or an unsupported type gives an empty list, not an error.
std::vector<float> FloatListOf(const Val& value) {
  std::vector<float> list;
  switch (value.type) {
    case Val::FLOAT_LIST:
      if (value.payload.pointer != nullptr) list = value.AsFloatList();
      break;
    case Val::INT_LIST:
      if (value.payload.pointer != nullptr) {
        for (int32 v : value.AsIntList()) list.push_back(static_cast<float>(v));
      }
      break;
    case Val::VAL_LIST:
      if (value.payload.pointer != nullptr) {
        for (const Val& v : value.AsValList()) list.push_back(NumberOf(v));
      }
      break;
    case Val::INT:
    case Val::FLOAT:
      list.push_back(NumberOf(value));
      break;
    default:
      break;
  }
  return list;
}

namespace voicemod {

bool HasNumber(const TreeMap& features, const std::string& name) {
  if (!features.Contains(name)) return false;
  const int type = features.Get(name)->type;
  return type == Val::INT || type == Val::FLOAT;
}

// The name must be present, because the result of Get is dereferenced without a test. Call
// HasNumber first, unless an earlier step has surely written the value.
float GetNumber(const TreeMap& features, const std::string& name) {
  return NumberOf(*features.Get(name));
}

int32 GetInteger(const TreeMap& features, const std::string& name,
                 int32 default_value) {
  if (!features.Contains(name)) return default_value;
  const Val& value = *features.Get(name);
  if (value.type == Val::INT)
    return static_cast<int32>(value.payload.int_value);
  if (value.type == Val::FLOAT) {
    const float f = value.payload.float_value;
    // Written as a negated range test so that NaN, which fails both comparisons, also gets the
    // default. The upper bound is the largest float below 2^31; without the test the cast would be
    // undefined for larger values. Floats in range are cut toward zero, so 2.9 gives 2.
    if (!(f > -2147483648.0f && f < 2147483520.0f)) return default_value;
    return static_cast<int32>(f);
  }
  return default_value;
}

// An INT of 1 does not count as true; the value must have type BOOL.
bool IsTrue(const TreeMap& features, const std::string& name) {
  if (!features.Contains(name)) return false;
  const Val& value = *features.Get(name);
  return value.type == Val::BOOL && value.payload.bool_value != 0;
}

void SetNumber(TreeMap* features, const std::string& name, float value) {
  features->Set(name, new Val(Val::MakeFloat(value)));
}

void SetFloatList(TreeMap* features, const std::string& name,
                  const std::vector<float>& values) {
  features->Set(name, new Val(Val::MakeFloatList(values)));
}

TreeMap* FindSet(const TreeMap& features, const std::string& name) {
  if (!features.Contains(name)) return nullptr;
  const Val* value = features.Get(name);
  if (value->type != Val::FEATS) return nullptr;
  return value->AsFeats();
}

// Returns a set that can be written to at once. A value of another type under the same name does
// not count as a set, so a new empty set is stored under that name. The pointer is fetched back
// from the map, so it refers to the stored set.
TreeMap* EnsureSet(TreeMap* features, const std::string& name) {
  TreeMap* set = FindSet(*features, name);
  if (set != nullptr) return set;
  features->Set(name, new Val(Val::MakeFeats()));
  return features->Get(name)->AsFeats();
}

std::string NameOf(const TreeMap& features) {
  if (!features.Contains("name")) return "UNKNOWN";
  const Val* value = features.Get("name");
  if (value->type != Val::STRING) return "UNKNOWN";
  return value->AsString();
}

// Sorting makes the result independent of the map's own iteration order.
std::vector<std::string> SortedNames(const TreeMap& features) {
  std::vector<std::string> names;
  if (features.size() == 0) return names;
  for (const auto& entry : features.map()) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  return names;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace voicemod

using voicemod::EnsureSet;
using voicemod::FindSet;
using voicemod::GetNumber;
using voicemod::SetFloatList;
using voicemod::SetNumber;

// ---------------------------------------------------------------------------
// Random factor variation.

float DefaultFactorValue(const std::string& name) {
  // These factors rest at 0, in line with SetRandomFactor, which shifts its draws for them from a
  // centre of 1 to a centre of 0. Other names, known or not, get 1.
  if (name == "secpulse" || name == "random_secpulse" || name == "jitter" ||
      name == "random_jitter" || name == "shimmer" ||
      name == "random_shimmer") {
    return 0.0f;
  }
  return 1.0f;
}

// Draws a whole number of steps around 1. With spread 2 and step 0.05, a is 2 and c is 2.5: a draw
// of q = 0 gives u = -1, v = 0 and f = 0.9, while q = 16384 gives u just above 0, v = 2 and f = 1.
// The sign of the spread is dropped and its fraction rounded, so 0.4 acts like 0.
float ComputeRandomFactor(float spread, bool decibel, float step,
                          VoicemodRandom* generator) {
  const float a = roundf(std::fabs(spread));
  const int32 q = generator->Next() >> 16;
  const float u = 2.0f * (static_cast<float>(q) / 32767.0f - 0.5f);
  // The extra half makes u * c + c span 2a + 1 units, so after floorf the outermost steps are as
  // likely as the inner ones.
  const double c = static_cast<double>(a) + 0.5;
  const float v = floorf(static_cast<float>(u * c + c));
  const float f = (v - a) * step + 1.0f;
  // The decibel result returns before the clamp, so the limits 0.2 and 3 hold for the linear
  // factors alone.
  if (decibel) return static_cast<float>(pow(10.0, f / 20.0));
  return std::min(3.0f, std::max(0.2f, f));
}

// Appends one random value, repeated, for a name such as "random_f0". An unknown factor returns
// false before the draw, so neither the output nor the generator's state changes.
bool SetRandomFactor(const std::string& name, const std::vector<float>& list,
                     std::vector<float>* out, VoicemodRandom* generator) {
  // Cuts off the seven characters of "random_". Names of seven characters or fewer become empty
  // and end in the false return below.
  const std::string factor = name.size() > 7 ? name.substr(7) : std::string();
  const size_t n = list.size();
  // A longer list is taken as pairs, with one output value per pair: four entries give two values.
  // A single entry stands for itself.
  const size_t count = n == 1 ? 1 : n / 2;
  float step = 0.0f;
  bool decibel = false;
  if (factor == "f0") {
    step = 0.05f;
  } else if (factor == "dur") {
    step = 0.1f;
  } else if (factor == "power") {
    step = 0.5f;
    decibel = true;
  } else if (factor == "secpulse" || factor == "jitter" ||
             factor == "shimmer") {
    step = 0.02f;
  } else {
    return false;
  }
  // An empty list has no spread: the draw is still consumed, nothing is
  // appended.
  const float spread = n == 0 ? 0.0f : (n == 1 ? list[0] : list[1]);
  // One draw serves the whole list, so the values appended are equal and the factor does not vary
  // within the item.
  float value = ComputeRandomFactor(spread, decibel, step, generator);
  if (factor == "secpulse") {
    // Subtracting 1 moves the centre to 0 and keeps the sign: 1.04 becomes 0.04 and 0.96 becomes
    // -0.04, before the limit of 0.5 on either side.
    value = std::min(0.5f, std::max(-0.5f, value - 1.0f));
  } else if (factor == "jitter" || factor == "shimmer") {
    // Takes the distance from 1, so 0.96 and 1.04 both give 0.04 and the result cannot be
    // negative.
    value = std::min(0.5f, std::max(0.0f, std::fabs(1.0f - value)));
  }
  out->insert(out->end(), count, value);
  return true;
}

// ---------------------------------------------------------------------------
// Stream checks and helpers.

bool ValidateDurationsInStream(const LinguisticStream& stream) {
  // The index serves the log message, where it helps to find an item whose name is missing or
  // repeated. An empty stream passes.
  int index = 0;
  for (const LinguisticItem* item = stream.head(); item != nullptr;
       item = item->next(), ++index) {
    if (!item->Contains("duration")) {
      KELVO_LOG(LogError,
                "`duration` was expected but not found in item `%s` (index = "
                "%d)",
                voicemod::NameOf(*item).c_str(), index);
      return false;
    }
  }
  return true;
}

bool Validate(const LinguisticUtterance& utt) {
  ENSURE_GT(utt.Phrase()->size(), 0);
  ENSURE_GT(utt.Word()->size(), 0);
  ENSURE_GT(utt.Syllable()->size(), 0);
  ENSURE_GT(utt.Phoneme()->size(), 0);
  ENSURE_GT(utt.Specification()->size(), 0);
  return true;
}

bool ContainsFeatureInStream(const LinguisticStream& stream,
                             const std::string& name) {
  for (const LinguisticItem* item = stream.head(); item != nullptr;
       item = item->next()) {
    if (item->Contains(name)) return true;
  }
  return false;
}

// The Specification stream is not searched, so a set found on a unit alone does not count.
// Initialize uses this to decide whether there is work to do.
bool ContainsFeatureInUtterance(const LinguisticUtterance& utt,
                                const std::string& name) {
  return ContainsFeatureInStream(*utt.Phrase(), name) ||
         ContainsFeatureInStream(*utt.Word(), name) ||
         ContainsFeatureInStream(*utt.Syllable(), name) ||
         ContainsFeatureInStream(*utt.Phoneme(), name);
}

namespace {

// Merges `source` into the set `name` of `target` (created when absent).
void MergeInto(const TreeMap& source, const std::string& name,
               LinguisticItem* target) {
  // A null target arises when a word has no token above it or the token has no phrase. The phrase
  // part of the word's set is then dropped.
  if (target == nullptr) return;
  EnsureSet(target, name)->Merge(source);
}

// The daughters of `item` from its first to its last.
std::vector<LinguisticItem*> Daughters(const LinguisticItem* item) {
  std::vector<LinguisticItem*> daughters;
  LinguisticItem* first = item->first_daughter();
  LinguisticItem* last = item->last_daughter();
  // If either end is missing, the result is empty.
  if (first == nullptr || last == nullptr) return daughters;
  for (LinguisticItem* d = first; d != nullptr; d = d->next()) {
    daughters.push_back(d);
    // next() follows the whole stream and would run on into the daughters of the next parent, so
    // the walk has to stop at the last daughter.
    if (d == last) break;
  }
  return daughters;
}

}  // namespace

// Hands the parts of a word's set down or up to the items they are meant for. The sub-sets
// "phrase", "word", "syllable" and "phoneme" are taken out of the set, and what else it holds
// stays on the word.
void PropagateWordFeatureSet(const std::string& name,
                             LinguisticUtterance* utt) {
  for (LinguisticItem* word = utt->Word()->head(); word != nullptr;
       word = word->next()) {
    TreeMap* set = FindSet(*word, name);
    if (set == nullptr) continue;
    if (TreeMap* sub = FindSet(*set, "phrase")) {
      // The copy is needed because sub points into the set from which Erase removes it; merging
      // from sub afterwards would read a removed entry.
      TreeMap copy;
      copy.DeepCopy(*sub);
      set->Erase("phrase");
      LinguisticItem* token = word->parent();
      MergeInto(copy, name, token == nullptr ? nullptr : token->parent());
    }
    // The entries under "word" move up one level into the word's own set, so readers find them
    // there directly.
    if (TreeMap* sub = FindSet(*set, "word")) {
      TreeMap copy;
      copy.DeepCopy(*sub);
      set->Erase("word");
      set->Merge(copy);
    }
    const std::vector<LinguisticItem*> syllables = Daughters(word);
    // Keys are zero-based positions in the word, written as decimal text: "0" is its first
    // syllable. Parts whose key matches no syllable are lost when the sub-set is erased.
    if (TreeMap* sub = FindSet(*set, "syllable")) {
      for (size_t i = 0; i < syllables.size(); ++i) {
        if (TreeMap* part = FindSet(*sub, std::to_string(i))) {
          MergeInto(*part, name, syllables[i]);
        }
      }
      set->Erase("syllable");
    }
    if (TreeMap* sub = FindSet(*set, "phoneme")) {
      // The position runs on across syllable borders. In a word whose syllables have 2 and 3
      // phonemes, key "2" is the first phoneme of the second syllable.
      size_t position = 0;
      for (LinguisticItem* syllable : syllables) {
        for (LinguisticItem* phoneme : Daughters(syllable)) {
          if (TreeMap* part = FindSet(*sub, std::to_string(position))) {
            MergeInto(*part, name, phoneme);
          }
          ++position;
        }
      }
      set->Erase("phoneme");
    }
    // An emptied set must go, because ContainsFeatureInUtterance tests for the name alone and
    // would otherwise report a feature with nothing in it.
    if (set->size() == 0) word->Erase(name);
  }
}

void LogUtteranceStreams(const LinguisticUtterance& utt) {
  const LinguisticStream* streams[] = {utt.Word(), utt.Syllable(),
                                       utt.Phoneme(), utt.Specification()};
  for (const LinguisticStream* stream : streams) {
    int i = 0;
    for (const LinguisticItem* item = stream->head(); item != nullptr;
         item = item->next(), ++i) {
      KELVO_LOG(LogInfo, "%d: %s", i, item->ToString().c_str());
    }
  }
}

bool SaveLinguisticUtteranceToWavesurferTranscriptionLabelFiles(
    const LinguisticUtterance& /*utt*/, const std::string& /*base_name*/) {
  return false;
}

bool SaveModificationFactors(const std::string& /*base_name*/,
                             float /*time_step*/,
                             const FactorContours& /*factors*/) {
  return true;
}

// ---------------------------------------------------------------------------
// Durations and source prosody.

bool VoiceModificationInterface::IntroduceDurationsToSpecification(
    LinguisticStream* spec) {
  // An empty stream succeeds before the audio is looked at, so it needs no audio collection.
  if (spec->head() == nullptr) return true;
  if (audio_ == nullptr || audio_->resource() == nullptr) {
    return Failed("audio_ != __null");
  }
  const int rate = audio_->resource()->GetSampleRate();
  // Checked before the division below, since step is the length of one sample in seconds.
  ENSURE_GT(rate, 0);
  const float step = static_cast<float>(1.0 / rate);
  float running = 0.0f;
  for (LinguisticItem* item = spec->head(); item != nullptr;
       item = item->next()) {
    // With a path name set, the unit's data must lie in a set under that name.
    // EstimateSourceProsody makes the same demand.
    if (!path_name_.empty() && FindSet(*item, path_name_) == nullptr) {
      LOG(ERROR) << "Error: !(item->contains(\"" << path_name_ << "\"))";
      ::base_logging::ConditionFailedHook();
      return false;
    }
    UnitAudio unit_audio;
    unit_audio.SetUnitDescription(item, path_name_);
    if (!audio_->ReadUnitAudioParam(&unit_audio)) {
      return Failed("audio_->ReadUnitAudioParam(unit_audio)");
    }
    const int32 mid = unit_audio.mid_frame_centre;
    const int32 end = unit_audio.last_frame_centre;
    const int32 last = unit_audio.last_frame_end;
    // Positions are in samples counted from the start of the unit. At 16000 Hz, a mid of 800 and
    // an end of 2000 give 0.05 s on the left and 0.075 s on the right.
    const float val_duration_left = static_cast<float>(mid) * step;
    float val_duration_right = static_cast<float>(end - mid) * step;
    // The last unit has no successor to carry on from its last frame centre, so the rest of its
    // audio is added here. The 1 is there because last is itself a sample of the unit: with end
    // 2000 and last 2159, 160 samples are added.
    if (item->next() == nullptr) {
      val_duration_right += static_cast<float>(last + 1 - end) * step;
    }
    // Both halves must be positive so that the time points built from them in
    // EstimateSourceProsody rise strictly, as SanityCheckSourceProsody demands.
    ENSURE_GT(val_duration_left, 0.0f);
    ENSURE_GT(val_duration_right, 0.0f);
    running = running + val_duration_left + val_duration_right;
    SetNumber(item, "val_duration_left", val_duration_left);
    SetNumber(item, "val_duration_right", val_duration_right);
    SetNumber(item, "end_point", running);
  }
  return true;
}

bool VoiceModificationInterface::IntroduceDurationsToUtterance(
    LinguisticUtterance* utt) {
  // The half durations must already be on the units, so IntroduceDurationsToSpecification has to
  // run first.
  LinguisticStream* spec_stream = utt->Specification();
  if (spec_stream->head() == nullptr ||
      !spec_stream->head()->Contains("val_duration_left")) {
    return Failed(
        "utt->Specification().head()->contains(\"val_duration_left\")");
  }
  // The left half of the first unit comes before the first span summed in the loop, so it goes to
  // the head of each level. If that head also has units below it, the loop replaces this value.
  const float d0 = GetNumber(*spec_stream->head(), "val_duration_left");
  LinguisticStream* level_streams[] = {utt->Phrase(), utt->Word(),
                                       utt->Syllable(), utt->Phoneme()};
  for (LinguisticStream* stream : level_streams) {
    if (stream->head() != nullptr) SetNumber(stream->head(), "duration", d0);
  }
  // Current phrase, word and syllable with their running sums.
  LinguisticItem* current[3] = {nullptr, nullptr, nullptr};
  float sums[3] = {0.0f, 0.0f, 0.0f};
  for (LinguisticItem* spec = spec_stream->head(); spec != nullptr;
       spec = spec->next()) {
    // The last unit has no next unit to form a span with. It serves to write out the sums still
    // open for the current phrase, word and syllable.
    if (spec->next() == nullptr) {
      for (int level = 0; level < 3; ++level) {
        if (current[level] != nullptr) {
          SetNumber(current[level], "duration", sums[level]);
        }
      }
      break;
    }
    if (!spec->Contains("val_duration_right")) {
      return Failed("spec->contains(\"val_duration_right\")");
    }
    if (!spec->Contains("val_duration_left")) {
      return Failed("spec->contains(\"val_duration_left\")");
    }
    if (!spec->next()->Contains("val_duration_left")) {
      return Failed("spec->contains(\"val_duration_left\")");
    }
    // A phoneme runs from the middle of its unit to the middle of the next one, so its duration
    // joins the right half of one with the left half of the other. With r = 0.04 and l = 0.05 it
    // lasts 0.09 s, and its midpoint, where the units meet, is at 0.04 s.
    const float r = GetNumber(*spec, "val_duration_right");
    const float l = GetNumber(*spec->next(), "val_duration_left");
    LinguisticItem* phoneme = spec->parent();
    LinguisticItem* syllable = phoneme == nullptr ? nullptr : phoneme->parent();
    LinguisticItem* word = syllable == nullptr ? nullptr : syllable->parent();
    LinguisticItem* token = word == nullptr ? nullptr : word->parent();
    LinguisticItem* phrase = token == nullptr ? nullptr : token->parent();
    LinguisticItem* levels[3] = {phrase, word, syllable};
    for (int level = 0; level < 3; ++level) {
      // A change of parent closes the old item and starts a new sum. This must happen before d is
      // added below, or the span would be counted for the item just left. Time under a missing
      // parent is summed but not stored.
      if (levels[level] != current[level]) {
        if (current[level] != nullptr) {
          SetNumber(current[level], "duration", sums[level]);
        }
        current[level] = levels[level];
        sums[level] = 0.0f;
      }
    }
    const float d = r + l;
    if (phoneme != nullptr) {
      SetNumber(phoneme, "duration", d);
      SetNumber(phoneme, "duration_midpoint", r);
    }
    sums[2] += d;
    sums[1] += d;
    sums[0] += d;
  }
  LinguisticItem* tail = spec_stream->tail();
  if (!tail->Contains("val_duration_right")) {
    return Failed(
        "utt->Specification().tail()->contains(\"val_duration_right\")");
  }
  // Written after the loop, so the right half of the last unit replaces any duration the tail
  // items already have. In a level with a single item, it also replaces the head's value.
  const float dn = GetNumber(*tail, "val_duration_right");
  for (LinguisticStream* stream : level_streams) {
    if (stream->tail() != nullptr) SetNumber(stream->tail(), "duration", dn);
  }
  // Items that no unit leads up to have received no duration unless they are a head or a tail.
  // These checks catch them before later steps read the feature.
  if (!ValidateDurationsInStream(*utt->Phrase())) {
    return Failed("ValidateDurationsInStream(utt->Phrase())");
  }
  if (!ValidateDurationsInStream(*utt->Word())) {
    return Failed("ValidateDurationsInStream(utt->Word())");
  }
  if (!ValidateDurationsInStream(*utt->Syllable())) {
    return Failed("ValidateDurationsInStream(utt->Syllable())");
  }
  if (!ValidateDurationsInStream(*utt->Phoneme())) {
    return Failed("ValidateDurationsInStream(utt->Phoneme())");
  }
  return true;
}

// Builds the pitch contour of the source speech and the tables between seconds and phoneme
// positions. It needs the half durations written by IntroduceDurationsToSpecification.
bool VoiceModificationInterface::EstimateSourceProsody(
    const LinguisticStream& spec) {
  SourceProsody& sp = source_prosody_;
  sp.time_in_seconds_.clear();
  sp.time_in_phonemes_.clear();
  sp.time_in_seconds_.reserve(2048);
  sp.time_in_phonemes_.reserve(2048);
  std::vector<float> time;
  std::vector<float> pitch;
  float t = 0.0f;
  float k = 0.0f;
  float prev_last = 0.0f;
  static const char* const kF0Names[] = {"val_f0_first", "val_f0_leftmid",
                                         "val_f0_mid", "val_f0_rightmid",
                                         "val_f0_last"};
  for (const LinguisticItem* item = spec.head(); item != nullptr;
       item = item->next()) {
    const TreeMap* source = item;
    if (!path_name_.empty()) {
      source = FindSet(*item, path_name_);
      if (source == nullptr) {
        LOG(ERROR) << "Error: !(item->contains(\"" << path_name_ << "\"))";
        ::base_logging::ConditionFailedHook();
        return false;
      }
    }
    float f0[5];
    for (int i = 0; i < 5; ++i) {
      f0[i] = voicemod::HasNumber(*source, kF0Names[i])
                  ? GetNumber(*source, kF0Names[i])
                  : 0.0f;
      // Pitch values above 1000 are treated like missing ones: both become 0, which means unvoiced
      // in the tests below.
      if (f0[i] > 1000.0f) f0[i] = 0.0f;
    }
    float first = f0[0];
    // Neighbouring units can disagree on the pitch where they meet. If both sides are voiced, the
    // mean is used, so 110 and 120 give 115; if one side is voiced, its value stands. The first
    // unit has no left neighbour.
    if (t > 0.0f) {
      if (first > 0.0f && prev_last > 0.0f) {
        first = (first + prev_last) * 0.5f;
      } else if (prev_last > 0.0f) {
        first = prev_last;
      }
    }
    if (!item->Contains("val_duration_left")) {
      return Failed("item->contains(\"val_duration_left\")");
    }
    if (!item->Contains("val_duration_right")) {
      return Failed("item->contains(\"val_duration_right\")");
    }
    const float left = GetNumber(*item, "val_duration_left");
    const float right = GetNumber(*item, "val_duration_right");
    // The points lie at the start, the middle of the left half, the centre and the middle of the
    // right half. For t = 1.0, left = 0.04 and right = 0.06 they are 1.0, 1.02, 1.04 and 1.07. The
    // fifth value, at the end, is left to the next unit's join.
    const float points[4][2] = {{t, first},
                                {t + left / 2.0f, f0[1]},
                                {t + left, f0[2]},
                                {t + left + right / 2.0f, f0[3]}};
    for (const auto& point : points) {
      // Unvoiced points are left out, so the interpolation works from voiced ones and is not
      // pulled down to 0.
      if (point[1] > 0.0f) {
        time.push_back(point[0]);
        pitch.push_back(point[1]);
      }
    }
    // Each unit counts as one phoneme step, with its centre at the half whatever its real timing:
    // unit 3 starts at 3.0 and has its centre at 3.5.
    sp.time_in_seconds_.push_back(t);
    sp.time_in_phonemes_.push_back(k);
    sp.time_in_seconds_.push_back(t + left);
    sp.time_in_phonemes_.push_back(k + 0.5f);
    t = t + left + right;
    k = k + 1.0f;
    prev_last = f0[4];
  }
  // The end of the last unit has no following unit to be averaged with, so its pitch is added
  // here.
  if (prev_last > 0.0f) {
    time.push_back(t);
    pitch.push_back(prev_last);
  }
  sp.time_in_seconds_.push_back(t);
  sp.time_in_phonemes_.push_back(k);
  ENSURE_EQ(sp.time_in_seconds_.size(), sp.time_in_phonemes_.size());
  // The division is cut to a whole number, so a remainder shorter than one sampling step gets no
  // sample.
  sp.pitch_.assign(static_cast<size_t>(t / kFactorSamplingStep), 0.0f);
  // Without any voiced point the contour stays all zero (unvoiced).
  if (!time.empty() &&
      !(sigmod::Interpolate<float, sigmod::InterpolatorLinear<float>>(
          time, pitch, 0.0f, kFactorSamplingStep, &sp.pitch_))) {
    return Failed(
        "( sigmod::Interpolate<float, sigmod::InterpolatorLinear<float> >( "
        "time, pitch, 0.0f, kFactorSamplingStep, &source_prosody_.pitch_))");
  }
  // The same two lists serve both tables with their roles swapped. This needs both to rise
  // strictly, which positive half durations and the half steps in k provide.
  if (!sp.seconds_to_phonemes_.Initialize(sp.time_in_seconds_,
                                          sp.time_in_phonemes_)) {
    return Failed(
        "source_prosody_.seconds_to_phonemes_.Initialize( "
        "source_prosody_.time_in_seconds_, source_prosody_.time_in_phonemes_)");
  }
  if (!sp.phonemes_to_seconds_.Initialize(sp.time_in_phonemes_,
                                          sp.time_in_seconds_)) {
    return Failed(
        "source_prosody_.phonemes_to_seconds_.Initialize( "
        "source_prosody_.time_in_phonemes_, source_prosody_.time_in_seconds_)");
  }
  return true;
}

bool VoiceModificationInterface::SanityCheckSourceProsody() const {
  const SourceProsody& source_prosody_ = this->source_prosody_;
  // Comes first because front() and back() below need a non-empty list.
  ENSURE_GT(source_prosody_.time_in_seconds_.size(), 0u);
  ENSURE_EQ(source_prosody_.time_in_seconds_.front(), 0);
  ENSURE_LE(source_prosody_.end_time_, source_prosody_.time_in_seconds_.back());
  // The middle may coincide with the start or the end but not with both, since the start must lie
  // strictly before the end.
  ENSURE_LE(source_prosody_.start_time_, source_prosody_.mid_time_);
  ENSURE_LE(source_prosody_.mid_time_, source_prosody_.end_time_);
  ENSURE_LT(source_prosody_.start_time_, source_prosody_.end_time_);
  ENSURE_EQ(source_prosody_.time_in_seconds_.size(),
            source_prosody_.time_in_phonemes_.size());
  for (size_t n = 1; n < source_prosody_.time_in_seconds_.size(); ++n) {
    ENSURE_LT(source_prosody_.time_in_seconds_[n - 1],
              source_prosody_.time_in_seconds_[n]);
    ENSURE_LT(source_prosody_.time_in_phonemes_[n - 1],
              source_prosody_.time_in_phonemes_[n]);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Per-unit commands.

bool VoiceModificationInterface::PrepareVoicemodCommands(
    LinguisticUtterance* utt) {
  // Read by the rules of SetRandomFactor, this list has four entries and a spread of 1, its second
  // value, and so yields two equal factors.
  static const std::vector<float> kVariant = {0.0f, 1.0f, 0.99f, 1.0f};
  static const char* const kRandomNames[] = {"random_f0", "random_dur",
                                             "random_power"};
  auto set_variant = [](LinguisticItem* item) {
    TreeMap* set = EnsureSet(item, "voicemod");
    for (const char* name : kRandomNames) SetFloatList(set, name, kVariant);
  };
  // The seed wraps like a signed 32-bit number.
  uint32 seed = 0;
  bool varied = false;
  int32 i = 0;
  for (LinguisticItem* w = utt->Word()->head(); w != nullptr;
       w = w->next(), ++i) {
    const TreeMap* alternative = FindSet(*w, "alternative");
    if (alternative == nullptr) continue;
    // Words whose alternative is not meant for this step still add to the seed. The index i counts
    // words without an alternative too, so the same choice on another word gives another seed.
    if (!voicemod::IsTrue(*alternative, "dsp")) {
      seed += 23u * static_cast<uint32>(i);
      continue;
    }
    const int32 key = voicemod::GetInteger(*alternative, "key", 0);
    const int32 span = voicemod::GetInteger(*alternative, "span", 0);
    // A negative span ends the call at once. Words marked so far keep their lists, but the
    // reseeding, mute and pause steps are not reached.
    if (span < 0) {
      LOG(ERROR) << "condition failed: span (" << span << ") >= 0 (" << 0
                 << "). message: " << key;
      ::base_logging::ConditionFailedHook();
      return false;
    }
    if (key <= 0) {
      seed += 23u * static_cast<uint32>(i);
      continue;
    }
    const uint32 k = static_cast<uint32>(key);
    const uint32 s = static_cast<uint32>(span);
    // Mixes both numbers so that different choices tend to give different variations. Key 2 and
    // span 1 add 2 + 4 + 1 + 3 = 10, and word index 3 adds 69 more further down.
    seed += k + k * k + s + (s + k) * s;
    varied = true;
    LinguisticItem* u = w;
    // A span of 0 still covers the word itself. A span of 3 covers it and the next two, or fewer
    // where the stream ends.
    for (int32 n = 0; n < std::max(1, span) && u != nullptr;
         ++n, u = u->next()) {
      set_variant(u);
      const std::vector<LinguisticItem*> syllables = Daughters(u);
      for (LinguisticItem* syllable : syllables) {
        if (syllable->Contains("stress") &&
            syllable->Get("stress")->type == Val::STRING &&
            syllable->Get("stress")->AsString() == "1") {
          set_variant(syllable);
          seed += 100u;
        }
      }
      if (syllables.empty()) continue;
      LinguisticItem* first = syllables.front()->first_daughter();
      LinguisticItem* last = syllables.back()->last_daughter();
      if (first == nullptr || last == nullptr) continue;
      int64 p = 1;
      for (LinguisticItem* phoneme = first; phoneme != nullptr;
           phoneme = phoneme->next(), ++p) {
        // Marks every (key + 1)-th phoneme, counted from 1 anew in each word: key 2 picks the 3rd,
        // 6th and so on. The 64-bit sum keeps the largest possible key from overflowing.
        if (p % (static_cast<int64>(key) + 1) == 0) {
          set_variant(phoneme);
          seed += 10u;
        }
        if (phoneme == last) break;
      }
    }
    seed += 23u * static_cast<uint32>(i);
  }
  // Replaces the fixed seed set by Initialize. Without a varied word, that fixed start stays in
  // force.
  if (varied) random_.Seed(static_cast<uint64>(seed));
  ApplyMuteLeftUnit(utt);
  ApplyPauseCommands(utt);
  return true;
}

void VoiceModificationInterface::ApplyMuteLeftUnit(LinguisticUtterance* utt) {
  for (LinguisticItem* phoneme = utt->Phoneme()->head(); phoneme != nullptr;
       phoneme = phoneme->next()) {
    const TreeMap* set = FindSet(*phoneme, "voicemod");
    // The presence of the name is enough; its value is not read.
    if (set == nullptr || !set->Contains("mute_left_unit")) continue;
    LinguisticItem* unit = phoneme->last_daughter();
    if (unit == nullptr) continue;
    // The empty "mute" set is itself the command.
    EnsureSet(EnsureSet(unit, "voicemod_command"), "mute");
  }
}

// Splits each pause between the two units that meet in a silence, the same two halves that make up
// a phoneme's duration. The result is false if a pause was asked for on a phoneme not named "sil".
bool VoiceModificationInterface::ApplyPauseCommands(LinguisticUtterance* utt) {
  bool all_silences = true;
  for (LinguisticItem* phoneme = utt->Phoneme()->head(); phoneme != nullptr;
       phoneme = phoneme->next()) {
    const TreeMap* commands = FindSet(*phoneme, "voicemod_command");
    if (commands == nullptr || !voicemod::HasNumber(*commands, "pause")) {
      continue;
    }
    const std::string name = voicemod::NameOf(*phoneme);
    if (name != "sil") {
      // Skipped; the other pauses are still placed.
      LOG(ERROR) << "condition failed: (*phoneme)[\"name\"].S() (" << name
                 << ") == \"sil\" (sil).";
      ::base_logging::ConditionFailedHook();
      all_silences = false;
      continue;
    }
    const float d = GetNumber(*commands, "pause");
    // A pause of 0.5 puts 0.25 on the right side of the phoneme's own unit and 0.25 on the left
    // side of the unit that follows. If no unit follows, the second half is not placed.
    if (LinguisticItem* first = phoneme->first_daughter()) {
      SetNumber(
          EnsureSet(EnsureSet(first, "voicemod_command"), "pause_duration"),
          "right", d / 2.0f);
    }
    LinguisticItem* last = phoneme->last_daughter();
    if (last != nullptr && last->next() != nullptr) {
      SetNumber(EnsureSet(EnsureSet(last->next(), "voicemod_command"),
                          "pause_duration"),
                "left", d / 2.0f);
    }
  }
  return all_silences;
}

// ---------------------------------------------------------------------------
// The driver.

TreeMap* VoiceModificationInterface::CollectVoicemodParams(
    const TreeMap* settings, const std::string& key, TreeMap* utt_features) {
  const TreeMap* engine =
      settings == nullptr ? nullptr : FindSet(*settings, key);
  TreeMap* own = FindSet(*utt_features, key);
  if (engine == nullptr && own == nullptr) return nullptr;
  if (engine == nullptr) return own;
  // Must be noted before EnsureSet, which creates the set when it is absent.
  const bool had_own = own != nullptr;
  own = EnsureSet(utt_features, key);
  // Merging takes place in a deep copy, so the engine's settings, which outlast this utterance's
  // changes, are not altered.
  TreeMap merged;
  merged.DeepCopy(*engine);
  if (had_own) merged.Merge(*own);
  own->Merge(merged);
  return own;
}

// False covers both a failure and an utterance with nothing to modify, so the caller cannot tell
// them apart by the result; the failures reported through Failed are logged.
bool VoiceModificationInterface::Initialize(AudioCollection* audio,
                                            const std::string& path_name,
                                            const TreeMap* settings,
                                            LinguisticUtterance* utt) {
  if (utt->Syllable()->head() == nullptr) return false;
  if (!utt->Validate()) return Failed("utt->Validate()");
  if (!Validate(*utt)) return Failed("Validate(*utt)");
  // Must come before PrepareVoicemodCommands, which looks for mute and pause requests on the
  // phonemes, where this step puts them.
  PropagateWordFeatureSet("voicemod", utt);
  PropagateWordFeatureSet("voicemod_command", utt);
  path_name_ = path_name;
  audio_ = audio;
  // Every utterance draws its random variations from the same start.
  random_.Seed(kVoicemodRandomInitialState);
  // The pointer leads into the utterance's own features, so it must not be used after that set is
  // gone.
  voicemod_params_ =
      CollectVoicemodParams(settings, "voicemod", utt->features());
  if (voicemod_params_ == nullptr) return Failed("voicemod_params_ != __null");
  output_diagnostics_ =
      voicemod::IsTrue(*voicemod_params_, "output_diagnostics");
  if (output_diagnostics_) LogUtteranceStreams(*utt);
  PrepareVoicemodCommands(utt);
  // Checked after the commands are prepared, since that step can itself add "voicemod" sets. Sets
  // named "voicemod_command" do not count here. With diagnostics on, processing goes on
  // regardless.
  if (!output_diagnostics_ && !ContainsFeatureInUtterance(*utt, "voicemod")) {
    return false;
  }
  // The order is fixed: the utterance durations and the prosody estimate both read the half
  // durations written here.
  if (!IntroduceDurationsToSpecification(utt->Specification())) {
    return Failed("IntroduceDurationsToSpecification(&(utt->Specification()))");
  }
  if (!IntroduceDurationsToUtterance(utt)) {
    return Failed("IntroduceDurationsToUtterance(utt)");
  }
  if (!EstimateSourceProsody(*utt->Specification())) {
    return Failed("EstimateSourceProsody(utt->Specification())");
  }
  if (output_diagnostics_ &&
      !SaveLinguisticUtteranceToWavesurferTranscriptionLabelFiles(
          *utt, "utterance")) {
    return Failed(
        "SaveLinguisticUtteranceToWavesurferTranscriptionLabelFiles( *utt, "
        "\"utterance\")");
  }
  // Comes last, when durations and source prosody are in place.
  if (!CompileVoiceModificationFactorsToSpecification(utt)) {
    return Failed("CompileVoiceModificationFactorsToSpecification(utt)");
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
