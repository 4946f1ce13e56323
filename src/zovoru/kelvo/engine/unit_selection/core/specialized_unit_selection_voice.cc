/*
 * Implements one voice class over three storage forms, with if constexpr choosing the code for
 * text or binary records. Small getters hide the differences, so that checking, describing and
 * file queries are written once. A voice is filled by Load, LoadMemoryMapped or CopyFrom; the two
 * loads end with CheckStructure, and CopyFrom runs it on its source, because later code uses the
 * stored ids directly as indexes. Initialize comes after the records are in place, since it sizes
 * the exclusion bits by the unit count. For each utterance, ComputeFastModelFeatures attaches
 * target records and ReleaseUtteranceData frees them together with the search's own data.
 */
#include <algorithm>
#include <limits>

#include "strings/stringprintf.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/core/search_data.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/binary_models.h"

namespace zovoru {
namespace kelvo {
namespace {

void SetInt(const char* key, int64 value, TreeMap* tree) {
  tree->Set(key, new Val(Val::MakeInt(value)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Uniform access to the three storage forms.

template <typename Traits>
int SpecializedUnitSelectionVoice<Traits>::NumBaseTypes() const {
  return base_types_.size();
}

// The text and binary containers have different members, so the choice must be made with if
// constexpr: the branch for the other storage form is then never instantiated. The same holds for
// the getters below.
template <typename Traits>
int SpecializedUnitSelectionVoice<Traits>::NumModels() const {
  if constexpr (Traits::kFlexible) {
    return models_.count();
  } else {
    return models_.size();
  }
}

template <typename Traits>
int SpecializedUnitSelectionVoice<Traits>::NumUnits() const {
  if constexpr (Traits::kFlexible) {
    return units_.count();
  } else {
    return units_.size();
  }
}

template <typename Traits>
const BaseType* SpecializedUnitSelectionVoice<Traits>::GetBaseType(
    int index) const {
  if (index < 0 || index >= NumBaseTypes()) return nullptr;
  // The text container yields a pointer, which may be null for an empty place; the binary one
  // yields the element itself, whose address is taken. Callers therefore test for null even after
  // a valid index.
  if constexpr (Traits::kFlexible) {
    return base_types_[index];
  } else {
    return &base_types_[index];
  }
}

// The index is handed to the container without a check here, as in the other model and unit
// getters; Describe and BaseTypeNameOfUnit test the range before they call them.
template <typename Traits>
int32 SpecializedUnitSelectionVoice<Traits>::ModelId(int model) const {
  return models_[model].id();
}

template <typename Traits>
int SpecializedUnitSelectionVoice<Traits>::ModelBaseTypeId(int model) const {
  return models_[model].basetype_id();
}

// A text model lists its units one by one, while a binary model holds a first unit and a count.
// The result means something only when ModelNumUnits is above 0, because 0 is also a valid unit
// index.
template <typename Traits>
int32 SpecializedUnitSelectionVoice<Traits>::ModelFirstUnit(int model) const {
  if constexpr (Traits::kFlexible) {
    // A model without units reports 0.
    return models_[model].num_units() > 0 ? models_[model].unit(0) : 0;
  } else {
    return models_[model].first_unit_id();
  }
}

template <typename Traits>
int SpecializedUnitSelectionVoice<Traits>::ModelNumUnits(int model) const {
  if constexpr (Traits::kFlexible) {
    return models_[model].num_units();
  } else {
    return models_[model].num_unit_ids();
  }
}

template <typename Traits>
UnitRecord SpecializedUnitSelectionVoice<Traits>::UnitHead(int unit) const {
  if constexpr (Traits::kFlexible) {
    return units_[unit].record();
  } else {
    return units_[unit].head();
  }
}

// Follows unit to model to base type and tests each index before using it, so it also works on a
// voice that has not passed CheckStructure. The last link is tested by GetBaseType, which returns
// null outside the voice.
template <typename Traits>
std::string SpecializedUnitSelectionVoice<Traits>::BaseTypeNameOfUnit(
    int unit) const {
  if (unit < 0 || unit >= NumUnits()) return "";
  const int32 model = UnitHead(unit).model_id;
  if (model < 0 || model >= NumModels()) return "";
  const BaseType* base_type = GetBaseType(ModelBaseTypeId(model));
  return base_type == nullptr ? "" : base_type->GetName();
}

// Requires each record's id to equal its position, which is what lets an id serve as an index
// elsewhere. It stops at the first fault, and an empty voice passes.
template <typename Traits>
bool SpecializedUnitSelectionVoice<Traits>::CheckStructure() const {
  const int num_base_types = NumBaseTypes();
  const int num_models = NumModels();
  const int num_units = NumUnits();
  for (int i = 0; i < num_base_types; ++i) {
    const BaseType* base_type = GetBaseType(i);
    if (base_type == nullptr || base_type->GetId() != i) {
      KELVO_LOG_ERROR("Base type %d of the voice has the id %d", i,
                      base_type == nullptr ? -1 : base_type->GetId());
      return false;
    }
  }
  for (int j = 0; j < num_models; ++j) {
    if (ModelId(j) != j) {
      KELVO_LOG_ERROR("Model %d of the voice has the id %d", j, ModelId(j));
      return false;
    }
    if (ModelBaseTypeId(j) >= num_base_types) {
      KELVO_LOG_ERROR("Model %d names base type %d of %d", j,
                      ModelBaseTypeId(j), num_base_types);
      return false;
    }
    if constexpr (Traits::kFlexible) {
      for (int32 unit : models_[j].units()) {
        if (unit < 0 || unit >= num_units) {
          KELVO_LOG_ERROR("Model %d names unit %d of %d", j, unit, num_units);
          return false;
        }
      }
    } else {
      // Widened to 64 bits so that first + count cannot overflow. With 10 units, first 8 and count
      // 2 end at unit 9 and pass, while count 3 gives 11 and fails. For a count of 0 the first
      // unit is not looked at.
      const int64 first = ModelFirstUnit(j);
      const int64 count = ModelNumUnits(j);
      if (count > 0 && (first < 0 || first + count > num_units)) {
        KELVO_LOG_ERROR("Model %d names units %lld to %lld of %d", j,
                        static_cast<long long>(first),
                        static_cast<long long>(first + count - 1), num_units);
        return false;
      }
    }
  }
  for (int k = 0; k < num_units; ++k) {
    const UnitRecord head = UnitHead(k);
    // A previous unit of -1 is allowed and means there is none. Only the range is tested, so links
    // may still form a loop; GetFileUnits guards against that itself.
    if (head.unit_id != k || head.model_id < 0 || head.model_id >= num_models ||
        head.prev_unit_id < -1 || head.prev_unit_id >= num_units) {
      KELVO_LOG_ERROR(
          "Unit %d of the voice has the id %d, model %d and previous unit %d",
          k, head.unit_id, head.model_id, head.prev_unit_id);
      return false;
    }
  }
  return true;
}

// Fills each base type's model_ids from the models that name it, in ascending order and without
// its metamodel: with metamodel 5 and models 5, 6 and 7 the list becomes 6, 7. The lists are
// cleared first so that a second run does not add duplicates. CheckStructure must have passed,
// because the base type ids are used as indexes. It does nothing for a text voice.
template <typename Traits>
void SpecializedUnitSelectionVoice<Traits>::RebuildModelLists() {
  if constexpr (!Traits::kFlexible) {
    for (int i = 0; i < NumBaseTypes(); ++i) base_types_[i].model_ids.clear();
    for (int j = 0; j < NumModels(); ++j) {
      auto& base_type = base_types_[ModelBaseTypeId(j)];
      if (base_type.GetMetamodel() != ModelId(j)) {
        base_type.model_ids.push_back(ModelId(j));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Saving and loading.

template <typename Traits>
bool SpecializedUnitSelectionVoice<Traits>::Save(tts::FileResource* file) {
  // In the text form the voice data comes right after the header and before the records, the
  // reverse of the binary form. Load reads the parts in this same order.
  voice_info_.WriteHeader(file);
  if (!voice_data_.Save(file)) return false;
  if constexpr (Traits::kFlexible) {
    return base_types_.Write(*this, file) && models_.Write(*this, file) &&
           units_.Write(*this, file);
  } else {
    return false;  // binary voices have no text form
  }
}

template <typename Traits>
bool SpecializedUnitSelectionVoice<Traits>::SaveMemoryMapped(
    tts::FileResource* file) {
  voice_info_.WriteHeader(file);
  if constexpr (!Traits::kFlexible) {
    // The order of these calls is the file layout and must match LoadMemoryMapped. The first
    // failure stops the rest, which can leave a partly written file.
    if (!base_types_.Save(file) || !models_.Save(file) || !units_.Save(file)) {
      return false;
    }
  }
  // A text voice reaches this point with only its header written, so its output holds no records.
  return voice_data_.SaveMemoryMapped(file);
}

template <typename Traits>
bool SpecializedUnitSelectionVoice<Traits>::Load(tts::FileResource* file) {
  // Reading starts at the voice data, so the file must already stand past the header that Save
  // writes.
  if (!voice_data_.Load(file)) {
    KELVO_LOG_ERROR("Failed to load voice data");
    return false;
  }
  if constexpr (Traits::kFlexible) {
    if (!base_types_.Read(this, file)) {
      KELVO_LOG_ERROR("Failed to load basetypes");
      return false;
    }
    if (!models_.Read(this, file)) {
      KELVO_LOG_ERROR("Failed to load models");
      return false;
    }
    if (!units_.Read(this, file)) {
      KELVO_LOG_ERROR("Failed to load units");
      return false;
    }
    // Checked only after all three parts are read, since models name units that come later in the
    // file.
    return CheckStructure();
  } else {
    return false;
  }
}

template <typename Traits>
bool SpecializedUnitSelectionVoice<Traits>::LoadMemoryMapped(
    tts::FileResource* file) {
  // The records are used where they lie in the file's memory, so a resource without such memory
  // cannot serve, and the memory must stay valid for as long as the voice is used.
  if (!file->IsMemoryResource() || file->Data() == nullptr) {
    KELVO_LOG_ERROR(
        "Attempting memory mapped void load from non memory mapped resource");
    return false;
  }
  if constexpr (!Traits::kFlexible) {
    // Each container begins where the one before it ended, so changing the order would read one
    // container's header at another's place.
    if (!base_types_.LoadMemoryMapped(file) ||
        !models_.LoadMemoryMapped(file) || !units_.LoadMemoryMapped(file)) {
      return false;
    }
  }
  if (!voice_data_.LoadMemoryMapped(file)) return false;
  if constexpr (!Traits::kFlexible) {
    // Must come before RebuildModelLists, which indexes base types by the ids tested here.
    if (!CheckStructure()) return false;
    RebuildModelLists();
  }
  return true;
}

template <typename Traits>
bool SpecializedUnitSelectionVoice<Traits>::Initialize(
    const TreeMap& params, const LinguisticAttributes& attributes) {
  initialization_error_.clear();
  if (!SetParams(params)) {
    initialization_error_ = "The linguistic attributes do not compile";
    return false;
  }
  if (!voice_data_.Initialize(params, &attributes)) {
    initialization_error_ = voice_data_.initialization_error();
    return false;
  }
  // Without this parameter the exclusion bits are left as they are, and IsExcluded answers false
  // for any unit beyond their size.
  if (!params.Contains("unit_exclude")) return true;
  const int num_units = NumUnits();
  exclusion_.Resize(static_cast<uint32>(num_units), false);
  const Val* value = params.Get("unit_exclude");
  std::vector<int32> ids;
  if (value->type == Val::STRING) {
    ids = ParseIntList(value->AsString(), ' ');
  } else if (value->type == Val::INT) {
    ids.push_back(static_cast<int32>(value->AsInt()));
  } else {
    KELVO_LOG(LogWarn, "Ignoring unit_exclude that is not a list of units");
  }
  // Bad ids are skipped with a warning and do not fail the voice: "3 17 500" on a voice of 100
  // units excludes 3 and 17 only.
  for (int32 id : ids) {
    if (id < 0 || id >= num_units) {
      KELVO_LOG(LogWarn, "Ignoring excluded unit %d of a voice of %d units", id,
                num_units);
      continue;
    }
    exclusion_.Set(static_cast<uint32>(id));
  }
  return true;
}

template <typename Traits>
bool SpecializedUnitSelectionVoice<Traits>::CopyFrom(
    const UnitSelectionVoice& source) {
  if constexpr (Traits::kFlexible) {
    (void)source;
    KELVO_LOG_ERROR("A text voice cannot be filled from another voice");
    return false;
  } else {
    // Accepts only the text form, because the code below reads its unit lists and features through
    // the FlexibleVoice type.
    const FlexibleVoice* text = dynamic_cast<const FlexibleVoice*>(&source);
    if (text == nullptr) {
      KELVO_LOG_ERROR("A binary voice is filled from a text voice only");
      return false;
    }
    // Tested before anything is resized, so a faulty source leaves this voice untouched.
    if (!text->CheckStructure()) return false;
    const int num_models = text->NumModels();
    // Containers can be sized only once, so this voice must be a fresh one. A failure from here on
    // leaves it partly filled, and it cannot be filled again.
    if (!base_types_.Resize(text->NumBaseTypes()) ||
        !models_.Resize(num_models) || !units_.Resize(text->NumUnits())) {
      return false;
    }
    for (int i = 0; i < text->NumBaseTypes(); ++i) {
      base_types_[i].CopyFrom(text, *text->GetBaseType(i));
    }
    for (int j = 0; j < num_models; ++j) {
      const FlexibleModel& model = text->models()[j];
      // The count is stored in 16 bits, so the cast below would turn 65536 units into 0.
      if (model.num_units() > 0xFFFF) {
        KELVO_LOG_ERROR("Model %d has %d units, more than a binary model holds",
                        j, model.num_units());
        return false;
      }
      // Starts from the stored record so that fields not assigned here, such as the features of a
      // model that has none, keep their initial values.
      typename Traits::TargetModel record = models_[j].Get();
      record.base_type_id = model.basetype_id();
      record.model_id = model.id();
      record.first_unit_id = model.num_units() > 0 ? model.unit(0) : 0;
      record.num_unit_ids = static_cast<uint16>(model.num_units());
      if (model.features() != nullptr) {
        ReadModelFeatures(text->linguistic_attributes(), *model.features(),
                          &record);
      }
      models_[j].Set(record);
    }
    for (int k = 0; k < text->NumUnits(); ++k) {
      auto record = units_[k].Get();
      if (!CopyFromFlexibleUnit(text->units()[k], &record)) return false;
      units_[k].Set(record);
    }
    voice_data_.PrepareDerivedData(*text, text->voice_data());
    return true;
  }
}

// ---------------------------------------------------------------------------
// Queries.

template <typename Traits>
std::vector<int> SpecializedUnitSelectionVoice<Traits>::GetFileUnits(
    int filename_id) {
  // Finds the file's units with the lowest and highest start_pm, then follows prev_unit_id back
  // from the last to the first and reverses the result. With units 4, 5 and 6 starting at 0, 120
  // and 250, the walk collects 6, 5, 4 and returns 4, 5, 6. The order thus comes from the links
  // and not from the unit numbers.
  const int num_units = NumUnits();
  if (num_units == 0) {
    KELVO_LOG_ERROR("Data not present in voice");
    return {};
  }
  int first = -1;
  int last = -1;
  int lowest = std::numeric_limits<int>::max();
  int highest = -1;
  for (int k = 0; k < num_units; ++k) {
    const UnitRecord head = UnitHead(k);
    if (head.filename_id != filename_id) continue;
    // The comparisons are strict, so among units with equal starts the lowest index is kept.
    if (head.start_pm < lowest) {
      lowest = head.start_pm;
      first = k;
    }
    if (head.start_pm > highest) {
      highest = head.start_pm;
      last = k;
    }
  }
  if (first < 0) {
    KELVO_LOG_ERROR("Data not present in voice");
    return {};
  }
  // Walk back from the last unit; a chain longer than the voice, or one
  // that leaves it, never reaches the first unit.
  std::vector<int> chain;
  int unit = last;
  while (true) {
    chain.push_back(unit);
    if (unit == first) break;
    const int32 prev = UnitHead(unit).prev_unit_id;
    // Once as many units are collected as the voice has without meeting the first, some unit must
    // have repeated, so this bound ends a loop in the links.
    if (prev < 0 || prev >= num_units ||
        static_cast<int>(chain.size()) >= num_units) {
      KELVO_LOG_ERROR("Units of file %d do not lead back to its first unit %d",
                      filename_id, first);
      return {};
    }
    unit = prev;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

template <typename Traits>
std::string SpecializedUnitSelectionVoice<Traits>::Describe(int kind,
                                                            int index) {
  // An unknown kind or an index outside the voice leaves the tree empty, and its text is still
  // returned. Kinds 3 to 5 ignore the index, and kind 6 takes it as a filename id.
  TreeMap tree;
  switch (kind) {
    case 0: {
      const BaseType* base_type = GetBaseType(index);
      if (base_type == nullptr) break;
      tree.Set("name", new Val(Val::MakeString(base_type->GetName())));
      SetInt("id", base_type->GetId(), &tree);
      SetInt("meta_model_id", base_type->GetMetamodel(), &tree);
      std::string list;
      for (int32 id : base_type->model_ids) list += StringPrintf("%d ", id);
      tree.Set("model_list", new Val(Val::MakeString(list)));
      break;
    }
    case 1: {
      if (index < 0 || index >= NumModels()) break;
      SetInt("model_id", ModelId(index), &tree);
      SetInt("first_unit_id", ModelFirstUnit(index), &tree);
      SetInt("num_unit_ids", ModelNumUnits(index), &tree);
      SetInt("base_type_id", ModelBaseTypeId(index), &tree);
      if constexpr (Traits::kFlexible) {
        models_[index].Describe(&tree);
      } else {
        // The nested set is created inside the tree first, and desc then points into it, so what
        // is written there becomes part of the returned text.
        tree.AddFeatureSet("desc");
        TreeMap* desc = tree.Get("desc")->AsFeats();
        const auto record = models_[index].Get();
        DescribeModelFeatures(linguistic_attributes_, record, desc);
        PhonPos::WritePair(record.phon_pos, is_diphone_, desc);
      }
      break;
    }
    case 2: {
      if (index < 0 || index >= NumUnits()) break;
      if constexpr (Traits::kFlexible) {
        units_[index].Describe(&tree, *this);
      } else {
        DescribeUnit(units_[index], &tree);
      }
      break;
    }
    case 3:
      SetInt("numbasetypes", NumBaseTypes(), &tree);
      break;
    case 4:
      SetInt("nummodels", NumModels(), &tree);
      break;
    case 5:
      SetInt("numunits", NumUnits(), &tree);
      break;
    case 6: {
      std::string list;
      for (int id : GetFileUnits(index)) {
        list += StringPrintf("%u ", static_cast<unsigned>(id));
      }
      tree.Set("units", new Val(Val::MakeString(list)));
      break;
    }
    default:
      break;
  }
  return tree.ToString();
}

template <typename Traits>
void SpecializedUnitSelectionVoice<Traits>::ComputeFastModelFeatures(
    LinguisticUtterance* utterance, const LinguisticAttributes& attributes) {
  typedef typename Traits::TargetModel TargetModel;
  for (LinguisticItem* item = utterance->Specification()->head();
       item != nullptr; item = item->next()) {
    // A record left by an earlier call is released, not leaked.
    const Val* old = item->Contains(kFastModelFeaturesKey)
                         ? item->Get(kFastModelFeaturesKey)
                         : nullptr;
    if (old != nullptr && old->type == Val::VOID) {
      // The value holds a bare pointer without a type, so the record must have been made by a
      // voice with the same traits; a different TargetModel here would be undefined behaviour.
      delete static_cast<TargetModel*>(old->payload.pointer);
    }
    TargetModel* model = new TargetModel();
    // Attached before the features are looked up, so an item without usable features still carries
    // a default record, which ReleaseUtteranceData frees later.
    item->Set(kFastModelFeaturesKey, new Val(Val::VOID, model));
    const Val* features = item->Contains(kModelFeaturesKey)
                              ? item->Get(kModelFeaturesKey)
                              : nullptr;
    if (features == nullptr || features->type != Val::FEATS ||
        features->AsFeats() == nullptr) {
      KELVO_LOG_ERROR("Specification item without model features");
      continue;
    }
    if constexpr (Traits::kFlexible) {
      model->SetFeatures(&attributes, *features->AsFeats());
    } else {
      ReadModelFeatures(attributes, *features->AsFeats(), model);
    }
  }
}

template <typename Traits>
void SpecializedUnitSelectionVoice<Traits>::ReleaseUtteranceData(
    LinguisticUtterance* utterance) {
  // The pointer of a VOID value stored under `key`, or null.
  auto take = [](LinguisticItem* item, const char* key) -> void* {
    if (!item->Contains(key)) return nullptr;
    const Val* value = item->Get(key);
    // The pointer is read before Erase because the value may not outlive its key. With the key
    // gone, a second release finds null, and deleting null does nothing.
    void* pointer = value->type == Val::VOID ? value->payload.pointer : nullptr;
    item->Erase(key);
    return pointer;
  };
  LinguisticStream* stream = utterance->Specification();
  for (LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    // The casts must name the types the objects were created with, since a VOID value does not
    // record its type.
    delete static_cast<ScoreList*>(take(item, kModelScoresKey));
    DeleteModelScoreDiagList(
        static_cast<ModelScoreDiagList*>(take(item, kModelScoresDiagKey)));
    delete static_cast<ScoreList*>(take(item, kUnitScoresKey));
  }
  for (LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    delete static_cast<typename Traits::TargetModel*>(
        take(item, kFastModelFeaturesKey));
  }
  for (LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    delete static_cast<typename Traits::DynamicUnit*>(
        take(item, kDynamicUnitKey));
  }
}

// The member bodies are in this source file and the header declares these three as extern
// templates, so a voice with new traits needs its own line here to link.
template class SpecializedUnitSelectionVoice<FlexibleVoiceTraits>;
template class SpecializedUnitSelectionVoice<DVoiceTraits>;
template class SpecializedUnitSelectionVoice<DIVoiceTraits>;

}  // namespace kelvo
}  // namespace zovoru
