#include "zarvelclient/ime/yarlo/converter/node_allocator.h"

#include "base/logging.h"

namespace yarlo {

Node* NodeAllocator::NewNode() {
  // The last slot of a block is never handed out: a block yields 1023
  // nodes.
  if (slot_index_ + 1 >= kBlockSize) {
    ++block_index_;
    slot_index_ = 0;
  }
  if (block_index_ == pool_.size()) {
    pool_.emplace_back(new Node[kBlockSize]);
  }
  Node* node = &pool_[block_index_][slot_index_++];
  CHECK(node);
  node->Init();
  ++node_count_;
  return node;
}

void NodeAllocator::Free() {
  if (pool_.size() >= 2) pool_.resize(1);
  slot_index_ = 0;
  block_index_ = 0;
}

}  // namespace yarlo
