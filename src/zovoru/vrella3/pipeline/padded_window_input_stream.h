// Turns a stream of objects into a stream of windows.
//
// For a context size N every source object, in order, is delivered as the
// middle (position N) of an ObjectVector of 2N+1 elements holding the N
// objects before it and the N after it. Missing neighbours repeat the edge
// object: with N = 1 and a source a, b, c the windows are [a, a, b],
// [a, b, c], [b, c, c], then END_OF_STREAM.
//
// A source error is returned as it is and leaves the window untouched, so a
// later Read goes on where the failed one stopped. The stream is not
// registered by name; its source is fixed at construction.
#ifndef ZOVORU_VRELLA3_PIPELINE_PADDED_WINDOW_INPUT_STREAM_H_
#define ZOVORU_VRELLA3_PIPELINE_PADDED_WINDOW_INPUT_STREAM_H_

#include <memory>

#include "base/integral_types.h"
#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/circular_buffer.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace vrella {

class PaddedWindowInputStream : public InputStream {
 public:
  typedef Vector<std::shared_ptr<const Object>> ObjectVector;

  // `context` (N) must not be negative.
  PaddedWindowInputStream(std::shared_ptr<InputStream> source, int32 context);
  // Closes the source; a negative status is only logged ("Close error: ").
  ~PaddedWindowInputStream() override;

  // The next window, a new ObjectVector of 2N+1 elements.
  Res Read(std::shared_ptr<const Object>* out) override;
  // Closes the source and returns its status.
  Res Close() override;

 private:
  std::shared_ptr<InputStream> source_;
  // Source objects in the window that have not yet been the middle of a
  // delivered window.
  int32 pending_;
  const int32 context_;
  CircularBuffer<std::shared_ptr<const Object>> window_;
  // The oldest element of the last delivered window is still in the window;
  // it is dropped by the next Read, and only once.
  bool drop_oldest_;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_PADDED_WINDOW_INPUT_STREAM_H_
