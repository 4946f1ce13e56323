/*
 * Reads and writes the three sections of a text voice: base types, models and units. A reader
 * takes the section's count, checks it against the bytes left, sizes its storage and then fills
 * entries in order, requiring an id that is given to equal the entry's position. Base types and
 * units share ReadCharacterisation() for their typed values, while models get their features from
 * their own names. Model and unit storage is allocated once, either by a reader or by a caller
 * that then adds records one at a time, and must be cleared before another read.
 */
#include "zovoru/kelvo/engine/unit_selection/core/flexible_container.h"

#include <algorithm>
#include <cstdlib>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"
#include "zovoru/kelvo/engine/unit_selection/core/distance_table.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"

namespace zovoru {
namespace kelvo {
namespace {

// The fewest bytes one block of each section takes in a file, used to
// refuse counts the file cannot hold.
constexpr int64 kMinBaseTypeBytes = 60;
// The seven tags of a complete model block take 59 bytes by themselves, so with one digit for the
// id no such block is shorter than this.
constexpr int64 kMinModelBytes = 60;
// The unit reader accepts a unit without fields, and "<UNIT> <END_UNIT>" is 6 + 1 + 10 = 17 bytes.
constexpr int64 kMinUnitBytes = 17;
// Records of a stream that cannot tell its size.
constexpr int64 kMaxStreamRecords = 1 << 20;

// Whether `count` blocks of at least `min_bytes` each fit the rest of the
// file.
bool CountFits(tts::FileResource* file, int64 count, int64 min_bytes) {
  // A negative count must go first, since it would pass both comparisons below.
  if (count < 0) return false;
  const int64 remaining = RemainingBytes(file);
  if (remaining < 0) return count <= kMaxStreamRecords;
  // Dividing keeps a huge count from overflowing a product. With 170 bytes left and 17 per unit,
  // 10 units pass and 11 are refused.
  return count <= remaining / min_bytes;
}

// A token, or false at the end of the file.
bool NextToken(tts::FileResource* file, std::string* token) {
  *token = ReadToken(file);
  // An empty token alone is not taken as the end, and a last token that runs up to the end of the
  // file is still delivered, because both conditions must hold.
  if (token->empty() && file->Eof()) {
    KELVO_LOG_ERROR("Unexpected end of voice file");
    return false;
  }
  return true;
}

// Integers up to the token `end`; false at the end of the file.
bool ReadIdList(const char* end, tts::FileResource* file,
                std::vector<int32>* ids) {
  std::string token;
  while (true) {
    // The list has no count, so this check is what ends the loop when the end tag is missing.
    if (!NextToken(file, &token)) return false;
    if (token == end) return true;
    ids->push_back(std::atoi(token.c_str()));
  }
}

// The payload is raw bytes, not tokens, so blanks or tags inside it are kept as they are. The
// count may equal the bytes left, and a stream of unknown size is limited to 2^24 bytes.
bool ReadProtoCharacterisation(AcousticCharacterisation* value,
                               tts::FileResource* file) {
  value->SetType(AcousticCharacterisation::PROTO);
  const int64 count = StringToInt64(ReadToken(file));
  const int64 remaining = RemainingBytes(file);
  if (count < 0 || (remaining >= 0 && count > remaining) ||
      (remaining < 0 && count > (1 << 24))) {
    KELVO_LOG_ERROR("Failed to read proto. Invalid size read");
    return false;
  }
  std::string* bytes = new std::string(static_cast<size_t>(count), '\0');
  // Attached before the read, so that the caller's Free() can find the string when the file falls
  // short.
  value->payload.pointer = bytes;
  if (count > 0 && file->read(&(*bytes)[0], 1, count) != count) {
    KELVO_LOG_ERROR("Failed to read proto. Invalid size read");
    return false;
  }
  return true;
}

}  // namespace

// Empty pieces are skipped and the first '=' separates key from value: "a=1;;b;c=x=y" gives a "1",
// b an empty string and c "x=y".
void ParseModelName(const std::string& name, TreeMap* features) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find(';', start);
    if (end == std::string::npos) end = name.size();
    const std::string piece = name.substr(start, end - start);
    if (!piece.empty()) {
      const size_t equals = piece.find('=');
      const std::string key = piece.substr(0, equals);
      const std::string value =
          equals == std::string::npos ? "" : piece.substr(equals + 1);
      features->Set(key, new Val(Val::MakeString(value)));
    }
    // For the last piece end is name.size(), so start becomes one past it and the loop stops; an
    // empty name makes one pass and sets nothing.
    start = end + 1;
  }
}

AcousticCharacterisation* ReadCharacterisation(const std::string& name,
                                               tts::FileResource* file) {
  // A name without '_' is a kind as a whole, because find() then returns npos and substr() takes
  // everything: both "val_x" and "val" give "val".
  const std::string kind = name.substr(0, name.find('_'));
  // An early return deletes this object. The proto and track branches call Free() before that,
  // since a payload may already be attached.
  std::unique_ptr<AcousticCharacterisation> value(new AcousticCharacterisation);
  if (kind == "val") {
    value->payload.float_value = StringToFloat(ReadToken(file));
    value->SetType(AcousticCharacterisation::VAL);
  } else if (kind == "index") {
    value->payload.int_value = StringToInt(ReadToken(file));
    value->SetType(AcousticCharacterisation::INDEX);
  } else if (kind == "frame") {
    const int64 count = StringToInt64(ReadToken(file));
    // Every float takes at least two bytes.
    if (!CountFits(file, count, 2)) {
      KELVO_LOG_ERROR("Invalid frame size %lld in voice file",
                      static_cast<long long>(count));
      return nullptr;
    }
    auto* frame = new std::vector<float>(static_cast<size_t>(count));
    value->payload.pointer = frame;
    value->SetType(AcousticCharacterisation::FRAME);
    for (float& v : *frame) v = StringToFloat(ReadToken(file));
  } else if (kind == "proto") {
    if (!ReadProtoCharacterisation(value.get(), file)) {
      value->Free();
      return nullptr;
    }
  } else if (kind == "track") {
    Track* track = new Track;
    // The track is attached and typed before loading, so a failed load can be cleaned up through
    // Free().
    value->payload.pointer = track;
    value->SetType(AcousticCharacterisation::TRACK);
    if (!track->Load(file)) {
      KELVO_LOG_ERROR("Failed to read track characterisation %s", name.c_str());
      value->Free();
      return nullptr;
    }
  } else {
    KELVO_LOG_ERROR("Unknown type of characterisation in voice file: %s",
                    kind.c_str());
    return nullptr;
  }
  return value.release();
}

// ---------------------------------------------------------------------------
// Base types.

FlexibleBaseType* FlexibleBasetypeContainer::FindByName(
    const std::string& name) const {
  // Places can be null because mutable_base_types() exposes the vector, and because Read() sizes
  // it before filling it and may stop halfway.
  for (const auto& base_type : base_types_) {
    if (base_type != nullptr && base_type->GetName() == name) {
      return base_type.get();
    }
  }
  return nullptr;
}

FlexibleBaseType* FlexibleBasetypeContainer::Add(int metamodel,
                                                 const std::string& name) {
  auto* base_type = new FlexibleBaseType;
  // The id is taken before the append, so it equals the new entry's index, which is what Read()
  // demands of a file.
  base_type->SetId(static_cast<int32>(base_types_.size()));
  base_type->SetMetamodel(metamodel);
  base_type->SetName(name);
  base_types_.emplace_back(base_type);
  return base_type;
}

bool FlexibleBasetypeContainer::Read(FlexibleVoice*, tts::FileResource* file) {
  if (!ExpectToken("<BASE_TYPE_DEFINITIONS>", file)) {
    KELVO_LOG_ERROR("Missing BASE_TYPE_DEFINITIONS");
    return false;
  }
  if (!ExpectToken("<NUM_BASETYPES>", file)) {
    KELVO_LOG_ERROR("Missing NUM_BASETYPES");
    return false;
  }
  const int n = StringToInt(ReadToken(file));
  // Must come before the resize below, so that a damaged count cannot request more entries than
  // the file could describe.
  if (!CountFits(file, n, kMinBaseTypeBytes)) {
    KELVO_LOG_ERROR("Invalid number of basetypes: %d", n);
    return false;
  }
  // Earlier base types are dropped here, after the count has passed. A refused count therefore
  // leaves the old contents in place, while a later failure leaves a partly filled vector.
  base_types_.clear();
  base_types_.resize(n);
  KELVO_LOG(LogInfo, "%d basetypes", n);
  std::string token;
  for (int i = 0; i < n; ++i) {
    FlexibleBaseType* base_type = new FlexibleBaseType;
    // The container owns the entry from here on, so the early returns below need no cleanup.
    base_types_[i].reset(base_type);
    ExpectToken("<BASETYPE>", file);
    ExpectToken("<ID>", file);
    const int id = StringToInt(ReadToken(file));
    // Tag mismatches inside a block do not stop the read by themselves; this comparison catches a
    // reader that has lost its place.
    if (id != i) {
      KELVO_LOG_ERROR(
          "Error in reading voice file. Expected basetype %d, got basetype %d",
          i, id);
      return false;
    }
    ExpectToken("<NAME>", file);
    base_type->SetName(ReadToken(file));
    ExpectToken("<METAMODEL>", file);
    base_type->SetId(i);
    base_type->SetMetamodel(StringToInt(ReadToken(file)));
    ExpectToken("<MODELS>", file);
    if (!ReadIdList("<END_MODELS>", file, &base_type->model_ids)) return false;
    // Characterisations have no count either: entries follow one another until the closing tag,
    // and an end of file or any other tag fails the read.
    while (true) {
      if (!NextToken(file, &token)) return false;
      if (token == "<END_BASETYPE>") break;
      if (token != "<CHARACTERISATION>") {
        KELVO_LOG_ERROR(
            "Error in reading voice file. Expected '<CHARACTERISATION>', got "
            "'%s'",
            token.c_str());
        return false;
      }
      const std::string name = ReadToken(file);
      AcousticCharacterisation* value = ReadCharacterisation(name, file);
      if (value == nullptr) return false;
      base_type->AddAcousticCharacterisation(name, value);
    }
  }
  ExpectToken("<END_BASE_TYPE_DEFINITIONS>", file);
  return true;
}

bool FlexibleBasetypeContainer::Write(const FlexibleVoice&,
                                      tts::FileResource* file) const {
  file->Printf("<BASE_TYPE_DEFINITIONS>\n");
  file->Printf("<NUM_BASETYPES> %d\n", size());
  for (const auto& base_type : base_types_) {
    if (base_type != nullptr) base_type->Write(file);
  }
  file->Printf("<END_BASE_TYPE_DEFINITIONS>\n");
  return true;
}

// ---------------------------------------------------------------------------
// Record containers.

template <typename Record>
bool FlexibleRecordContainer<Record>::Allocate(int n) {
  // Records hold pointers into features_, and AddModel() and AddUnit() hand out pointers to
  // records. Replacing the arrays would leave all of these dangling, so a second allocation is
  // refused until Clear().
  if (records_ != nullptr) {
    KELVO_LOG_ERROR("%s container is already allocated", what_);
    return false;
  }
  if (n < 0) {
    KELVO_LOG_ERROR("Invalid size of the %s container: %d", what_, n);
    return false;
  }
  // A size of 0 still gets one spare element. The container then counts as allocated, yet
  // capacity_ stays 0 and adding a record is refused.
  records_.reset(new Record[n > 0 ? n : 1]);
  features_.reset(new TreeMap[n > 0 ? n : 1]);
  capacity_ = n;
  count_ = 0;
  return true;
}

// Sets neither ids nor feature pointers on the records, unlike AddModel() and AddUnit(); that is
// left to the caller.
template <typename Record>
bool FlexibleRecordContainer<Record>::Resize(int n) {
  if (!Allocate(n)) return false;
  count_ = n;
  return true;
}

template <typename Record>
void FlexibleRecordContainer<Record>::Clear() {
  // Releasing records_ is what lets Allocate() succeed again. Pointers to records or feature maps
  // obtained earlier are invalid afterwards.
  records_.reset();
  features_.reset();
  capacity_ = 0;
  count_ = 0;
}

// The member templates are defined in this source file, so other files can link only against the
// instantiations listed here. A new record type needs its own line.
template class FlexibleRecordContainer<FlexibleModel>;
template class FlexibleRecordContainer<FlexibleUnit>;

// Takes the next unused slot, so the id equals the index. The pointer stays valid until the
// container is cleared, as the arrays do not grow.
FlexibleModel* FlexibleModelContainer::AddModel() {
  if (count_ >= capacity_) {
    KELVO_LOG_ERROR("Unexpected number of models (%d, capacity: %d)", count_,
                    capacity_);
    return nullptr;
  }
  FlexibleModel* model = &records_[count_];
  model->set_features(&features_[count_]);
  model->set_id(count_);
  ++count_;
  return model;
}

bool FlexibleModelContainer::Read(FlexibleVoice*, tts::FileResource* file) {
  ExpectToken("<MODEL_DEFINITIONS>", file);
  ExpectToken("<NUM_MODELS>", file);
  const int n = StringToInt(ReadToken(file));
  if (!CountFits(file, n, kMinModelBytes)) {
    KELVO_LOG_ERROR("Invalid number of models: %d", n);
    return false;
  }
  // Fails on a container that is already allocated, so unlike the base types, models are not
  // replaced by a second read without Clear().
  if (!Resize(n)) return false;
  std::string token;
  for (int i = 0; i < n; ++i) {
    FlexibleModel* model = &records_[i];
    ExpectToken("<MODEL>", file);
    ExpectToken("<ID>", file);
    const int id = StringToInt(ReadToken(file));
    if (id != i) {
      KELVO_LOG_ERROR(
          "Error in reading voice file. Expected model %d , got model %d", i,
          id);
      return false;
    }
    ExpectToken("<BASETYPE_ID>", file);
    model->set_id(i);
    model->set_basetype_id(static_cast<uint16>(StringToInt(ReadToken(file))));
    ExpectToken("<NAME>", file);
    model->set_name(ReadToken(file));
    // The block has no feature list of its own; the name is the source. A model named "p=a;s=1"
    // gets the string features p and s in the map it points to below.
    ParseModelName(model->name(), &features_[i]);
    model->set_features(&features_[i]);
    ExpectToken("<UNITS>", file);
    std::vector<int32> units;
    if (!ReadIdList("<END_UNITS>", file, &units)) return false;
    model->SetUnits(units);
    ExpectToken("<END_MODEL>", file);
  }
  ExpectToken("<END_MODEL_DEFINITIONS>", file);
  return true;
}

bool FlexibleModelContainer::Write(const FlexibleVoice&,
                                   tts::FileResource* file) const {
  file->Printf("<MODEL_DEFINITIONS>\n");
  // Writes the records in use rather than the capacity, so the count agrees with the blocks that
  // follow it.
  file->Printf("  <NUM_MODELS> %d\n", count_);
  for (int i = 0; i < count_; ++i) records_[i].Save(file);
  file->Printf("<END_MODEL_DEFINITIONS>\n");
  return true;
}

FlexibleUnit* FlexibleUnitContainer::AddUnit() {
  if (count_ >= capacity_) {
    KELVO_LOG_ERROR("Unexpected number of units (%d, capacity: %d)", count_,
                    capacity_);
    return nullptr;
  }
  FlexibleUnit* unit = &records_[count_];
  unit->set_description(&features_[count_]);
  unit->set_id(count_);
  ++count_;
  return unit;
}

void FlexibleUnitContainer::SortById() {
  // Only the records are reordered, features_ is not, so afterwards features(i) need not be the
  // map that AddUnit() gave to the unit now at i. Units with equal ids keep their relative order.
  std::stable_sort(records_.get(), records_.get() + count_,
                   [](const FlexibleUnit& a, const FlexibleUnit& b) {
                     return a.id() < b.id();
                   });
}

// Works as a small state machine instead of expecting a fixed order: between the unit tags, fields
// may come in any order or be absent. The voice supplies the file name ids and collects the
// characterisation names.
bool FlexibleUnitContainer::Read(FlexibleVoice* voice,
                                 tts::FileResource* file) {
  ExpectToken("<UNIT_DEFINITIONS>", file);
  ExpectToken("<NUM_UNITS>", file);
  const int n = StringToInt(ReadToken(file));
  if (!CountFits(file, n, kMinUnitBytes)) {
    KELVO_LOG_ERROR("Invalid number of units: %d", n);
    return false;
  }
  if (!Resize(n)) return false;
  BuildTimeVoiceData* data = voice->mutable_voice_data();
  // While a unit is open it is records_[closed], and closed moves on at its end tag. The loop
  // stops once closed reaches n, so the index stays within the n records.
  FlexibleUnit* open = nullptr;
  int closed = 0;
  std::string token;
  while (closed < n) {
    if (!NextToken(file, &token)) return false;
    if (token == "<UNIT>") {
      if (open != nullptr) {
        KELVO_LOG_ERROR(
            "Error in reading voice file. Found UNIT tag when previous unit "
            "still open");
        return false;
      }
      open = &records_[closed];
      // The id comes from the position; an <ID> field is merely compared with it, so a unit
      // without one is still numbered.
      open->set_id(closed);
      continue;
    }
    // Guards every field below, all of which write through open.
    if (open == nullptr) {
      KELVO_LOG_ERROR("Error in reading voice file. Found %s outside a unit",
                      token.c_str());
      return false;
    }
    if (token == "<ID>") {
      const int id = StringToInt(ReadToken(file));
      if (id != open->id()) {
        KELVO_LOG_ERROR(
            "Error in reading voice file. Expected unit %d , got unit %d",
            open->id(), id);
        return false;
      }
    } else if (token == "<MODEL_ID>") {
      open->set_model_id(StringToInt(ReadToken(file)));
    } else if (token == "<FILENAME>") {
      // The unit stores a 16-bit id in place of the file name, and the read ends if the voice data
      // cannot provide one.
      uint16 id;
      if (!data->GetFilenameId(ReadToken(file), &id)) return false;
      open->set_filename_id(id);
    } else if (token == "<START>") {
      open->set_start(StringToFloat(ReadToken(file)));
    } else if (token == "<MID>") {
      open->set_mid(StringToFloat(ReadToken(file)));
    } else if (token == "<END>") {
      open->set_end(StringToFloat(ReadToken(file)));
    } else if (token == "<STARTPM>") {
      open->set_start_pm(static_cast<uint16>(StringToInt(ReadToken(file))));
    } else if (token == "<NUMPMTOMID>") {
      open->set_num_pm_to_mid(static_cast<uint8>(StringToInt(ReadToken(file))));
    } else if (token == "<NUMPMTOEND>") {
      open->set_num_pm_to_end(static_cast<uint8>(StringToInt(ReadToken(file))));
    } else if (token == "<PREVID>") {
      open->set_prev_id(StringToInt(ReadToken(file)));
    } else if (token == "<NAME>") {
      // The name is not kept, but its token has to be consumed or it would be taken for the next
      // tag.
      ReadToken(file);
    } else if (token == "<CHARACTERISATION>") {
      const std::string name = ReadToken(file);
      AcousticCharacterisation* value = ReadCharacterisation(name, file);
      if (value == nullptr) return false;
      open->SetAcousticCharacterisation(name, value);
      // Names are collected while the first unit is open, in file order, so the list does not grow
      // with the number of units.
      if (closed == 0) {
        data->mutable_characterisation_names()->push_back(name);
      }
    } else if (token == "<END_UNIT>") {
      ++closed;
      open = nullptr;
    } else {
      // An unknown tag is assumed to carry exactly one value token, which is dropped so that the
      // next token read is a tag again.
      ReadToken(file);
    }
  }
  ExpectToken("<END_UNIT_DEFINITIONS>", file);
  return true;
}

bool FlexibleUnitContainer::Write(const FlexibleVoice& voice,
                                  tts::FileResource* file) const {
  file->Printf("<UNIT_DEFINITIONS>\n");
  file->Printf("  <NUM_UNITS> %d\n", count_);
  for (int i = 0; i < count_; ++i) {
    // A unit that cannot be saved ends the write at once, leaving the section without its end tag,
    // so the caller must discard the output on false.
    if (!records_[i].Save(voice, file)) return false;
  }
  file->Printf("<END_UNIT_DEFINITIONS>\n");
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
