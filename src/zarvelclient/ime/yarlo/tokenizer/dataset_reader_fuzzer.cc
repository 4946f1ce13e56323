// Reads arbitrary bytes as a data-set image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zarvelclient/ime/yarlo/tokenizer/dataset_reader.h"

// The copy into 32-bit words puts the bytes on the 4-byte boundary that the reader insists on. The
// extra word keeps the buffer non-empty, so data() can be used for empty input too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::vector<uint32_t> words(size / 4 + 1);
  if (size > 0) std::memcpy(words.data(), data, size);
  yarlo::tokenizer::AllocatedDataSet allocated;
  yarlo::tokenizer::DataSet data_set;
  yarlo::tokenizer::ReadDataSet(
      StringPiece(reinterpret_cast<const char*>(words.data()),
                  static_cast<int>(size)),
      &allocated, &data_set);
  return 0;
}
