/*
 * Discards one input to its end and then forwards the other, with `second_exhausted_` as the only
 * record of progress between calls.
 */
#include "zovoru/vrella3/pipeline/delay_stream.h"

#include "zovoru/vrella3/core/registry.h"

namespace vrella {

DelayStream::DelayStream() : second_exhausted_(false) {}

DelayStream::~DelayStream() {
  second_.reset();
  first_.reset();
}

Res DelayStream::Read(std::shared_ptr<const Object>* out) {
  if (first_ == nullptr || second_ == nullptr) {
    return Res(INITIALIZATION_ERROR,
               "Exactly two streams must be connected to DelayStream");
  }
  while (!second_exhausted_) {
    std::shared_ptr<const Object> dropped;
    const Res res = second_->Read(&dropped);
    if (res.code() == END_OF_STREAM) {
      // Set only at the end of the stream, so a Read that fails earlier re-enters the loop next
      // time.
      second_exhausted_ = true;
    } else if (res.code() < 0) {
      return res;
    }
  }
  return first_->Read(out);
}

// Slots are filled by null tests, so a null `input` leaves its slot open for the next call.
Res DelayStream::Connect(const std::shared_ptr<InputStream>& input) {
  if (first_ == nullptr) {
    first_ = input;
  } else if (second_ == nullptr) {
    second_ = input;
  } else {
    return Res(STREAM_NOT_CONNECTABLE,
               "Can't connect more than 2 streams to DelayStream");
  }
  return Res();
}

REGISTER_CLASS(DelayStream);

}  // namespace vrella
