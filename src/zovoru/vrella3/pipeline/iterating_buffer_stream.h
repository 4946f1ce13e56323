// Replays the whole sequence of one upstream a fixed number of times.
//
//   auto stream = std::make_shared<IteratingBufferStream>(3);
//   stream->Connect(upstream);   // upstream a, b
//   // reads: a, b, a, b, a, b, then END_OF_STREAM
//
// The upstream is read once, completely, on the first Read; its objects are
// kept (shared, not copied) and handed out again on every pass. Neither
// class is registered by name.
#ifndef ZOVORU_VRELLA3_PIPELINE_ITERATING_BUFFER_STREAM_H_
#define ZOVORU_VRELLA3_PIPELINE_ITERATING_BUFFER_STREAM_H_

#include <memory>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace vrella {

class IteratingBufferStream : public InputStream {
 public:
  // Reads the whole upstream into memory on its first Read, then hands the
  // buffered objects out; Rewind starts them over.
  class RepeatingBufferStream : public InputStream {
   public:
    RepeatingBufferStream();
    ~RepeatingBufferStream() override;

    // While buffering, an upstream failure is returned as it is and the next
    // Read resumes buffering; nothing buffered is lost. Afterwards
    // END_OF_STREAM once the buffered objects are handed out.
    Res Read(std::shared_ptr<const Object>* out) override;
    // Stores the upstream, replacing an earlier one; success.
    Res Connect(const std::shared_ptr<InputStream>& input) override;
    // Back to the first buffered object.
    void Rewind();

   private:
    std::shared_ptr<InputStream> upstream_;
    std::vector<std::shared_ptr<const Object>> buffer_;
    size_t position_;
    bool buffered_;
  };

  explicit IteratingBufferStream(int32 passes);
  ~IteratingBufferStream() override;

  // The objects of the current pass; END_OF_STREAM once the passes are used
  // up (an empty upstream uses them all up in one Read). STREAM_BROKEN and
  // an ERROR record before Connect.
  Res Read(std::shared_ptr<const Object>* out) override;
  // Makes a new, empty repeating buffer over a tee sibling of the upstream
  // (ConnectStreams) and returns that connection's status. The passes left
  // are not reset.
  Res Connect(const std::shared_ptr<InputStream>& input) override;

 private:
  int32 remaining_passes_;
  std::shared_ptr<RepeatingBufferStream> buffer_;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_ITERATING_BUFFER_STREAM_H_
