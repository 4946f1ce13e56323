// A ring of 256 owned items addressed by absolute, ever-growing index: the
// item with index i lives in slot i mod 256. The vocoder keeps its pushed
// frames here until no period needs them any more.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_CIRCULAR_BUFFER_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_CIRCULAR_BUFFER_H_

#include <array>
#include <memory>

#include "base/integral_types.h"
#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

template <typename T>
class CircularBuffer {
 public:
  static constexpr int kSize = 256;

  CircularBuffer() = default;
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  // Takes the item; false (the item is deleted, overflow logged) when 256
  // items are held.
  bool Push(std::unique_ptr<T> item) {
    if (start_index_ == -1) start_index_ = 0;
    if (end_index_ + 1 - start_index_ < kSize) {
      ++end_index_;
      ENSURE(Set(end_index_, std::move(item)));
      return true;
    }
    KELVO_LOG(LogError,
              "Push data overflow. start_index = %d, end_index = %d, buffer "
              "size = %d",
              start_index_, end_index_, kSize);
    return false;
  }

  // Replaces the item at a held index (deleting the old one).
  bool Set(int index, std::unique_ptr<T> item) {
    ENSURE_GE(index, start_index_);
    ENSURE_LE(index, end_index_);
    slots_[Slot(index)] = std::move(item);
    return true;
  }

  // The held item with that index, or null (logged).
  T* Get(int index) const {
    if (index >= start_index_ && index <= end_index_ && start_index_ >= 0 &&
        end_index_ - index <= kSize - 1) {
      return slots_[Slot(index)].get();
    }
    KELVO_LOG(LogError,
              "Attempt to get item %d that does not exist in the buffer",
              index);
    return nullptr;
  }

  bool IsFull() const { return end_index_ + 1 - start_index_ == kSize; }
  bool IsEmpty() const { return start_index_ < 0 || end_index_ < start_index_; }

  // Deletes every item older than `index`, which becomes the oldest.
  bool DeleteUntilItem(int index) {
    for (int i = start_index_; i < index; ++i) {
      ENSURE(Set(i, nullptr));
    }
    start_index_ = index;
    return true;
  }

  // Deletes every item; both indexes become -1.
  void Clear() {
    start_index_ = -1;
    end_index_ = -1;
    for (auto& slot : slots_) slot.reset();
  }

  int32 start_index() const { return start_index_; }
  int32 end_index() const { return end_index_; }

 private:
  static int Slot(int index) { return ((index % kSize) + kSize) % kSize; }

  int32 start_index_ = -1;
  int32 end_index_ = -1;
  std::array<std::unique_ptr<T>, kSize> slots_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_CIRCULAR_BUFFER_H_
