/*
 * Copies feature ids and row texts into pooled blocks, all of which resetAll invalidates together
 * by rewinding the pools.
 */
#include "crf_tts/allocator.h"

#include <cstring>

namespace crf_tts {

void FeatureCache::appendIds(const std::vector<int>& ids) {
  int* array = id_pool_.allocate(ids.size() + 1);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!ids.empty()) std::memcpy(array, ids.data(), ids.size() * sizeof(int));
  array[ids.size()] = -1;
  push_back(array);
}

void FeatureCache::remapIds(const std::map<int, int>& old_to_new) {
  for (int* array : *this) {
    int* out = array;
    for (const int* id = array; *id != -1; ++id) {
      auto it = old_to_new.find(*id);
      // Writing never overtakes reading, so no unread id is lost: 3 5 9 with 3→0 and 9→1 becomes 0
      // 1 -1.
      if (it != old_to_new.end()) *out++ = it->second;
    }
    *out = -1;
  }
}

Allocator::Allocator()
    : feature_cache_(new FeatureCache), text_pool_(new FreeList<char>(8192)) {
  // With thread_count_ at 1, slot 0 is the only valid thread_slot.
  for (size_t i = 0; i < thread_count_; ++i) {
    path_pools_.emplace_back(new FreeList<Path>(131072));
    node_pools_.emplace_back(new FreeList<Node>(8192));
  }
}

Allocator::~Allocator() {
  node_pools_.clear();
  path_pools_.clear();
  text_pool_.reset();
  feature_cache_.reset();
}

char* Allocator::copyText(const char* text) {
  const size_t length = std::strlen(text);
  char* copy = text_pool_->allocate(length + 1);
  std::memcpy(copy, text, length + 1);
  return copy;
}

void Allocator::resetAll() {
  feature_cache_->reset();
  text_pool_->reset();
  for (size_t i = 0; i < thread_count_; ++i) resetLattice(i);
}

}  // namespace crf_tts
