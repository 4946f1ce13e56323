// The connection-cost matrix: the cost of a word with right id `rid`
// followed by a word with left id `lid`, read in place from the connection
// chunk through a direct-mapped cache.
#ifndef ZARVELCLIENT_IME_YARLO_CONVERTER_CONNECTOR_H_
#define ZARVELCLIENT_IME_YARLO_CONVERTER_CONNECTOR_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "zarvelclient/ime/yarlo/storage/louds/simple_succinct_bit_vector_index.h"

namespace yarlo {

class Connector {
 public:
  static constexpr uint16_t kConnectorMagicNumber = 0xCDAB;

  class Row {
   public:
    Row(const uint8_t* chunk_bits, int chunk_bits_size,
        const uint8_t* compact_bits, int compact_bits_size,
        const uint8_t* values, bool use_1byte_value);
    bool GetValue(uint16_t index, uint16_t* value) const;

   private:
    SimpleSuccinctBitVectorIndex chunk_bits_index_;
    SimpleSuccinctBitVectorIndex compact_bits_index_;
    const uint8_t* values_;
    bool use_1byte_value_;
  };

  // Builds the matrix over the `size` bytes at `data`. Returns null, after
  // an error record, when the magic is foreign, the matrix is not square,
  // a row record does not fit the chunk or stores fewer values than its
  // bits name, or `cache_size` is not a positive power of two.
  static std::unique_ptr<Connector> Create(const char* data, int size,
                                           int cache_size);
  ~Connector();

  int GetTransitionCost(uint16_t rid, uint16_t lid);
  int LookupCost(uint16_t rid, uint16_t lid) const;
  int GetResolution() const { return static_cast<int>(resolution_); }
  int size() const { return static_cast<int>(rows_.size()); }
  void ClearCache();

 private:
  Connector() = default;

  std::vector<std::unique_ptr<Row>> rows_;
  const uint8_t* default_cost_ = nullptr;
  uint32_t resolution_ = 0;
  int cache_size_ = 0;
  uint32_t hash_mask_ = 0;
  std::unique_ptr<uint32_t[]> cache_key_;
  std::unique_ptr<int[]> cache_value_;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_CONVERTER_CONNECTOR_H_
