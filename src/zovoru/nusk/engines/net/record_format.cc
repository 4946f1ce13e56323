/*
 * Reads, writes, allocates and frees records by walking their field tables, reaching the members
 * through the callbacks stored there. ReadRecord passes each pair to ReadValue and then lets
 * Finish settle the fields that did not occur; WriteRecord passes each field to WriteValue in
 * table order. Array sizes come from the record's own scalars through FieldCount, so those scalars
 * must hold their values before an array is read, written or allocated. The record owns its
 * buffers and matrices, and ReleaseField frees them and nulls the pointer.
 */
#include "zovoru/nusk/engines/net/record_format.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "base/logging.h"
#include "strings/stringprintf.h"
#include "zovoru/micro/data/data_struct_util.h"
#include "zovoru/nusk/engines/net/network_config_types.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "Array payloads are stored as the little-endian host holds them."
#endif

namespace nusk {
namespace record {
namespace {

// Arrays up to this size are read straight into their buffer; larger ones
// grow chunk by chunk, so that memory follows the bytes actually present.
const uint64 kDirectReadBytes = 1 << 20;

// Stored bytes of a scalar. The 0 for array and matrix kinds is what IsScalar tests, so a new
// scalar kind must be added here or it will be handled as a buffer.
int Width(Kind kind) {
  switch (kind) {
    case Kind::kBool:
    case Kind::kU8:
      return 1;
    case Kind::kI16:
    case Kind::kU16:
      return 2;
    case Kind::kI32:
    case Kind::kU32:
    case Kind::kF32:
    case Kind::kEnum32:
    case Kind::kSize32:
      return 4;
    default:
      return 0;
  }
}

bool IsScalar(Kind kind) { return Width(kind) != 0; }

// Bits as read, sign-extended for the signed kinds.
uint64 Extend(Kind kind, uint64 bits) {
  switch (kind) {
    case Kind::kI16:
      // Narrowing to 16 bits first lets the sign spread: the stored 0xFFFF becomes -1 in all 64
      // bits, where it would otherwise reach the setter as 65535.
      return static_cast<uint64>(
          static_cast<int64>(static_cast<int16>(static_cast<uint16>(bits))));
    case Kind::kI32:
    case Kind::kEnum32:
      return static_cast<uint64>(
          static_cast<int64>(static_cast<int32>(static_cast<uint32>(bits))));
    case Kind::kBool:
      // Any nonzero byte counts as true, so a stored 2 is read as 1.
      return bits != 0 ? 1 : 0;
    default:
      return bits;
  }
}

// Ids are independent of table positions, hence the search. -1 means the table has no such id.
int FindIndex(const RecordDesc& desc, uint8 id) {
  for (int i = 0; i < desc.num_fields; ++i) {
    if (desc.fields[i].id == id) return i;
  }
  return -1;
}

bool ListsId(const uint8* ids, int n, uint8 id) {
  for (int i = 0; i < n; ++i) {
    if (ids[i] == id) return true;
  }
  return false;
}

void DeleteMatrixArray(void* p) { delete[] static_cast<NuskMatrix*>(p); }

// Does nothing when the pointer is already null. It must not be called for scalars built by
// ScalarField, whose get_ptr is null.
void ReleaseField(const Field& f, void* rec) {
  void* p = f.get_ptr(rec);
  if (p == nullptr) return;
  switch (f.kind) {
    case Kind::kArray:
      FreeAligned(&p);
      break;
    case Kind::kMatrixArray:
      // Matrix arrays come from new[] and an optional matrix from plain new, so the two kinds need
      // different deletes.
      DeleteMatrixArray(p);
      break;
    case Kind::kOptMatrix:
      delete static_cast<NuskMatrix*>(p);
      break;
    default:
      return;
  }
  // FreeAligned saw only the local copy of the pointer. Clearing the member as well keeps a second
  // release from freeing the same memory again.
  f.set_ptr(rec, nullptr);
}

bool ReadValue(const Field& f, void* rec, zovoru_data::InputStream* stream) {
  if (IsScalar(f.kind)) {
    uint64 bits;
    if (!ReadLe(stream, Width(f.kind), &bits)) return false;
    f.set(rec, Extend(f.kind, bits));
    return true;
  }
  switch (f.kind) {
    case Kind::kArray: {
      // The count is computed from the record as filled so far, which is why ReadRecord checks the
      // dependencies first.
      const int64 count = FieldCount(f, rec);
      if (count < 0) {
        LOG(ERROR) << StringPrintf("Invalid element count for %s", f.name);
        return false;
      }
      // A field that occurs twice replaces its earlier value instead of leaking it, and a count of
      // 0 leaves the pointer null.
      ReleaseField(f, rec);
      // An empty array takes no bytes at all, not even padding. WriteValue leaves the padding out
      // in the same case, and the two must agree.
      if (count == 0) return true;
      void* buffer = nullptr;
      // The product is formed in 64 bits. FieldCount keeps the count within 32 bits, so
      // multiplying by an int element size cannot overflow.
      if (!ReadAlignedArray(stream, static_cast<uint64>(count) * f.elem_size,
                            &buffer)) {
        return false;
      }
      f.set_ptr(rec, buffer);
      return true;
    }
    case Kind::kMatrixArray: {
      const int64 count = FieldCount(f, rec);
      // The matrices are all constructed before any of their bytes are read, so the count is held
      // to 32767 here.
      if (count < 0 || count > std::numeric_limits<int16>::max()) {
        LOG(ERROR) << StringPrintf("Invalid element count for %s", f.name);
        return false;
      }
      ReleaseField(f, rec);
      if (count == 0) return true;
      NuskMatrix* matrices = new NuskMatrix[count];
      // Handing the array to the record before reading it means a failure halfway leaves nothing
      // unowned; ReleaseAll can still free it.
      f.set_ptr(rec, matrices);
      for (int64 i = 0; i < count; ++i) {
        if (!matrices[i].Read(rec, f.rows, f.cols, f.size, stream)) {
          return false;
        }
      }
      return true;
    }
    case Kind::kOptMatrix: {
      ReleaseField(f, rec);
      // A 0 byte marks an absent matrix and is consumed here. Any other byte belongs to the matrix
      // record and stays in the stream for its Read.
      if (stream->Peek() == 0) {
        uint8 zero;
        return stream->Read(&zero, 1);
      }
      NuskMatrix* matrix = new NuskMatrix(TYPE_FLOAT);
      f.set_ptr(rec, matrix);
      return matrix->Read(rec, f.rows, f.cols, f.size, stream);
    }
    default:
      return false;
  }
}

bool WriteValue(const Field& f, const void* rec,
                zovoru_data::OutputStream* stream) {
  if (IsScalar(f.kind)) {
    uint64 bits = f.get(rec);
    // Normalises the value so that the file holds only 0 or 1 for a bool.
    if (f.kind == Kind::kBool) bits = bits != 0 ? 1 : 0;
    return WriteLe(stream, Width(f.kind), bits);
  }
  // An optional matrix has no count function, so a fixed 1 takes it past the count check and the
  // pointer decides below.
  const int64 count = f.kind == Kind::kOptMatrix ? 1 : FieldCount(f, rec);
  if (count < 0) {
    LOG(ERROR) << StringPrintf("Invalid element count for %s", f.name);
    return false;
  }
  const void* p = f.get_ptr(rec);
  switch (f.kind) {
    case Kind::kArray:
      if (count == 0) return true;
      if (p == nullptr) {
        LOG(ERROR) << "Trying to write an array with some size, but the "
                      "pointer to the array is null";
        return false;
      }
      return WriteAlignedArray(stream, p,
                               static_cast<uint64>(count) * f.elem_size);
    case Kind::kMatrixArray: {
      if (count == 0) return true;
      if (p == nullptr) {
        LOG(ERROR) << "Trying to write an array with some size, but the "
                      "pointer to the array is null";
        return false;
      }
      const NuskMatrix* matrices = static_cast<const NuskMatrix*>(p);
      for (int64 i = 0; i < count; ++i) {
        if (!matrices[i].Write(stream)) return false;
      }
      return true;
    }
    case Kind::kOptMatrix:
      if (p == nullptr) return WriteLe(stream, 1, 0);
      return static_cast<const NuskMatrix*>(p)->Write(stream);
    default:
      return false;
  }
}

// What an absent field becomes after the last pair; false fails the read.
bool Finish(const Field& f, void* rec) {
  // Runs in table order after the last pair, so an absent array sees the defaults already given to
  // absent scalars listed before it.
  if (f.dflt == Default::kRequired) {
    LOG(ERROR) << StringPrintf("%s has not been set yet.", f.name);
    return false;
  }
  if (IsScalar(f.kind)) {
    f.set(rec, f.default_bits);
    return true;
  }
  if (f.dflt == Default::kNullIfZero) {
    const int64 count = FieldCount(f, rec);
    // An invalid count of -1 fails here as well as a positive one.
    if (count != 0) {
      LOG(ERROR) << (f.nonzero_message != nullptr
                         ? f.nonzero_message
                         : StringPrintf("%s has not been set yet.", f.name));
      return false;
    }
  }
  ReleaseField(f, rec);
  return true;
}

}  // namespace

bool ReadLe(zovoru_data::InputStream* stream, int width, uint64* value) {
  uint8 bytes[8];
  if (!stream->Read(bytes, width)) return false;
  uint64 v = 0;
  // Builds the value from the highest byte down: the bytes 0x34, 0x12 give 0x12, then 0x1234. The
  // width may be at most 8.
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | bytes[i];
  *value = v;
  return true;
}

bool WriteLe(zovoru_data::OutputStream* stream, int width, uint64 value) {
  uint8 bytes[8];
  // Bits above the width are dropped, so a sign-extended -1 written with width 2 becomes FF FF and
  // Extend restores it on reading.
  for (int i = 0; i < width; ++i)
    bytes[i] = static_cast<uint8>(value >> (8 * i));
  return stream->Write(bytes, width);
}

void* AllocateAligned(uint64 bytes) {
  // The upper bound also ensures that the cast to size_t below loses nothing where size_t has 32
  // bits.
  if (bytes == 0 || bytes > std::numeric_limits<size_t>::max() / 2) {
    return nullptr;
  }
  return zovoru_data::AlignedMalloc(static_cast<size_t>(bytes), 16, 0);
}

// The 16 and 0 repeat the arguments of AllocateAligned; change them together.
void FreeAligned(void** buffer) { zovoru_data::AlignedFree(buffer, 16, 0); }

bool ReadAlignedArray(zovoru_data::InputStream* stream, uint64 bytes,
                      void** out) {
  *out = nullptr;
  // At position 20 the remainder is 4 and 12 bytes are skipped, to 32. At position 32 the inner
  // result is 16, which the outer modulo turns into 0.
  const size_t pad = (16 - stream->Tell() % 16) % 16;
  if (!stream->Skip(pad)) {
    LOG(ERROR) << StringPrintf("Failed to skip %zu bytes", pad);
    return false;
  }
  if (bytes == 0) return true;
  if (bytes <= kDirectReadBytes) {
    void* buffer = AllocateAligned(bytes);
    if (buffer == nullptr) {
      LOG(ERROR) << "Failed to allocate memory for primitive array";
      return false;
    }
    if (!stream->Read(buffer, static_cast<size_t>(bytes))) {
      LOG(ERROR) << "Failed to read in primitive array.";
      FreeAligned(&buffer);
      return false;
    }
    *out = buffer;
    return true;
  }
  // A large count: take the bytes chunk by chunk, so that a count beyond
  // the end of the stream fails before it costs more than what is there.
  std::vector<char> staged;
  uint64 got = 0;
  while (got < bytes) {
    // With 2.5 MiB to read, the chunks are 1 MiB, 1 MiB and 0.5 MiB.
    const uint64 n = std::min<uint64>(kDirectReadBytes, bytes - got);
    staged.resize(static_cast<size_t>(got + n));
    if (!stream->Read(staged.data() + got, static_cast<size_t>(n))) {
      LOG(ERROR) << "Failed to read in primitive array.";
      return false;
    }
    got += n;
  }
  // The aligned buffer is allocated only once all the bytes have arrived. Until this function
  // returns, the payload is held twice.
  void* buffer = AllocateAligned(bytes);
  if (buffer == nullptr) {
    LOG(ERROR) << "Failed to allocate memory for primitive array";
    return false;
  }
  memcpy(buffer, staged.data(), static_cast<size_t>(bytes));
  *out = buffer;
  return true;
}

bool WriteAlignedArray(zovoru_data::OutputStream* stream, const void* data,
                       uint64 bytes) {
  const char zero = 0;
  // Alignment follows the stream's own position, so a reader must see the record at the same
  // offset modulo 16 as the writer did.
  while (stream->Tell() % 16 != 0) {
    if (!stream->Write(&zero, 1)) {
      LOG(ERROR) << "Unknown error while writing array alignment";
      return false;
    }
  }
  if (!stream->Write(data, static_cast<size_t>(bytes))) {
    LOG(ERROR) << "Failed to write array payload";
    return false;
  }
  return true;
}

int64 FieldCount(const Field& field, const void* rec) {
  // The condition is tested before the count, so a field that is switched off has 0 elements even
  // if its count would be invalid.
  if (field.present != nullptr && !field.present(rec)) return 0;
  if (field.count == nullptr) return 0;
  const int64 count = field.count(rec);
  if (count < 0 || count > std::numeric_limits<int32>::max()) return -1;
  return count;
}

const Field* FindField(const RecordDesc& desc, const char* name) {
  for (int i = 0; i < desc.num_fields; ++i) {
    if (strcmp(desc.fields[i].name, name) == 0) return &desc.fields[i];
  }
  return nullptr;
}

bool ReadRecord(const RecordDesc& desc, void* rec,
                zovoru_data::InputStream* stream) {
  uint8 field_count;
  if (!stream->Read(&field_count, 1)) {
    LOG(ERROR) << StringPrintf("Failed to read field_count for %s",
                               desc.type_name);
    return false;
  }
  // Indexed by table position, not by field id.
  std::vector<bool> seen(desc.num_fields, false);
  // Counts pairs rather than distinct fields: a file may leave fields out or repeat one.
  for (int k = 0; k < field_count; ++k) {
    uint8 id;
    if (!stream->Read(&id, 1)) {
      LOG(ERROR) << StringPrintf("Failed to read field_id for %s",
                                 desc.type_name);
      return false;
    }
    const int index = FindIndex(desc, id);
    // Values carry no length, so an unknown field could not be skipped and the read has to stop.
    if (index < 0) {
      LOG(ERROR) << StringPrintf("Unknown field id %d in %s\n", id,
                                 desc.type_name);
      return false;
    }
    const Field& f = desc.fields[index];
    for (uint8 dep : f.deps) {
      if (dep == 0) break;
      // Each dependency id must exist in the same table, because the result is used as an index
      // directly.
      const int dep_index = FindIndex(desc, dep);
      if (!seen[dep_index]) {
        LOG(ERROR) << StringPrintf(
            "%s has not been set yet, but is a dependency for %s.",
            desc.fields[dep_index].name, f.name);
        return false;
      }
    }
    if (seen[index] && IsScalar(f.kind)) {
      // A size or condition that changes after the arrays it governs were
      // read would leave them out of step with it.
      for (int j = 0; j < desc.num_fields; ++j) {
        // Suppose a count of 4 is read, then its array, then the count again as 8: a later write
        // would take 8 elements from a buffer of 4. Before such an array has been read, a scalar
        // may recur and the last value holds.
        const Field& g = desc.fields[j];
        if (seen[j] && !IsScalar(g.kind) &&
            (ListsId(g.deps, 5, f.id) || ListsId(g.implicit, 2, f.id))) {
          LOG(ERROR) << StringPrintf("%s occurs again after %s", f.name,
                                     g.name);
          return false;
        }
      }
    }
    if (!ReadValue(f, rec, stream)) {
      LOG(ERROR) << StringPrintf("Failed to read %s", f.name);
      return false;
    }
    seen[index] = true;
  }
  for (int i = 0; i < desc.num_fields; ++i) {
    if (!seen[i] && !Finish(desc.fields[i], rec)) return false;
  }
  return true;
}

bool WriteRecord(const RecordDesc& desc, const void* rec,
                 zovoru_data::OutputStream* stream) {
  // Every field of the table is written, even one at its default. The count is a single byte, so a
  // table can have at most 255 fields, and it must list dependencies before the fields that need
  // them or the result cannot be read back.
  if (!WriteLe(stream, 1, static_cast<uint64>(desc.num_fields))) {
    LOG(ERROR) << StringPrintf("Failed to write field_count for %s",
                               desc.type_name);
    return false;
  }
  for (int i = 0; i < desc.num_fields; ++i) {
    const Field& f = desc.fields[i];
    if (!WriteLe(stream, 1, f.id)) {
      LOG(ERROR) << StringPrintf("Failed to write field id for %s", f.name);
      return false;
    }
    if (!WriteValue(f, rec, stream)) {
      LOG(ERROR) << StringPrintf("Failed to write %s", f.name);
      return false;
    }
  }
  return true;
}

// Can be called repeatedly, since each released pointer is nulled.
void ReleaseAll(const RecordDesc& desc, void* rec) {
  for (int i = 0; i < desc.num_fields; ++i) {
    if (!IsScalar(desc.fields[i].kind)) ReleaseField(desc.fields[i], rec);
  }
}

// Required scalars get their default_bits too. Pointers are left alone, so they must already be
// null before anything reads into or allocates for the record.
void SetDefaults(const RecordDesc& desc, void* rec) {
  for (int i = 0; i < desc.num_fields; ++i) {
    const Field& f = desc.fields[i];
    if (IsScalar(f.kind)) f.set(rec, f.default_bits);
  }
}

bool AllocateField(const RecordDesc& desc, void* rec, const char* name) {
  const Field* f = FindField(desc, name);
  // An unknown name is a mistake in the calling code, not bad data, so it aborts. The name must
  // belong to an array or matrix field.
  CHECK(f != nullptr) << name;
  // The old contents go first, so the field is null after a failed allocation.
  ReleaseField(*f, rec);
  if (f->kind == Kind::kOptMatrix) {
    NuskMatrix* matrix = new NuskMatrix(TYPE_FLOAT);
    matrix->SetShape(rec, f->rows, f->cols, f->size);
    f->set_ptr(rec, matrix);
    return true;
  }
  const int64 count = FieldCount(*f, rec);
  // Applies the same limit to matrix arrays as ReadValue, which would refuse a longer one.
  if (count < 0 || (f->kind == Kind::kMatrixArray &&
                    count > std::numeric_limits<int16>::max())) {
    LOG(ERROR) << StringPrintf("Failed to alloc %s", f->name);
    return false;
  }
  if (count == 0) return true;
  if (f->kind == Kind::kMatrixArray) {
    NuskMatrix* matrices = new NuskMatrix[count];
    for (int64 i = 0; i < count; ++i) {
      matrices[i].SetShape(rec, f->rows, f->cols, f->size);
    }
    f->set_ptr(rec, matrices);
    return true;
  }
  void* buffer = AllocateAligned(static_cast<uint64>(count) * f->elem_size);
  if (buffer == nullptr) {
    LOG(ERROR) << StringPrintf("Failed to alloc %s", f->name);
    return false;
  }
  f->set_ptr(rec, buffer);
  return true;
}

// Sizes must be set beforehand. After a failure, the arrays already allocated stay with the record
// until it releases them. Optional matrices are skipped, as no count says whether they are wanted.
bool AllocateAll(const RecordDesc& desc, void* rec) {
  for (int i = 0; i < desc.num_fields; ++i) {
    const Field& f = desc.fields[i];
    if (f.kind != Kind::kArray && f.kind != Kind::kMatrixArray) continue;
    if (!AllocateField(desc, rec, f.name)) return false;
  }
  return true;
}

}  // namespace record

bool MemoryInputStream::Read(void* buffer, size_t n) {
  // Comparing with the bytes left avoids the overflow that pos_ + n could have. pos_ never passes
  // size_, so the subtraction cannot wrap. A failed read moves to the end, so later reads of one
  // or more bytes fail too.
  if (n > size_ - pos_) {
    pos_ = size_;
    return false;
  }
  if (n != 0) memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return true;
}

// At the end this gives 255 rather than 0, so an exhausted stream is not mistaken for an absent
// optional matrix.
uint8 MemoryInputStream::Peek() { return pos_ < size_ ? data_[pos_] : 255; }

bool MemoryInputStream::Skip(size_t n) {
  // Unlike Read, a failed skip leaves the position where it was.
  if (n > size_ - pos_) return false;
  pos_ += n;
  return true;
}

}  // namespace nusk
