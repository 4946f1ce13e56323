// Compressed arrays read from arbitrary bytes, then read element by element.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "util/coding/shrunk-array.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes pick the element count and the alignment.
  const uint32_t count = data[0] * 13u;
  const bool aligned = data[1] & 1;
  std::istringstream in(
      std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
  ShrunkArray array;
  if (!array.Read(in, "fuzz", aligned, false, count) || count == 0) return 0;
  std::unique_ptr<ShrunkArray::Reader> reader(ShrunkArray::Reader::New());
  reader->Init(array.words_, array.dk_);
  std::unique_ptr<ShrunkArray::UnalignedLittleEndianReader> unaligned(
      ShrunkArray::UnalignedLittleEndianReader::New());
  unaligned->Init(array.words_, array.dk_);
  volatile uint64_t sink = 0;
  for (uint32_t i = 0; i < count; ++i) {
    sink = sink + reader->Get(i) + unaligned->Get(i);
  }
  sink = sink + reader->Get(count - 1);
  return 0;
}
