// The unit-selection voice over one storage form, chosen by its traits:
//
//   FlexibleVoiceTraits             the text voice of the build tools
//   DVoiceTraits                    the binary voice, float coefficients
//   ParameterizedDIVoiceTraits<13>  the binary voice, 8-bit coefficients
//
// A binary voice file after its 16-byte header line holds the base-type,
// model and unit containers back to back, then the voice data (DI: the
// square-root table). LoadMemoryMapped binds the records in place and then
// checks that every id and index they hold lies inside the voice, so that
// the search can follow them without checks of its own.
//
// Text voice → binary voice:
//   FlexibleVoice text;  text.SetParams(params);  text.Load(file);
//   DVoice binary;       binary.SetParams(params);
//   binary.CopyFrom(text);  binary.SaveMemoryMapped(out);
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_SPECIALIZED_UNIT_SELECTION_VOICE_INL_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_SPECIALIZED_UNIT_SELECTION_VOICE_INL_H_

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/unit_selection/core/build_time_voice_data.h"
#include "zovoru/kelvo/engine/unit_selection/core/flexible_container.h"
#include "zovoru/kelvo/engine/unit_selection/core/manhattan_target_features.h"
#include "zovoru/kelvo/engine/unit_selection/core/memory_mapped_container-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_voice.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/cost_function_set_manhattan.h"

namespace zovoru {
namespace kelvo {

// A unit of a binary voice that owns its record (the search's extra
// candidate "dynamic_unit").
template <typename Handle>
struct OwnedBinaryUnit {
  typename Handle::Record record = {};
  Handle unit;
  OwnedBinaryUnit() { unit.SetRecord(reinterpret_cast<char*>(&record)); }
};

struct FlexibleVoiceTraits {
  static constexpr bool kFlexible = true;
  static constexpr int kVoiceType = VoiceInfo::VOICE_TYPE_ASCII;
  typedef FlexibleBasetypeContainer BaseTypeContainer;
  typedef FlexibleModelContainer ModelContainer;
  typedef FlexibleUnitContainer UnitContainer;
  typedef BuildTimeVoiceData VoiceData;
  typedef ManhattanTargetFeaturesFlexible TargetModel;
  typedef FlexibleUnit DynamicUnit;
};

struct DVoiceTraits {
  static constexpr bool kFlexible = false;
  static constexpr int kNumMfc = kelvo::kNumMfc;
  static constexpr int kVoiceType = VoiceInfo::VOICE_TYPE_MEMORY_MAPPED;
  typedef DBaseTypeContainer BaseTypeContainer;
  typedef DModelContainer ModelContainer;
  typedef DUnitContainer UnitContainer;
  typedef FastVoiceDataD VoiceData;
  typedef IOModelD TargetModel;
  typedef OwnedBinaryUnit<DUnit> DynamicUnit;
};

template <int N>
struct ParameterizedDIVoiceTraits {
  static constexpr bool kFlexible = false;
  static constexpr int kNumMfc = N;
  static constexpr int kVoiceType = VoiceInfo::VOICE_TYPE_MEMORY_MAPPED;
  typedef FastBasetypeContainer<DIBaseType, IOBaseTypeDI> BaseTypeContainer;
  typedef MemoryMappedContainer<DIModel, IOModelDI> ModelContainer;
  typedef UnitContainerDI<N> UnitContainer;
  typedef FastVoiceDataDI VoiceData;
  typedef IOModelDI TargetModel;
  typedef OwnedBinaryUnit<DIUnit<N>> DynamicUnit;
};
typedef ParameterizedDIVoiceTraits<kNumMfc> DIVoiceTraits;

template <typename Traits>
class SpecializedUnitSelectionVoice;
typedef SpecializedUnitSelectionVoice<FlexibleVoiceTraits> FlexibleVoice;
typedef SpecializedUnitSelectionVoice<DVoiceTraits> DVoice;
typedef SpecializedUnitSelectionVoice<DIVoiceTraits> DIVoice;

template <typename Traits>
class SpecializedUnitSelectionVoice : public UnitSelectionVoice {
 public:
  typedef typename Traits::BaseTypeContainer BaseTypeContainer;
  typedef typename Traits::ModelContainer ModelContainer;
  typedef typename Traits::UnitContainer UnitContainer;
  typedef typename Traits::VoiceData VoiceData;

  SpecializedUnitSelectionVoice() : UnitSelectionVoice(Traits::kVoiceType) {}

  bool Save(tts::FileResource* file) override;
  bool SaveMemoryMapped(tts::FileResource* file) override;
  bool Load(tts::FileResource* file) override;
  bool LoadMemoryMapped(tts::FileResource* file) override;
  bool Initialize(const TreeMap& params,
                  const LinguisticAttributes& attributes) override;
  // `source` must be a loaded text voice.
  bool CopyFrom(const UnitSelectionVoice& source) override;
  std::string Describe(int kind, int index) override;
  void ComputeFastModelFeatures(
      LinguisticUtterance* utterance,
      const LinguisticAttributes& attributes) override;
  void ReleaseUtteranceData(LinguisticUtterance* utterance) override;
  std::vector<int> GetFileUnits(int filename_id) override;

  const BaseTypeContainer& base_types() const { return base_types_; }
  BaseTypeContainer* mutable_base_types() { return &base_types_; }
  const ModelContainer& models() const { return models_; }
  ModelContainer* mutable_models() { return &models_; }
  const UnitContainer& units() const { return units_; }
  UnitContainer* mutable_units() { return &units_; }
  const VoiceData& voice_data() const { return voice_data_; }
  VoiceData* mutable_voice_data() { return &voice_data_; }
  const BitVector& exclusion() const { return exclusion_; }
  bool IsExcluded(int32 unit) const {
    return unit >= 0 && static_cast<uint32>(unit) < exclusion_.size() &&
           exclusion_.Get(unit);
  }

  int NumBaseTypes() const;
  int NumModels() const;
  int NumUnits() const;
  // Null for an index outside the voice (or an empty place).
  const BaseType* GetBaseType(int index) const;
  int32 ModelId(int model) const;
  int ModelBaseTypeId(int model) const;
  int32 ModelFirstUnit(int model) const;
  int ModelNumUnits(int model) const;
  UnitRecord UnitHead(int unit) const;
  // The name of the base type of the unit's model; empty when a link
  // leaves the voice.
  std::string BaseTypeNameOfUnit(int unit) const;
  // Whether every id and index held by the records lies inside the voice;
  // the first fault is logged.
  bool CheckStructure() const;

 private:
  void RebuildModelLists();

  BaseTypeContainer base_types_;
  ModelContainer models_;
  UnitContainer units_;
  VoiceData voice_data_;
  BitVector exclusion_;
};

extern template class SpecializedUnitSelectionVoice<FlexibleVoiceTraits>;
extern template class SpecializedUnitSelectionVoice<DVoiceTraits>;
extern template class SpecializedUnitSelectionVoice<DIVoiceTraits>;

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_SPECIALIZED_UNIT_SELECTION_VOICE_INL_H_
