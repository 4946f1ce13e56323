/*
 * Moves weight matrices between their stored record and memory. A static field table drives the
 * generic record functions that read, write, allocate and release the stored form. The in-memory
 * matrix reads through a temporary stored record and takes over its buffer, and lends its own
 * buffer to such a record when writing. Its dimensions are not kept here but asked from the owning
 * record through callbacks, so a shape must be bound before values can be allocated.
 */
#include "zovoru/nusk/engines/net/network_config_types.h"

#include <cstring>

#include "strings/stringprintf.h"
#include "zovoru/nusk/engines/net/record_fields.h"

namespace nusk {

using record::ArrayField;
using record::Default;
using record::F;
using record::Field;
using record::Kind;
using record::ScalarField;

const record::RecordDesc& SerializedNuskMatrix::Desc() {
  typedef SerializedNuskMatrix R;
  // Entries stand in the order they are written: the count, id 253, has to come before id 2, whose
  // length depends on it.
  static const Field kFields[] = {
      ScalarField(1, "version", Kind::kU16, Default::kValue, 0,
                  NUSK_INT(R, version)),
      ScalarField(253, "values_size", Kind::kSize32, Default::kRequired, 0,
                  NUSK_INT(R, values_size)),
      ArrayField(
          2, "values", 1, Default::kRequired,
          [](const void* p) -> int64 {
            return static_cast<const R*>(p)->values_size;
          },
          nullptr, {253}, {}, nullptr, NUSK_PTR(R, values)),
      ScalarField(3, "storage_type", Kind::kEnum32, Default::kRequired, 0,
                  NUSK_INT(R, storage_type)),
      ScalarField(4, "range_min", Kind::kF32, Default::kValue, F(0.0),
                  NUSK_F32(R, range_min)),
      ScalarField(5, "range_max", Kind::kF32, Default::kValue, F(0.0),
                  NUSK_F32(R, range_max)),
      ScalarField(6, "layout", Kind::kEnum32, Default::kValue, 0,
                  NUSK_INT(R, layout)),
  };
  static const record::RecordDesc kDesc = {"SerializedNuskMatrix", kFields, 7};
  return kDesc;
}

SerializedNuskMatrix::SerializedNuskMatrix() : values_size(0) {
  record::SetDefaults(Desc(), this);
}

SerializedNuskMatrix::~SerializedNuskMatrix() {
  record::ReleaseAll(Desc(), this);
}

bool SerializedNuskMatrix::Read(zovoru_data::InputStream* stream) {
  return record::ReadRecord(Desc(), this, stream);
}

bool SerializedNuskMatrix::Write(zovoru_data::OutputStream* stream) const {
  return record::WriteRecord(Desc(), this, stream);
}

bool SerializedNuskMatrix::AllocateValues() {
  return record::AllocateField(Desc(), this, "values");
}

NuskMatrix::NuskMatrix(StorageType storage_type)
    : storage_type_(storage_type) {}

NuskMatrix::~NuskMatrix() { FreeValues(); }

// Shape of a matrix not yet bound to an owner: size 0, so Allocate leaves it without values.
int32 NuskMatrix::ZeroShape(const void*) { return 0; }

int32 NuskMatrix::ElementSize(StorageType storage_type) {
  switch (storage_type) {
    case TYPE_FLOAT:
      return 4;
    case TYPE_UINT8:
      return 1;
    default:
      LOG(FATAL) << "Unknown storage type " << static_cast<int>(storage_type);
      return 0;
  }
}

void NuskMatrix::SetShape(const void* owner, NuskMatrixShapeFn rows_fn,
                          NuskMatrixShapeFn cols_fn,
                          NuskMatrixShapeFn size_fn) {
  // Keeps the pointer, not the numbers: the owner must stay alive and in place, and changing its
  // dimensions changes size() without resizing values_.
  owner_ = owner;
  rows_fn_ = rows_fn;
  cols_fn_ = cols_fn;
  size_fn_ = size_fn;
}

int64 NuskMatrix::byte_size() const {
  const int32 n = size();
  if (n < 0) return -1;
  // Widened before multiplying, since 2^30 floats already take 2^32 bytes.
  return static_cast<int64>(n) * ElementSize(storage_type_);
}

void NuskMatrix::FreeValues() {
  void* p = values_;
  record::FreeAligned(&p);
  values_ = nullptr;
}

void NuskMatrix::set_storage_type(StorageType storage_type) {
  // The old buffer was sized for the old type; call Allocate afterwards to have values again.
  FreeValues();
  storage_type_ = storage_type;
}

void NuskMatrix::Allocate() {
  FreeValues();
  const int64 bytes = byte_size();
  if (bytes <= 0) return;
  values_ = static_cast<uint8*>(record::AllocateAligned(bytes));
  CHECK_NOTNULL(values_);
  memset(values_, 0, static_cast<size_t>(bytes));
}

// Does not zero the buffer as Allocate does, so the caller must write every element.
void* NuskMatrix::NewValues(StorageType storage_type) const {
  const int32 n = size();
  if (n <= 0) return nullptr;
  void* values = record::AllocateAligned(static_cast<uint64>(n) *
                                         ElementSize(storage_type));
  CHECK_NOTNULL(values);
  return values;
}

bool NuskMatrix::Read(const void* owner, NuskMatrixShapeFn rows_fn,
                      NuskMatrixShapeFn cols_fn, NuskMatrixShapeFn size_fn,
                      zovoru_data::InputStream* stream) {
  CHECK(nullptr == values_);
  SetShape(owner, rows_fn, cols_fn, size_fn);
  SerializedNuskMatrix serialized;
  if (!serialized.Read(stream)) return false;
  if (serialized.version != 0) return false;
  // Has to precede byte_size(), whose ElementSize() ends the process on an unknown type.
  if (!IsValidStorageType(serialized.storage_type)) {
    LOG(ERROR) << StringPrintf("Invalid storage type %d of a matrix",
                               static_cast<int>(serialized.storage_type));
    return false;
  }
  storage_type_ = serialized.storage_type;
  const int64 bytes = byte_size();
  // The length must match exactly: 3 by 2 floats need a values_size of 24.
  if (bytes < 0 || static_cast<int64>(serialized.values_size) != bytes) {
    return false;
  }
  values_ = serialized.values;
  // The buffer now belongs to this matrix; clearing the record keeps its destructor from releasing
  // it.
  serialized.values = nullptr;
  serialized.values_size = 0;
  range_min_ = serialized.range_min;
  range_max_ = serialized.range_max;
  layout_ = serialized.layout;
  return true;
}

bool NuskMatrix::Write(zovoru_data::OutputStream* stream) const {
  const int64 bytes = byte_size();
  // The upper bound is the most that the 32-bit values_size can hold.
  if (bytes < 0 || bytes > 0xFFFFFFFFLL || (bytes > 0 && values_ == nullptr)) {
    LOG(ERROR) << "Trying to write an array with some size, but the pointer "
                  "to the array is null";
    return false;
  }
  SerializedNuskMatrix serialized;
  serialized.version = 0;
  serialized.storage_type = storage_type_;
  serialized.values_size = static_cast<uint32>(bytes);
  serialized.values = values_;
  serialized.range_min = range_min_;
  serialized.range_max = range_max_;
  serialized.layout = layout_;
  const bool ok = serialized.Write(stream);
  // Takes back the lent buffer, whether or not the write worked, before the record's destructor
  // can release it.
  serialized.values = nullptr;
  serialized.values_size = 0;
  return ok;
}

void NuskMatrix::ConvertToFloat(const Converter& converter) {
  CHECK(StorageType::TYPE_UINT8 == storage_type_);
  CHECK_NOTNULL(values_);
  float* values = static_cast<float*>(NewValues(TYPE_FLOAT));
  CHECK_NOTNULL(values);
  // The converter reads the 8-bit values through *this, so the old buffer and type must stay until
  // it returns.
  converter(*this, values);
  FreeValues();
  values_ = reinterpret_cast<uint8*>(values);
  storage_type_ = TYPE_FLOAT;
}

void NuskMatrix::ConvertToUint8(const NuskMatrixQuantizer& quantizer) {
  CHECK(StorageType::TYPE_FLOAT == storage_type_);
  CHECK_NOTNULL(values_);
  uint8* values = static_cast<uint8*>(NewValues(TYPE_UINT8));
  CHECK_NOTNULL(values);
  // The range goes straight into this matrix. An empty matrix does not get this far, as the check
  // on values_ aborts on null.
  quantizer(*this, values, &range_min_, &range_max_);
  FreeValues();
  values_ = values;
  storage_type_ = TYPE_UINT8;
}

}  // namespace nusk
