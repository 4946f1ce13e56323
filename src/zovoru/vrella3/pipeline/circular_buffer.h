// A fixed-capacity ring of values, oldest first.
//
// The ring has no lock of its own; its users lock around it. Put on a full
// ring and Remove on an empty one are callers' errors caught by assertions,
// so callers test Full() or Empty() first.
//
//   CircularBuffer<int> ring(3);
//   ring.Put(1); ring.Put(2);
//   ring.At(0);        // 1, the oldest
//   ring.Remove(&v);   // v == 1
#ifndef ZOVORU_VRELLA3_PIPELINE_CIRCULAR_BUFFER_H_
#define ZOVORU_VRELLA3_PIPELINE_CIRCULAR_BUFFER_H_

#include <cassert>
#include <memory>
#include <utility>

#include "base/integral_types.h"
#include "base/logging.h"

namespace vrella {

template <typename T>
class CircularBuffer {
 public:
  // Allocates `capacity` slots, all holding empty values.
  explicit CircularBuffer(int32 capacity)
      : capacity_(capacity), slots_(new T[capacity > 0 ? capacity : 0]) {
    CHECK(capacity > 0) << "A circular buffer needs at least one slot";
  }
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  int32 capacity() const { return capacity_; }

  // An empty ring is never full: the read index is never -1.
  bool Full() const { return write_ == read_; }
  bool Empty() const { return write_ == -1; }

  // Number of values held.
  int32 Available() const {
    if (Empty()) return 0;
    const int32 diff = write_ - read_;
    return diff > 0 ? diff : diff + capacity_;
  }

  // Appends at the newest end.
  void Put(const T& value) {
    assert(!Full());
    if (Empty()) {
      write_ = 0;
      read_ = 0;
    }
    slots_[write_] = value;
    if (++write_ == capacity_) write_ = 0;
  }

  // Takes the oldest value, handing it to `destination` when one is given.
  // The slot is reset to an empty value, so a removed value is not kept
  // alive by the ring.
  void Remove(T* destination) {
    assert(!Empty());
    if (destination != nullptr) *destination = std::move(slots_[read_]);
    slots_[read_] = T();
    if (++read_ == capacity_) read_ = 0;
    if (read_ == write_) write_ = -1;
  }

  // The value at `pos` counted from the oldest (0).
  T& At(int32 pos) {
    CHECK(pos >= 0 && pos < Available());
    return slots_[(read_ + pos) % capacity_];
  }
  const T& At(int32 pos) const {
    CHECK(pos >= 0 && pos < Available());
    return slots_[(read_ + pos) % capacity_];
  }

 private:
  const int32 capacity_;
  std::unique_ptr<T[]> slots_;
  int32 write_ = -1;  // slot of the next Put; -1 when empty
  int32 read_ = 0;    // slot of the oldest value
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_CIRCULAR_BUFFER_H_
