// Weight matrices of the neural model files: the stored matrix record and
// the in-memory matrix, whose dimensions come from the record that owns it.
#ifndef ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_TYPES_H_
#define ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_TYPES_H_

#include <functional>

#include "base/integral_types.h"
#include "base/logging.h"
#include "zovoru/micro/data/data_struct.h"
#include "zovoru/nusk/engines/net/network_quantization_config.pb.h"
#include "zovoru/nusk/engines/net/record_format.h"

namespace nusk {

// How a matrix is stored on the wire.
class SerializedNuskMatrix : public zovoru_data::DataStruct {
 public:
  SerializedNuskMatrix();
  SerializedNuskMatrix(const SerializedNuskMatrix&) = delete;
  SerializedNuskMatrix& operator=(const SerializedNuskMatrix&) = delete;
  ~SerializedNuskMatrix() override;

  bool Read(zovoru_data::InputStream* stream) override;
  bool Write(zovoru_data::OutputStream* stream) const override;
  bool AllocateValues();
  bool AllocateAll() { return AllocateValues(); }
  static const record::RecordDesc& Desc();

  uint16 version;
  uint32 values_size;  // bytes, not elements
  uint8* values = nullptr;
  StorageType storage_type;
  float range_min;
  float range_max;
  int32 layout;  // 1: by rows; anything else: by columns
};

class NuskMatrix {
 public:
  // Turns the matrix's 8-bit values into floats written to the buffer.
  typedef std::function<void(const NuskMatrix&, float*)> Converter;
  // Turns the matrix's floats into 8-bit values and reports their range.
  typedef std::function<void(const NuskMatrix&, uint8*, float*, float*)>
      NuskMatrixQuantizer;

  explicit NuskMatrix(StorageType storage_type = TYPE_FLOAT);
  NuskMatrix(const NuskMatrix&) = delete;
  NuskMatrix& operator=(const NuskMatrix&) = delete;
  ~NuskMatrix();

  static int32 ZeroShape(const void* owner);
  // 4 for floats, 1 for 8-bit values; any other type is fatal.
  static int32 ElementSize(StorageType storage_type);
  static bool IsValidStorageType(int64 value) {
    return value == TYPE_FLOAT || value == TYPE_UINT8;
  }

  void SetShape(const void* owner, NuskMatrixShapeFn rows_fn,
                NuskMatrixShapeFn cols_fn, NuskMatrixShapeFn size_fn);
  int32 size() const { return size_fn_(owner_); }
  int32 rows() const { return rows_fn_(owner_); }
  int32 cols() const { return cols_fn_(owner_); }
  // The byte length of the values for the current shape and type; -1 when
  // the shape is invalid.
  int64 byte_size() const;

  // A fresh zero-filled buffer for the current shape and type.
  void Allocate();
  // A new buffer of the element count in the given type (caller owns it);
  // null when empty.
  void* NewValues(StorageType storage_type) const;

  // Binds the shape and reads one matrix record; false when the record is
  // malformed or does not fit the shape.
  bool Read(const void* owner, NuskMatrixShapeFn rows_fn,
            NuskMatrixShapeFn cols_fn, NuskMatrixShapeFn size_fn,
            zovoru_data::InputStream* stream);
  bool Write(zovoru_data::OutputStream* stream) const;

  float* float_values() const {
    CHECK(StorageType::TYPE_FLOAT == storage_type_);
    return reinterpret_cast<float*>(values_);
  }
  uint8* uint8_values() const {
    CHECK(StorageType::TYPE_UINT8 == storage_type_);
    return values_;
  }

  void ConvertToFloat(const Converter& converter);
  void ConvertToUint8(const NuskMatrixQuantizer& quantizer);

  float range_min() const { return range_min_; }
  float range_max() const { return range_max_; }
  void set_range(float range_min, float range_max) {
    range_min_ = range_min;
    range_max_ = range_max;
  }
  int32 layout() const { return layout_; }
  void set_layout(int32 layout) { layout_ = layout; }
  StorageType storage_type() const { return storage_type_; }
  // Changes the element type; the values are released.
  void set_storage_type(StorageType storage_type);
  bool has_values() const { return values_ != nullptr; }

 private:
  void FreeValues();

  float range_min_ = 0;
  float range_max_ = 0;
  int32 layout_ = 0;
  StorageType storage_type_;
  uint8* values_ = nullptr;
  const void* owner_ = nullptr;
  NuskMatrixShapeFn rows_fn_ = &ZeroShape;
  NuskMatrixShapeFn cols_fn_ = &ZeroShape;
  NuskMatrixShapeFn size_fn_ = &ZeroShape;
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_TYPES_H_
