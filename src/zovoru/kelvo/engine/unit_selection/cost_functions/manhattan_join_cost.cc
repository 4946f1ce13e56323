/*
 * Scores how well two candidate units fit when one follows the other, for the D and the DI set.
 * SetTargets has to run first for an utterance, since ComputeJoinCost asks its two bit vectors, by
 * slot, about silence and obstruents. The caller passes the result of GetBaseTypeJoinCost into
 * JoinCostWithDiagnostics, which adds it to the unit cost from the derived class. D works in
 * floats with weights from the voice's settings, while DI sums integer squares and looks up the
 * root in a table.
 */
#include "zovoru/kelvo/engine/unit_selection/cost_functions/manhattan_join_cost.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map_features.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/cost_function_set_manhattan.h"

namespace zovoru {
namespace kelvo {
namespace {

void SetFloat(const char* key, float value, TreeMap* tree) {
  tree->Set(key, new Val(Val::MakeFloat(value)));
}

// The join phone of a target name: the name up to its first '-'.
std::string JoinPhone(const std::string& name) {
  // With no '-' in the name, find gives npos and substr keeps it whole, so "sil-a" and "sil" both
  // give "sil".
  return name.substr(0, name.find('-'));
}

}  // namespace

template <typename Derived, typename Voice, typename Unit>
const LinguisticAttributes&
ManhattanJoinCostBase<Derived, Voice, Unit>::attributes() const {
  const LinguisticAttributes* data = voice_->voice_data().attributes();
  return data != nullptr ? *data : voice_->linguistic_attributes();
}

template <typename Derived, typename Voice, typename Unit>
bool ManhattanJoinCostBase<Derived, Voice, Unit>::SetTargets(
    const LinguisticUtterance& utterance, const TreeMap&) {
  uint32 n = 0;
  for (const LinguisticItem* item = utterance.Specification()->head();
       item != nullptr; item = item->next()) {
    ++n;
  }
  // Fresh marks, so that nothing of an earlier utterance stays.
  silence_targets_ = BitVector(n, false);
  obstruent_targets_ = BitVector(n, false);
  uint32 i = 0;
  for (const LinguisticItem* item = utterance.Specification()->head();
       item != nullptr; item = item->next(), ++i) {
    if (!item->Contains("name") || item->Get("name")->type != Val::STRING) {
      KELVO_LOG_ERROR("Feature '%s' not defined!", "name");
      return false;
    }
    const std::string phone = JoinPhone(item->Get("name")->AsString());
    if (phone == "sil") silence_targets_.Set(i);
    if (attributes().GetFeatureDefinition(phone, "obstruent", true)) {
      obstruent_targets_.Set(i);
    }
  }
  return true;
}

template <typename Derived, typename Voice, typename Unit>
bool ManhattanJoinCostBase<Derived, Voice, Unit>::GetBaseTypeJoinCost(
    const std::string& name, float* cost) const {
  if (name.empty()) {
    *cost = 0.0f;
    return true;
  }
  // A phone without a manner class (logged by the lookup) names no key, so
  // the read below fails.
  const std::string manner = attributes().Manner(JoinPhone(name));
  return ReadNumberAt(*params_, "join_function.base_type." + manner, cost);
}

template <typename Derived, typename Voice, typename Unit>
float ManhattanJoinCostBase<Derived, Voice, Unit>::JoinCostWithDiagnostics(
    float base_type_cost, const Unit& left, const Unit& right, int slot,
    TreeMap* diag) const {
  float total = 0.0f;
  // Both tests must hold: the ids link the units and the file is the same. The total then stays 0,
  // the base-type cost is left out too, and ComputeJoinCost does not run, so no cost entries reach
  // diag.
  if (!(left.id() == right.prev_unit_id() &&
        left.filename_id() == right.filename_id())) {
    const float unit_cost = static_cast<const Derived*>(this)->ComputeJoinCost(
        left, right, slot, diag);
    if (diag != nullptr) {
      SetFloat("model_join_cost", 0.0f, diag);
      SetFloat("unit_join_cost", unit_cost, diag);
      SetFloat("base_type_join_cost", base_type_cost, diag);
    }
    total = (unit_cost + 0.0f) + base_type_cost;
  }
  if (diag != nullptr) AddJoinDiagnostics(diag, right, left);
  // A negative weight or base-type cost can pull the sum below zero: 1.5 + -2.0 gives -0.5, which
  // is returned as 0. The entries in diag keep their unclamped values.
  if (total < 0.0f) {
    KELVO_LOG_ERROR("Negative join cost %f", total);
    return 0.0f;
  }
  return total;
}

template <typename Derived, typename Voice, typename Unit>
float ManhattanJoinCostBase<Derived, Voice, Unit>::ProsodyCostWithDiagnostics(
    const Unit& left, const Unit& right, int slot, TreeMap* diag) const {
  // The call binds to the base's own ProsodyCost, with no cast to Derived as in the join cost, so
  // a method of that name in a derived class would not be reached.
  const float cost = ProsodyCost(left, right, slot, diag);
  if (cost < 0.0f) {
    KELVO_LOG_ERROR("Negative prosody cost %f", cost);
    return 0.0f;
  }
  return cost;
}

template <typename Derived, typename Voice, typename Unit>
void ManhattanJoinCostBase<Derived, Voice, Unit>::AddFilenameId(
    TreeMap* set, const Unit& unit) const {
  set->Set("filename_id", new Val(Val::MakeInt(unit.filename_id())));
}

// The member bodies live in this source file, so these instantiations give other sources something
// to link against; a further set needs its own line here and an extern one in the header.
template class ManhattanJoinCostBase<ManhattanJoinCostD, DVoice, DUnit>;
template class ManhattanJoinCostBase<ManhattanJoinCostDI, DIVoice, DIUnit<13>>;

float ManhattanJoinCostD::ComputeJoinCost(const DUnit& left, const DUnit& right,
                                          int slot, TreeMap* diag) const {
  // Returns before join_add is added or any detail is written, so a silent slot leaves diag
  // without them.
  if (IsSilence(slot)) return 0.0f;
  const JoinSettings& settings = voice_->voice_data().cost_function_set().join;
  const IOUnitD l = left.Get();
  const IOUnitD r = right.Get();
  float cost = settings.join_add;
  if (diag != nullptr) SetFloat("join_add", settings.join_add, diag);
  const bool obstruent = IsObstruent(slot);

  const float dm = MfccEuclideanDistance(l.frame_mfc_last, r.frame_mfc_first);
  // Serves the diagnostics alone; the cost takes its weight through SelectWeight, so a change to
  // the choice must be made in both places.
  const float wm = obstruent ? settings.obstruent_mfc_sub : settings.mfc_sub;
  const float mfc = SelectWeight(obstruent, dm, settings.obstruent_mfc_sub,
                                 settings.mfc_sub) *
                    settings.mfc_scale;
  if (diag != nullptr) {
    TreeMap* set = EnsureFeatureSet(diag, "mfc");
    SetFloat("diff", dm, set);
    float avg = 0.0f;
    float stdv = 0.0f;
    const int32 model = r.head.model_id;
    if (model >= 0 && model < voice_->NumModels()) {
      const BaseType* base_type =
          voice_->GetBaseType(voice_->ModelBaseTypeId(model));
      // The average and deviation are reported but not priced. The cast gives null for a null base
      // type as well as for another kind, and both figures then stay 0.
      const DBaseType* binary = dynamic_cast<const DBaseType*>(base_type);
      if (binary != nullptr) {
        const IOBaseTypeD record = binary->Get();
        avg = record.val_dmfcavg_first;
        stdv = record.val_dmfcstdv_first;
      }
    }
    SetFloat("diff_avg", avg, set);
    SetFloat("diff_stdv", stdv, set);
    SetFloat("weight", settings.mfc_scale * wm, set);
    SetFloat("cost", mfc, set);
  }
  cost = cost + mfc;

  const float df =
      ManhattanDistance(static_cast<float>(l.prosody.val_f0_last),
                        static_cast<float>(r.prosody.val_f0_first));
  const float wf = obstruent ? settings.obstruent_f0_sub : settings.f0_sub;
  const float f0 =
      SelectWeight(obstruent, df, settings.obstruent_f0_sub, settings.f0_sub) *
      settings.f0_scale;
  if (diag != nullptr) {
    TreeMap* set = EnsureFeatureSet(diag, "f0");
    SetFloat("prev_last", l.prosody.val_f0_last, set);
    SetFloat("current_first", r.prosody.val_f0_first, set);
    SetFloat("diff", df, set);
    SetFloat("weight", settings.f0_scale * wf, set);
    SetFloat("cost", f0, set);
  }
  return cost + f0;
}

namespace {

// A square-root table for DI voices that lack their own.
const uint8* FallbackSquareRoots() {
  // Built on the first call and never freed, so the objects that need it can share one table and
  // keep the pointer.
  static const uint8* const table = [] {
    uint8* values = new uint8[FastVoiceDataDI::kMaxSquare + 1];
    // Runs up to and including kMaxSquare, the highest index the clamp in ComputeJoinCost can
    // produce.
    for (int32 i = 0; i <= FastVoiceDataDI::kMaxSquare; ++i) {
      values[i] = FastVoiceDataDI::HalfSquareRoot(i);
    }
    return values;
  }();
  return table;
}

}  // namespace

ManhattanJoinCostDI::ManhattanJoinCostDI(const DIVoice* voice,
                                         const TreeMap* params)
    : ManhattanJoinCostBase(voice, params),
      sqrt_table_(voice->voice_data().sqrt_table()) {
  if (sqrt_table_ == nullptr) {
    KELVO_LOG(LogWarn,
              "The voice has no square-root table; the join cost builds its "
              "own");
    sqrt_table_ = FallbackSquareRoots();
  }
}

float ManhattanJoinCostDI::ComputeJoinCost(const DIUnit<13>& left,
                                           const DIUnit<13>& right, int slot,
                                           TreeMap*) const {
  if (IsSilence(slot)) return 0.0f;
  const IOUnitDI<13> l = left.Get();
  const IOUnitDI<13> r = right.Get();
  int32 sum = 0;
  for (int k = 0; k < 13; ++k) {
    const int32 d = static_cast<int32>(l.frame_mfc_last[k]) -
                    static_cast<int32>(r.frame_mfc_first[k]);
    // Eight-bit values differ by at most 255, so the sum cannot pass 13 * 65025 = 845325 and fits
    // an int32.
    sum += d * d;
  }
  // Larger sums share the last entry, which keeps the index inside the table. Four differences of
  // 10 sum to 400, whose root 20 halves to 10.
  const uint8 m = sqrt_table_[std::min(sum, FastVoiceDataDI::kMaxSquare)];
  const int32 d = std::abs(static_cast<int32>(l.prosody.val_f0_last) -
                           static_cast<int32>(r.prosody.val_f0_first));
  // The division is on integers and drops the remainder: a jump of 10 costs 2 at an obstruent and
  // 6 elsewhere, and a jump of 3 costs 0 at an obstruent.
  const float f = IsObstruent(slot) ? static_cast<float>(d / 4)
                                    : static_cast<float>(d) * 0.6f;
  return static_cast<float>(m) + f;
}

}  // namespace kelvo
}  // namespace zovoru
