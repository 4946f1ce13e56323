// The join costs of the Manhattan cost-function sets: how badly two units
// of a binary voice fit when concatenated.
//
//   D:  join_add + mfc_scale * w_mfc * |mfc_last(L) - mfc_first(R)|
//                + f0_scale * w_f0 * |f0_last(L) - f0_first(R)|
//       with the obstruent or the plain sub-weights of the join settings;
//   DI: round(0.5 * |mfc_last(L) - mfc_first(R)|) (at most 91, from the
//       voice's square-root table) + |f0 jump| * 0.6, or / 4 (whole
//       numbers) at an obstruent;
//
// both 0 when the join phone of the right target (its name up to the first
// '-') is "sil". Units recorded back to back in one file join for nothing;
// every other join adds the base-type join cost of the right slot,
// join_function.base_type.<manner class of its join phone>.
//
// A search over a D or DI voice holds one object per utterance: SetTargets
// before the lattice is built, GetBaseTypeJoinCost once per slot, then
// JoinCostWithDiagnostics for the pairs of neighbouring candidates.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_MANHATTAN_JOIN_COST_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_MANHATTAN_JOIN_COST_H_

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"

namespace zovoru {
namespace kelvo {

// What both sets share; `Derived` supplies ComputeJoinCost.
template <typename Derived, typename Voice, typename Unit>
class ManhattanJoinCostBase {
 public:
  typedef Voice VoiceType;
  typedef Unit UnitType;

  // Neither is owned; both outlive the object.
  ManhattanJoinCostBase(const Voice* voice, const TreeMap* params)
      : voice_(voice), params_(params) {}

  // Marks, per SPECIFICATION item in stream order, whether its join phone
  // is "sil" and whether it is an obstruent. False (logged) for an item
  // without a string "name"; the marks of the items before it stay.
  bool SetTargets(const LinguisticUtterance& utterance, const TreeMap& params);

  // join_function.base_type.<manner class of the join phone of `name`>; 0
  // for an empty name. False (logged) when the parameters lack the key.
  bool GetBaseTypeJoinCost(const std::string& name, float* cost) const;

  // The total join cost of `left` followed by `right`, the right unit in
  // slot `slot`, with base-type cost `base_type_cost`: 0 for recorded
  // neighbours, else the unit join cost plus `base_type_cost`. With `diag`,
  // "model_join_cost", "unit_join_cost" and "base_type_join_cost" (and the
  // set's own details) are written there. A negative total is logged and
  // gives 0.
  float JoinCostWithDiagnostics(float base_type_cost, const Unit& left,
                                const Unit& right, int slot,
                                TreeMap* diag) const;
  // The prosody cost of the pair (0 for both sets); never negative.
  float ProsodyCostWithDiagnostics(const Unit& left, const Unit& right,
                                   int slot, TreeMap* diag) const;

  float ProsodyCost(const Unit&, const Unit&, int, TreeMap*) const {
    return 0.0f;
  }
  // Writes the unit's file id under "filename_id" (an integer).
  void AddFilenameId(TreeMap* set, const Unit& unit) const;
  void AddJoinDiagnostics(TreeMap*, const Unit&, const Unit&) const {}
  // The sets keep no context between slots.
  void CollectSlotContext(const std::vector<const Unit*>&, void*) const {}
  float SlotContextCost(const Unit&, void*) const { return 0.0f; }

  const BitVector& obstruent_targets() const { return obstruent_targets_; }
  const BitVector& silence_targets() const { return silence_targets_; }
  const Voice* voice() const { return voice_; }
  const TreeMap* params() const { return params_; }

 protected:
  // The attributes the voice data was initialised with, else the voice's.
  const LinguisticAttributes& attributes() const;
  bool IsSilence(int slot) const {
    return slot >= 0 && static_cast<uint32>(slot) < silence_targets_.size() &&
           silence_targets_.Get(slot);
  }
  bool IsObstruent(int slot) const {
    return slot >= 0 && static_cast<uint32>(slot) < obstruent_targets_.size() &&
           obstruent_targets_.Get(slot);
  }

  const Voice* voice_;
  const TreeMap* params_;
  BitVector obstruent_targets_;
  BitVector silence_targets_;
};

// The join cost of the D set (float coefficients, weights from the join
// settings).
class ManhattanJoinCostD
    : public ManhattanJoinCostBase<ManhattanJoinCostD, DVoice, DUnit> {
 public:
  ManhattanJoinCostD(const DVoice* voice, const TreeMap* params)
      : ManhattanJoinCostBase(voice, params) {}

  // The unit join cost of `left` followed by `right` in slot `slot`; with
  // `diag`, "join_add" and the sets "mfc" and "f0" of its terms.
  float ComputeJoinCost(const DUnit& left, const DUnit& right, int slot,
                        TreeMap* diag) const;
};

// The join cost of the DI set (8-bit coefficients, fixed weights).
class ManhattanJoinCostDI
    : public ManhattanJoinCostBase<ManhattanJoinCostDI, DIVoice, DIUnit<13>> {
 public:
  ManhattanJoinCostDI(const DIVoice* voice, const TreeMap* params);

  // The unit join cost; `diag` is not written.
  float ComputeJoinCost(const DIUnit<13>& left, const DIUnit<13>& right,
                        int slot, TreeMap* diag) const;

 private:
  // The voice's square-root table, or (logged once at construction) a
  // table of the same values built for a voice that has none.
  const uint8* sqrt_table_;
};

extern template class ManhattanJoinCostBase<ManhattanJoinCostD, DVoice, DUnit>;
extern template class ManhattanJoinCostBase<ManhattanJoinCostDI, DIVoice,
                                            DIUnit<13>>;

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_MANHATTAN_JOIN_COST_H_
