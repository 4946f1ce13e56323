// The tagged binary record format of the neural model files, driven by field
// tables.
//
// A record is a one-byte field count followed by that many (one-byte field
// id, value) pairs. Scalars are little-endian; primitive arrays are zero
// padded to a 16-byte stream position and then stored element by element;
// matrices are nested matrix records (an optional matrix stored as the single
// byte 0 is absent). Each record type describes its fields once, in storage
// order, with a table of `Field` entries; ReadRecord and WriteRecord do the
// rest.
//
// Counts read from a file are taken as 64-bit values: a negative count, or
// one above the 32-bit range, fails the read, and an array's storage grows
// only as its bytes arrive, so a count larger than what the stream still
// holds fails at the end of the stream without a large allocation.
#ifndef ZOVORU_NUSK_ENGINES_NET_RECORD_FORMAT_H_
#define ZOVORU_NUSK_ENGINES_NET_RECORD_FORMAT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/micro/data/data_stream.h"

namespace nusk {

class NuskMatrix;

// A dimension of a matrix, computed from the record that owns it.
typedef int32 (*NuskMatrixShapeFn)(const void* owner);

namespace record {

// Little-endian scalar I/O.
bool ReadLe(zovoru_data::InputStream* stream, int width, uint64* value);
bool WriteLe(zovoru_data::OutputStream* stream, int width, uint64 value);

// Skips the zero padding up to the next 16-byte stream position and reads
// `bytes` bytes into a new 16-byte aligned buffer (null for 0 bytes). The
// buffer grows as the bytes arrive. Logs the failure and returns false; the
// out pointer is null then.
bool ReadAlignedArray(zovoru_data::InputStream* stream, uint64 bytes,
                      void** out);
// Writes zero bytes up to the next 16-byte position, then `bytes` bytes.
bool WriteAlignedArray(zovoru_data::OutputStream* stream, const void* data,
                       uint64 bytes);
// Releases a buffer of ReadAlignedArray (or AllocateAligned) and nulls it.
void FreeAligned(void** buffer);
// A new uninitialised 16-byte aligned buffer; null for 0 bytes or failure.
void* AllocateAligned(uint64 bytes);

enum class Kind : uint8 {
  kBool,
  kU8,
  kI16,
  kU16,
  kI32,
  kU32,
  kF32,
  kEnum32,
  kSize32,
  kArray,        // primitive array, `elem_size` bytes per element
  kMatrixArray,  // `count` matrices held in one new[] array
  kOptMatrix,    // one matrix by pointer, or none
};

enum class Default : uint8 {
  kValue,       // takes `default_bits` when absent
  kRequired,    // the id must occur
  kNullIfZero,  // absent: fine when the count is 0, else the read fails
  kNull,        // absent: no matrix
};

// One field of a record table. `rec` is always the record object itself.
struct Field {
  uint8 id;
  const char* name;
  Kind kind;
  Default dflt;
  uint64 default_bits;  // scalars: the default as stored (floats by bits)
  // Scalars: the value as stored bits (sign-extended for signed kinds).
  uint64 (*get)(const void* rec);
  void (*set)(void* rec, uint64 bits);
  // Arrays: the buffer; matrix fields: the NuskMatrix pointer.
  void* (*get_ptr)(const void* rec);
  void (*set_ptr)(void* rec, void* value);
  int elem_size;
  int64 (*count)(const void* rec);   // arrays and matrix arrays
  bool (*present)(const void* rec);  // arrays; null means always
  // Ids of the fields that must come earlier, in the order checked.
  uint8 deps[5];
  // Ids of further fields whose value the count or condition uses.
  uint8 implicit[2];
  // The error text when an absent kNullIfZero field has a count.
  const char* nonzero_message;
  NuskMatrixShapeFn rows, cols, size;
};

struct RecordDesc {
  const char* type_name;
  const Field* fields;
  int num_fields;
};

// Reads one record into `rec` (a default-constructed record of the table's
// type); false after an ERROR record.
bool ReadRecord(const RecordDesc& desc, void* rec,
                zovoru_data::InputStream* stream);
// Writes `rec`; false after an ERROR record.
bool WriteRecord(const RecordDesc& desc, const void* rec,
                 zovoru_data::OutputStream* stream);

// Releases every array and matrix of `rec` (destructor work).
void ReleaseAll(const RecordDesc& desc, void* rec);
// Gives every scalar its default (constructor work).
void SetDefaults(const RecordDesc& desc, void* rec);
// The allocation operation of one array, matrix array or optional matrix
// field, by name: releases what the field holds and allocates anew from the
// current counts ("Failed to alloc %s" on failure). Optional matrices get a
// new shaped matrix without values.
bool AllocateField(const RecordDesc& desc, void* rec, const char* name);
// Every array and matrix array in storage order; stops at the first failure.
bool AllocateAll(const RecordDesc& desc, void* rec);
// The field's element count from the current values (0 when the condition
// is false); -1 when it is negative or beyond 32 bits.
int64 FieldCount(const Field& field, const void* rec);
const Field* FindField(const RecordDesc& desc, const char* name);

}  // namespace record

// An input stream over bytes in memory (not owned).
class MemoryInputStream : public zovoru_data::InputStream {
 public:
  MemoryInputStream(const void* data, size_t size)
      : data_(static_cast<const uint8*>(data)), size_(size) {}
  bool Read(void* buffer, size_t n) override;
  uint8 Peek() override;
  bool Skip(size_t n) override;
  size_t Tell() override { return pos_; }
  size_t Remaining() override { return pos_ < size_ ? size_ - pos_ : 0; }

 private:
  const uint8* data_;
  size_t size_;
  size_t pos_ = 0;
};

// An output stream appending to a string.
class StringOutputStream : public zovoru_data::OutputStream {
 public:
  explicit StringOutputStream(std::string* out) : out_(out) {}
  bool Write(const void* data, size_t n) override {
    out_->append(static_cast<const char*>(data), n);
    return true;
  }
  size_t Tell() override { return out_->size(); }

 private:
  std::string* out_;
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_RECORD_FORMAT_H_
