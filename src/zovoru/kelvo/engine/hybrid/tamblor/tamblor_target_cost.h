// The hybrid synthesizer's model-based target cost: for every target item
// of an utterance, the models of the item's base type are ranked by how far
// their HMM state PDFs lie from the PDFs the HMM voice's trees choose for
// the item's full-context label ("hmm_label"), and the ranking is left on
// the item ("model_scores", best first, with "unit_scores" always empty) for
// the unit-selection search.
//
// One object serves one utterance: construct, ComputeTargetCosts, destroy.
// The voice is read through a `TamblorVoiceView`; the binary voices have
// one in `TamblorBinaryVoiceView`.
#ifndef ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_TARGET_COST_H_
#define ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_TARGET_COST_H_

#include <memory>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_data-inl.h"
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_hmm_interface.h"
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_model_scoring.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/diphone_fallback.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_records.h"

namespace zovoru {
namespace kelvo {

// What the target cost reads of a unit-selection voice.
class TamblorVoiceView {
 public:
  virtual ~TamblorVoiceView() = default;
  virtual int NumBaseTypes() const = 0;
  virtual std::string BaseTypeName(int index) const = 0;
  // The models of a base type, in its order.
  virtual std::vector<TamblorModelInfo> BaseTypeModels(int index) const = 0;
  virtual bool is_diphone() const = 0;
  virtual const LinguisticAttributes& attributes() const = 0;
};

// The view of a binary (D or DI) voice: a model's context phones are its
// "left+segment+prev+name" and "right+segment+next+name" feature bytes.
template <typename Traits>
class TamblorBinaryVoiceView : public TamblorVoiceView {
 public:
  explicit TamblorBinaryVoiceView(
      const SpecializedUnitSelectionVoice<Traits>* voice)
      : voice_(voice) {}
  int NumBaseTypes() const override { return voice_->NumBaseTypes(); }
  std::string BaseTypeName(int index) const override {
    const BaseType* base_type = voice_->GetBaseType(index);
    return base_type == nullptr ? std::string() : base_type->GetName();
  }
  std::vector<TamblorModelInfo> BaseTypeModels(int index) const override {
    std::vector<TamblorModelInfo> models;
    const BaseType* base_type = voice_->GetBaseType(index);
    if (base_type == nullptr) return models;
    for (int32 model : base_type->model_ids) {
      if (model < 0 || model >= voice_->NumModels()) continue;
      const IOModelD record = voice_->models()[model].Get();
      TamblorModelInfo info;
      info.id = record.model_id;
      info.num_units = record.num_unit_ids;
      info.left_phone = PhoneOf(record.features[kLeftPhoneFeature]);
      info.right_phone = PhoneOf(record.features[kRightPhoneFeature]);
      models.push_back(info);
    }
    return models;
  }
  bool is_diphone() const override { return voice_->is_diphone(); }
  const LinguisticAttributes& attributes() const override {
    return voice_->linguistic_attributes();
  }

 private:
  static constexpr int kLeftPhoneFeature = 1;    // left+segment+prev+name
  static constexpr int kRightPhoneFeature = 12;  // right+segment+next+name
  static int16 PhoneOf(uint8 value) {
    return value == kMissingFeatureValue ? static_cast<int16>(-1)
                                         : static_cast<int16>(value);
  }

  const SpecializedUnitSelectionVoice<Traits>* voice_;
};

class TamblorTargetCost {
 public:
  // Nothing is owned but `hmm` (queries of the data's HMM voice). The
  // voice, its Tamblor data and the settings must outlive the object.
  TamblorTargetCost(const TamblorVoiceView* voice, const TamblorData* data,
                    std::unique_ptr<TamblorHmmInterface> hmm,
                    const TreeMap* params);
  TamblorTargetCost(const TamblorTargetCost&) = delete;
  TamblorTargetCost& operator=(const TamblorTargetCost&) = delete;

  // Ranks the models of every target item. False when a setting is
  // missing, the voice has no base types or an item lacks "name" or
  // "hmm_label" (items before it keep their results); an item whose PDFs
  // cannot be found keeps empty lists and the walk goes on.
  bool ComputeTargetCosts(LinguisticUtterance* utt);

  int32 num_search_units() const { return num_search_units_; }

 private:
  // The base type of a unit name, with the diphone fallback; -1 for none.
  int ResolveBaseType(const std::string& name, int default_base_type) const;
  void ComputeItemTargetCost(LinguisticItem* item, int base_type);
  bool ComputeItemScores(LinguisticItem* item, int base_type,
                         ScoreList* model_scores);
  bool ManipulateProsody(const std::string& label, LinguisticItem* item);

  const TreeMap* params_;
  const TamblorVoiceView* voice_;
  std::string fallback_basetype_name_;
  const TamblorData* tamblor_data_;
  std::unique_ptr<TamblorHmmInterface> hmm_interface_;
  int32 num_search_units_ = 100;
  DiphoneFallback diphone_fallback_;
  bool has_supra_segmental_stream_ = false;
  TamblorModelScorer scorer_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_TARGET_COST_H_
