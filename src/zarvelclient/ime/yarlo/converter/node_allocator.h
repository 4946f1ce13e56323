// Hands out lattice nodes from blocks of 1024 and takes them all back at
// once.
#ifndef ZARVELCLIENT_IME_YARLO_CONVERTER_NODE_ALLOCATOR_H_
#define ZARVELCLIENT_IME_YARLO_CONVERTER_NODE_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zarvelclient/ime/yarlo/converter/node.h"

namespace yarlo {

// Serves nodes by moving a block and slot index through pool_. Free rewinds both and deletes the
// blocks after the first, so no node may be used after it.
class NodeAllocator {
 public:
  static constexpr size_t kBlockSize = 1024;

  NodeAllocator() = default;
  ~NodeAllocator() = default;

  Node* NewNode();
  void Free();

  uint32_t node_count() const { return node_count_; }
  void set_node_count(uint32_t count) { node_count_ = count; }
  uint32_t node_limit() const { return node_limit_; }
  size_t block_count() const { return pool_.size(); }

 private:
  // Growing the vector moves only the block pointers, so nodes already handed out keep their
  // addresses.
  std::vector<std::unique_ptr<Node[]>> pool_;
  size_t slot_index_ = 0;
  size_t block_index_ = 0;
  uint32_t node_limit_ = 8192;
  uint32_t node_count_ = 0;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_CONVERTER_NODE_ALLOCATOR_H_
