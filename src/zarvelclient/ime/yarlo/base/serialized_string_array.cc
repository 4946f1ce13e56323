#include "zarvelclient/ime/yarlo/base/serialized_string_array.h"

#include "zarvelclient/ime/yarlo/base/file_stream.h"
#include "zarvelclient/ime/yarlo/base/system_util.h"

namespace yarlo {
namespace {

const uint32 kEmptyArray[1] = {0};

StringPiece EmptyArray() {
  return StringPiece(reinterpret_cast<const char*>(kEmptyArray), 4);
}

uint32 Word(StringPiece data, uint64 offset) {
  uint32 v;
  std::memcpy(&v, data.data() + offset, 4);
  return v;
}

}  // namespace

SerializedStringArray::SerializedStringArray() {
  CHECK(SystemUtil::IsLittleEndian()) << "Little endian is assumed";
  Clear();
}

bool SerializedStringArray::Init(StringPiece data_aligned_at_4byte_boundary) {
  if (VerifyData(data_aligned_at_4byte_boundary)) {
    data_ = data_aligned_at_4byte_boundary;
    return true;
  }
  Clear();
  return false;
}

void SerializedStringArray::Assign(StringPiece data_aligned_at_4byte_boundary) {
  CHECK(VerifyData(data_aligned_at_4byte_boundary));
  data_ = data_aligned_at_4byte_boundary;
}

void SerializedStringArray::Clear() { data_ = EmptyArray(); }

bool SerializedStringArray::VerifyData(StringPiece data) {
  if (data.size() < 4) {
    LOG(ERROR) << "Array size is missing";
    return false;
  }
  const uint64 size = static_cast<uint64>(data.size());
  const uint32 n = Word(data, 0);
  const uint64 required = 4 + 8 * static_cast<uint64>(n);
  if (size < required) {
    LOG(ERROR) << "Lack of data.  At least " << required
               << " bytes are required";
    return false;
  }
  uint64 prev_end = required;
  for (uint32 i = 0; i < n; ++i) {
    const uint32 offset = Word(data, 4 + 8 * static_cast<uint64>(i));
    const uint32 len = Word(data, 8 + 8 * static_cast<uint64>(i));
    if (offset < prev_end) {
      LOG(ERROR) << "Invalid offset for string " << i << ": len = " << len
                 << ", offset = " << offset;
      return false;
    }
    if (len >= size || static_cast<uint64>(offset) + len + 1 > size) {
      LOG(ERROR) << "Invalid length for string " << i << ": len = " << len
                 << ", offset = " << offset << ", " << size;
      return false;
    }
    if (data[offset + len] != '\0') {
      LOG(ERROR) << "string[" << i << "] is not null-terminated";
      return false;
    }
    prev_end = static_cast<uint64>(offset) + len + 1;
  }
  return true;
}

StringPiece SerializedStringArray::BuildImage(
    const std::vector<StringPiece>& strs, std::unique_ptr<uint32[]>* buffer) {
  const uint64 header = 4 + 8 * static_cast<uint64>(strs.size());
  uint64 total = header;
  for (const StringPiece& s : strs) total += s.size() + 1;
  CHECK(total < 0x80000000ull);
  const size_t words = static_cast<size_t>((total + 3) / 4);
  // Zeroed, so that the bytes after the image are not left to chance.
  buffer->reset(new uint32[words]());
  char* out = reinterpret_cast<char*>(buffer->get());
  const uint32 n = static_cast<uint32>(strs.size());
  std::memcpy(out, &n, 4);
  uint32 offset = static_cast<uint32>(header);
  for (uint32 i = 0; i < n; ++i) {
    const uint32 len = static_cast<uint32>(strs[i].size());
    std::memcpy(out + 4 + 8 * i, &offset, 4);
    std::memcpy(out + 8 + 8 * i, &len, 4);
    if (len > 0) std::memcpy(out + offset, strs[i].data(), len);
    out[offset + len] = '\0';
    offset += len + 1;
  }
  return StringPiece(out, static_cast<int>(total));
}

void SerializedStringArray::WriteImageToFile(
    const std::vector<StringPiece>& strs, const std::string& filepath) {
  std::unique_ptr<uint32[]> buffer;
  const StringPiece data = BuildImage(strs, &buffer);
  OutputFileStream ofs(filepath.c_str(),
                       std::ios_base::out | std::ios_base::binary);
  CHECK(ofs.write(data.data(), data.size()));
  ofs.close();
}

}  // namespace yarlo
