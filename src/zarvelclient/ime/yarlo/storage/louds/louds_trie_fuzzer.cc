// Opens arbitrary bytes as a LOUDS trie and a bit-vector-based array and,
// when they are accepted, walks them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zarvelclient/ime/yarlo/storage/louds/bit_vector_based_array.h"
#include "zarvelclient/ime/yarlo/storage/louds/louds_trie.h"

// Copies the input into one aligned buffer and offers it to two separate readers, so a single
// input can exercise both formats. Keys restored from the trie are fed back into the lookup and
// the cursor walk, and array elements are read at their last byte. Inputs above 1 MiB are skipped
// and each reader handles at most 256 entries, which bounds the time per run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // uint32_t storage gives the image 4-byte alignment, and the extra word keeps the buffer
  // non-empty when size is 0.
  std::vector<uint32_t> words(size / 4 + 1);
  if (size > 0) std::memcpy(words.data(), data, size);
  const uint8_t* image = reinterpret_cast<const uint8_t*>(words.data());

  yarlo::LoudsTrie trie;
  if (trie.Open(image, static_cast<int>(size), 4, 4, 4, 4, 4)) {
    char buffer[yarlo::kMaxLoudsKeyLength + 1];
    const int keys = trie.num_keys() < 256 ? trie.num_keys() : 256;
    for (int k = 0; k < keys; ++k) {
      const StringPiece key =
          trie.RestoreKey(trie.GetTerminalNodeFromKeyId(k), buffer);
      const std::string copy = key.as_string();
      trie.LookUpKeyId(copy);
      yarlo::LoudsTrie::Cursor cursor;
      trie.Walk(copy, &cursor);
    }
  }

  yarlo::BitVectorBasedArray array;
  if (array.Open(image, static_cast<int>(size))) {
    int count = 0;
    while (count < 256 && array.CheckElements(count + 1)) ++count;
    for (int i = 0; i < count; ++i) {
      int length = 0;
      const uint8_t* element = array.Get(i, &length);
      if (length > 0) {
        // The volatile read cannot be optimized away, so an element range that leaves the buffer
        // is really touched.
        volatile uint8_t last = element[length - 1];
        (void)last;
      }
    }
  }
  return 0;
}
