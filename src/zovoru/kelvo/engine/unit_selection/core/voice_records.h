// The fixed-size records of the binary voices, kept in place in the voice
// file: one per base type (84 bytes), model (48 bytes) and unit (140 bytes
// in the D layout with float coefficients, 60 in the DI layout with 13
// signed 8-bit ones). Little-endian, reserved bytes zero.
//
// A record in a mapped voice file may sit at any address, so it is never
// used through a pointer to its structure: a handle holds the address and
// copies fields in and out byte by byte.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_VOICE_RECORDS_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_VOICE_RECORDS_H_

#include <cstddef>
#include <cstring>
#include <string>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/unit_selection/core/base_type.h"
#include "zovoru/kelvo/engine/unit_selection/core/phon_pos.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "binary voices are used in place and need a little-endian machine"
#endif

namespace zovoru {
namespace kelvo {

constexpr int kNumMfc = 13;
// Context features of a binary model, one byte each.
constexpr int kNumModelFeatures = 21;
// Feature byte of a value that the attribute table lacks.
constexpr uint8 kMissingFeatureValue = 255;

// The names of the model feature bytes, in stored order.
extern const char* const kModelFeatureNames[kNumModelFeatures];

struct IOBaseTypeD {
  char name[kBaseTypeNameSize];
  int32 meta_model_id;
  int32 id;
  float frame_mfcstdv_first[kNumMfc];
  float val_dmfcavg_first;
  float val_dmfcstdv_first;
  float val_df0avg_first;
  float val_df0stdv_first;
};
typedef IOBaseTypeD IOBaseTypeDI;
static_assert(sizeof(IOBaseTypeD) == 84, "base-type record size");
static_assert(offsetof(IOBaseTypeD, meta_model_id) == 8, "layout");
static_assert(offsetof(IOBaseTypeD, frame_mfcstdv_first) == 16, "layout");
static_assert(offsetof(IOBaseTypeD, val_df0stdv_first) == 80, "layout");

// The head of every model record (22 bytes of data).
struct ModelRecord {
  PhonPosPair phon_pos;
  int32 first_unit_id;
  uint16 num_unit_ids;
  uint8 padding[2];
  int32 model_id;
  uint16 base_type_id;
};
static_assert(offsetof(ModelRecord, first_unit_id) == 8, "layout");
static_assert(offsetof(ModelRecord, num_unit_ids) == 12, "layout");
static_assert(offsetof(ModelRecord, model_id) == 16, "layout");
static_assert(offsetof(ModelRecord, base_type_id) == 20, "layout");
constexpr int kModelRecordHeadSize = 22;

struct IOModelD {
  PhonPosPair phon_pos;
  int32 first_unit_id;
  uint16 num_unit_ids;
  uint8 reserved0[2];
  int32 model_id;
  uint16 base_type_id;
  uint8 reserved1;
  uint8 features[kNumModelFeatures];
  uint8 reserved2[4];
};
typedef IOModelD IOModelDI;
static_assert(sizeof(IOModelD) == 48, "model record size");
static_assert(offsetof(IOModelD, base_type_id) == 20, "layout");
static_assert(offsetof(IOModelD, features) == 23, "layout");

struct UnitRecord {
  uint16 start_pm;
  uint16 filename_id;
  uint8 num_pm_to_mid;
  uint8 reserved0;
  uint8 num_pm_to_end;
  uint8 reserved1;
  int32 model_id;
  int32 unit_id;
  int32 prev_unit_id;
};
static_assert(sizeof(UnitRecord) == 20, "unit head size");
static_assert(offsetof(UnitRecord, num_pm_to_end) == 6, "layout");
static_assert(offsetof(UnitRecord, prev_unit_id) == 16, "layout");

// The prosodic values after the unit head: durations in milliseconds, F0
// values in whole Hz.
struct UnitProsody {
  uint16 val_duration_left;
  uint16 val_duration_right;
  uint16 val_f0_leftmid;
  uint16 val_f0_rightmid;
  uint16 val_f0_mid;
  uint16 val_f0_first;
  uint16 val_f0_last;
};

struct IOUnitD {
  UnitRecord head;
  UnitProsody prosody;
  uint8 reserved[2];
  float frame_mfc_first[kNumMfc];
  float frame_mfc_last[kNumMfc];
};
static_assert(sizeof(IOUnitD) == 140, "D unit record size");
static_assert(offsetof(IOUnitD, prosody) == 20, "layout");
static_assert(offsetof(IOUnitD, frame_mfc_first) == 36, "layout");
static_assert(offsetof(IOUnitD, frame_mfc_last) == 88, "layout");

template <int N>
struct IOUnitDI {
  UnitRecord head;
  UnitProsody prosody;
  int8 frame_mfc_first[N];
  int8 frame_mfc_last[N];
};
static_assert(sizeof(IOUnitDI<kNumMfc>) == 60, "DI unit record size");
static_assert(offsetof(IOUnitDI<kNumMfc>, frame_mfc_first) == 34, "layout");
static_assert(offsetof(IOUnitDI<kNumMfc>, frame_mfc_last) == 47, "layout");

// A view of one record of type IO, bound to its bytes (null until bound).
template <typename IO>
class RecordHandle {
 public:
  typedef IO Record;

  void SetRecord(char* record) { record_ = record; }
  char* record() const { return record_; }

  // The whole record, copied out.
  IO Get() const {
    IO value;
    std::memcpy(&value, record_, sizeof(IO));
    return value;
  }
  // Replaces the whole record.
  void Set(const IO& value) { std::memcpy(record_, &value, sizeof(IO)); }

 protected:
  template <typename T>
  T Read(size_t offset) const {
    T value;
    std::memcpy(&value, record_ + offset, sizeof(T));
    return value;
  }

 private:
  char* record_ = nullptr;
};

// A binary model: the fields the search reads often have accessors.
template <typename IO>
class ModelHandle : public RecordHandle<IO> {
 public:
  int32 first_unit_id() const {
    return this->template Read<int32>(offsetof(IO, first_unit_id));
  }
  uint16 num_unit_ids() const {
    return this->template Read<uint16>(offsetof(IO, num_unit_ids));
  }
  int32 id() const {
    return this->template Read<int32>(offsetof(IO, model_id));
  }
  uint16 basetype_id() const {
    return this->template Read<uint16>(offsetof(IO, base_type_id));
  }
};

// A binary unit: the head's fields have accessors.
template <typename IO>
class UnitHandle : public RecordHandle<IO> {
 public:
  UnitRecord head() const { return this->template Read<UnitRecord>(0); }
  // The durations and F0 values that follow the head.
  UnitProsody prosody() const {
    return this->template Read<UnitProsody>(sizeof(UnitRecord));
  }
  int32 id() const {
    return this->template Read<int32>(offsetof(UnitRecord, unit_id));
  }
  int32 model_id() const {
    return this->template Read<int32>(offsetof(UnitRecord, model_id));
  }
  int32 prev_unit_id() const {
    return this->template Read<int32>(offsetof(UnitRecord, prev_unit_id));
  }
  uint16 filename_id() const {
    return this->template Read<uint16>(offsetof(UnitRecord, filename_id));
  }
  uint16 start_pm() const {
    return this->template Read<uint16>(offsetof(UnitRecord, start_pm));
  }
  // Durations read back in seconds.
  float duration_left() const {
    return this->template Read<uint16>(20) / 1000.0f;
  }
  float duration_right() const {
    return this->template Read<uint16>(22) / 1000.0f;
  }
};

typedef ModelHandle<IOModelD> DModel;
typedef ModelHandle<IOModelDI> DIModel;
typedef UnitHandle<IOUnitD> DUnit;
template <int N>
using DIUnit = UnitHandle<IOUnitDI<N>>;

// The binary base types; their copy from a text base type also takes the
// statistics that the records hold.
class DBaseType : public FastBaseType {
 public:
  IOBaseTypeD Get() const {
    IOBaseTypeD value;
    std::memcpy(&value, record(), sizeof(value));
    return value;
  }
  void Set(const IOBaseTypeD& value) {
    std::memcpy(record(), &value, sizeof(value));
  }
  // The header, then the five statistics that the source has (a missing
  // one stays zero).
  void CopyFrom(const UnitSelectionVoice* voice,
                const BaseType& source) override;
};
typedef DBaseType DIBaseType;

// Encodings used when records are filled from a text voice. Each is false
// for a value that does not fit its field.
bool EncodeDuration(float seconds, uint16* stored);
bool EncodeF0(float hz, uint16* stored);
// Rounded to the nearest integer, halves away from zero; false outside
// -127.5 .. 126.5.
bool EncodeDICoefficient(float value, int8* stored);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_VOICE_RECORDS_H_
