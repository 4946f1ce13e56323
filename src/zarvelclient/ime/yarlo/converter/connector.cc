/*
 * Turns a compact binary chunk into a lookup of transition costs. Create checks the header and
 * walks the row records once, refusing the chunk if a record could lead a lookup outside it; later
 * lookups do no bounds checks of their own. Rows and default costs point into the caller's bytes,
 * which must therefore outlive the Connector. GetTransitionCost tries the cache, then LookupCost,
 * which asks the row and falls back to its default cost. Since GetTransitionCost writes to the
 * cache, threads sharing a Connector need a lock.
 */
#include "zarvelclient/ime/yarlo/converter/connector.h"

#include <cstring>

#include "base/logging.h"

namespace yarlo {
namespace {

// The copy works at odd addresses too. Bytes are taken in host order, and the magic number 0xCDAB
// matches the stored AB CD on a little-endian machine.
uint16_t ReadUint16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

int CountOnes(const uint8_t* bytes, int n) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    count += SimpleSuccinctBitVectorIndex::PopCount(bytes[i]);
  }
  return count;
}

}  // namespace

Connector::Row::Row(const uint8_t* chunk_bits, int chunk_bits_size,
                    const uint8_t* compact_bits, int compact_bits_size,
                    const uint8_t* values, bool use_1byte_value)
    : chunk_bits_index_(4),
      compact_bits_index_(4),
      values_(values),
      use_1byte_value_(use_1byte_value) {
  chunk_bits_index_.Init(chunk_bits, chunk_bits_size, 0, 0);
  compact_bits_index_.Init(compact_bits, compact_bits_size, 0, 0);
}

// Two levels of bits lead to a value. For index 20 the chunk bit is 2; if chunk bits 0 and 2 are
// set, one set bit comes before it, so the compact bit is 1 * 8 + 4 = 12. The set compact bits
// before 12 then give the value's position. When either bit is clear the result is false and
// *value is left alone.
bool Connector::Row::GetValue(uint16_t index, uint16_t* value) const {
  const int chunk_bit_position = index / 8;
  if (!chunk_bits_index_.Get(chunk_bit_position)) return false;
  const int rank = chunk_bits_index_.Rank1(chunk_bit_position);
  const int compact_bit_position = rank * 8 + index % 8;
  if (!compact_bits_index_.Get(compact_bit_position)) return false;
  const int value_position = compact_bits_index_.Rank1(compact_bit_position);
  if (use_1byte_value_) {
    *value = values_[value_position];
    // The byte 255 is reserved as a marker for 30000, so the largest ordinary one-byte value is
    // 254, before scaling.
    if (*value == 255) *value = 30000;
  } else {
    *value = ReadUint16(values_ + 2 * value_position);
  }
  return true;
}

std::unique_ptr<Connector> Connector::Create(const char* data, int size,
                                             int cache_size) {
  const uint8_t* image = reinterpret_cast<const uint8_t*>(data);
  if (image == nullptr || size < 8) {
    LOG(ERROR) << "Connection data is too short: " << size << " bytes";
    return nullptr;
  }
  if (ReadUint16(image) != kConnectorMagicNumber) {
    LOG(ERROR) << "Connection data has a foreign magic number";
    return nullptr;
  }
  if (cache_size <= 0 || (cache_size & (cache_size - 1)) != 0) {
    LOG(ERROR) << "Connector cache size must be a power of two: " << cache_size;
    return nullptr;
  }
  std::unique_ptr<Connector> connector(new Connector);
  connector->resolution_ = ReadUint16(image + 2);
  const int rsize = ReadUint16(image + 4);
  const int lsize = ReadUint16(image + 6);
  if (rsize != lsize) {
    LOG(ERROR) << "The connector matrix should be square: " << rsize << " x "
               << lsize;
    return nullptr;
  }
  // The default costs are padded to an even count to keep the rows 4-byte aligned: three rows take
  // 8 + 2 * 4 = 16 bytes, the same as four.
  int64_t offset = 8 + 2 * static_cast<int64_t>(rsize + rsize % 2);
  if (offset > size) {
    LOG(ERROR) << "Connection data ends inside its default costs";
    return nullptr;
  }
  connector->default_cost_ = image + 8;
  // Resolution 1 means exact two-byte values. Other resolutions mean one-byte values to be
  // multiplied, and the largest accepted one is 35791, as 30000 * 35791 is still below 2^30.
  const bool use_1byte_value = connector->resolution_ != 1;
  // Searches add connection costs to path costs below 2^30; a scaled value
  // (at most 30000 × resolution) must stay below that too.
  if (use_1byte_value &&
      30000 * static_cast<int64_t>(connector->resolution_) >= (1 << 30)) {
    LOG(ERROR) << "Connection resolution is too large: "
               << connector->resolution_;
    return nullptr;
  }
  const int value_size = use_1byte_value ? 1 : 2;
  // One bit covers eight columns, rounded up to whole 32-bit words: 300 columns need 38 bits, so
  // two words or 8 bytes.
  const int chunk_bits_size = 4 * ((((lsize + 7) / 8) + 31) / 32);
  connector->rows_.reserve(rsize);
  for (int i = 0; i < rsize; ++i) {
    // The two size fields have to lie inside the chunk before they can be read.
    if (size - offset < 4) {
      LOG(ERROR) << "Connection row " << i << " is cut off";
      return nullptr;
    }
    const int compact_bits_size = ReadUint16(image + offset);
    const int values_size = ReadUint16(image + offset + 2);
    if (compact_bits_size % 4 != 0 || values_size % 4 != 0) {
      LOG(ERROR) << "Connection row " << i
                 << " sizes are not multiples of 4: " << compact_bits_size
                 << ", " << values_size;
      return nullptr;
    }
    const int64_t end =
        offset + 4 + chunk_bits_size + compact_bits_size + values_size;
    if (end > size) {
      LOG(ERROR) << "Connection row " << i << " runs past the chunk";
      return nullptr;
    }
    const uint8_t* chunk_bits = image + offset + 4;
    const uint8_t* compact_bits = chunk_bits + chunk_bits_size;
    const uint8_t* values = compact_bits + compact_bits_size;
    // One compact byte per set chunk bit, one value per set compact bit of
    // those bytes.
    const int used_compact_bytes = CountOnes(chunk_bits, chunk_bits_size);
    // The order matters: the first test keeps the second count inside the compact bits. Together
    // they bound the ranks GetValue can reach, so it can read values without checks.
    if (used_compact_bytes > compact_bits_size ||
        CountOnes(compact_bits, used_compact_bytes) * value_size >
            values_size) {
      LOG(ERROR) << "Connection row " << i << " names more values than it "
                 << "stores";
      return nullptr;
    }
    connector->rows_.emplace_back(new Row(chunk_bits, chunk_bits_size,
                                          compact_bits, compact_bits_size,
                                          values, use_1byte_value));
    offset = end;
  }
  connector->cache_size_ = cache_size;
  // With a power of two, masking replaces a division: 1024 slots give the mask 1023.
  connector->hash_mask_ = static_cast<uint32_t>(cache_size - 1);
  connector->cache_key_.reset(new uint32_t[cache_size]);
  connector->cache_value_.reset(new int[cache_size]());
  connector->ClearCache();
  return connector;
}

Connector::~Connector() = default;

// Sets the keys to 0xFFFFFFFF, the key of the pair (65535, 65535). A matrix has at most 65535
// rows, so its ids end at 65534 and no real pair matches an empty slot.
void Connector::ClearCache() {
  std::memset(cache_key_.get(), 0xFF, sizeof(uint32_t) * cache_size_);
}

// Both ids must be below size(); nothing here checks them. A stored value is scaled by the
// resolution, while the default cost is returned as it stands.
int Connector::LookupCost(uint16_t rid, uint16_t lid) const {
  uint16_t value;
  if (rows_[rid]->GetValue(lid, &value)) {
    return static_cast<int>(value * resolution_);
  }
  return ReadUint16(default_cost_ + 2 * rid);
}

int Connector::GetTransitionCost(uint16_t rid, uint16_t lid) {
  const uint32_t key = (static_cast<uint32_t>(rid) << 16) | lid;
  const uint32_t slot = (3u * rid + lid) & hash_mask_;
  // Different pairs can share a slot, so the full key is compared. A miss overwrites the slot's
  // earlier pair.
  if (cache_key_[slot] == key) return cache_value_[slot];
  const int cost = LookupCost(rid, lid);
  cache_key_[slot] = key;
  cache_value_[slot] = cost;
  return cost;
}

}  // namespace yarlo
