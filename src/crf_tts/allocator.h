// Block pools of the CRF tagger: per-sentence records (feature-id arrays,
// row texts, lattice nodes and paths, n-best records) are taken from large
// blocks and released all at once by rewinding, never one by one.
#ifndef CRF_TTS_ALLOCATOR_H_
#define CRF_TTS_ALLOCATOR_H_

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "crf_tts/lattice.h"

namespace crf_tts {

// The length rule of a pool's elements (kept for the pool's signature; no
// operation consults it).
template <class T>
struct Length {
  size_t operator()(const T*) const { return 1; }
};

// Hands out runs of elements from blocks of `block_size` elements. A block
// is default-constructed once, when obtained, and reused after every reset;
// takers set every field they read. A request for the block size or more
// elements is served from a block of its own, freed at the next reset.
template <class T, class LengthFunc = Length<T>>
class FreeList {
 public:
  explicit FreeList(size_t block_size) : block_size_(block_size) {}
  FreeList(const FreeList&) = delete;
  FreeList& operator=(const FreeList&) = delete;
  virtual ~FreeList() {
    for (T* block : blocks_) delete[] block;
    for (T* block : oversize_) delete[] block;
  }

  T* allocate(size_t n = 1) {
    if (n >= block_size_) {
      // No block can hold this run (and its end marker): give it its own.
      oversize_.push_back(new T[n]);
      return oversize_.back();
    }
    if (pos_ + n >= block_size_) {
      ++block_index_;
      pos_ = 0;
    }
    if (block_index_ == blocks_.size()) blocks_.push_back(new T[block_size_]);
    T* result = blocks_[block_index_] + pos_;
    pos_ += n;
    return result;
  }

  void reset() {
    pos_ = 0;
    block_index_ = 0;
    for (T* block : oversize_) delete[] block;
    oversize_.clear();
  }

  size_t block_count() const { return blocks_.size(); }
  size_t block_size() const { return block_size_; }

 private:
  std::vector<T*> blocks_;
  size_t pos_ = 0;
  size_t block_index_ = 0;
  size_t block_size_;
  std::vector<T*> oversize_;
};

// The feature-id arrays of a tagger's sentences: each entry points to ids
// (all 0 or greater) ended by -1, valid until reset.
class FeatureCache : public std::vector<int*> {
 public:
  FeatureCache() : id_pool_(131072) {}
  virtual ~FeatureCache() = default;

  // Appends a copy of the ids, ended by -1.
  void appendIds(const std::vector<int>& ids);
  // Rewrites every array in place to the ids that have a new id in the map,
  // in their order, ended by -1.
  void remapIds(const std::map<int, int>& old_to_new);
  void reset() {
    clear();
    id_pool_.reset();
  }

 private:
  FreeList<int> id_pool_;
};

// The pools of one tagger.
class Allocator {
 public:
  Allocator();
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;
  virtual ~Allocator();

  Node* allocateNode(size_t thread_slot) {
    return node_pools_[thread_slot]->allocate();
  }
  Path* allocatePath(size_t thread_slot) {
    return path_pools_[thread_slot]->allocate();
  }
  // A copy of the NUL-terminated text, valid until resetAll.
  char* copyText(const char* text);
  FeatureCache* featureCache() { return feature_cache_.get(); }
  void resetLattice(size_t thread_slot) {
    path_pools_[thread_slot]->reset();
    node_pools_[thread_slot]->reset();
  }
  void resetAll();

 private:
  size_t thread_count_ = 1;
  std::unique_ptr<FeatureCache> feature_cache_;
  std::unique_ptr<FreeList<char>> text_pool_;
  std::vector<std::unique_ptr<FreeList<Path>>> path_pools_;
  std::vector<std::unique_ptr<FreeList<Node>>> node_pools_;
};

}  // namespace crf_tts

#endif  // CRF_TTS_ALLOCATOR_H_
