// A pipe with n writing ends and one reading end.
//
// Each channel has its own output stream and buffers up to
// MultiPipe::kChannelCapacity objects; a writer blocks while its channel is
// full. The reader takes the channels in strict turn, one object per Read
// (channel 0, 1, ..., n-1, 0, ...), and blocks on the channel whose turn it
// is until that channel has an object. A sequence dealt out to the writers
// in turn therefore comes out of the reader in its original order.
//
//   MultiPipe pipe(2);
//   // writer threads: pipe.GetOutputStream(i)->Write(...), then Close()
//   // reader thread: pipe.GetInputStream()->Read(&object) until
//   //                END_OF_STREAM
//
// A Read whose turn channel is closed and empty returns END_OF_STREAM at
// once, whatever the other channels hold (a dealt sequence has ended there);
// END_OF_STREAM does not end the pipe: the next Read takes the next channel.
//
// The streams may outlive the pipe. Destroying the pipe closes every channel
// (waking blocked readers and writers) and detaches the streams: afterwards
// the input stream's Read is a fatal check and its Close does nothing, an
// output stream's Write returns STREAM_BROKEN and its Close does nothing.
//
// Neither stream kind is registered by name; code that needs a pipe makes
// one directly.
#ifndef ZOVORU_VRELLA3_PIPELINE_MULTI_PIPE_H_
#define ZOVORU_VRELLA3_PIPELINE_MULTI_PIPE_H_

#include <memory>

#include "base/integral_types.h"
#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace vrella {

namespace internal {
class MultiPipeCore;
}  // namespace internal

// The reading end of a pipe.
class MultiPipeInputStream : public InputStream {
 public:
  ~MultiPipeInputStream() override;

  // The pipe's Read. Fatal once the pipe is destroyed.
  Res Read(std::shared_ptr<const Object>* out) override;
  // Closes every channel; success (also once the pipe is destroyed).
  Res Close() override;

 private:
  friend class MultiPipe;
  explicit MultiPipeInputStream(std::weak_ptr<internal::MultiPipeCore> pipe);

  const std::weak_ptr<internal::MultiPipeCore> pipe_;
};

// The writing end of one channel.
class MultiPipeOutputStream : public OutputStream {
 public:
  ~MultiPipeOutputStream() override;

  // The pipe's Write on this channel; STREAM_BROKEN once the pipe is
  // destroyed.
  Res Write(const std::shared_ptr<const Object>& object) override;
  // Closes this channel; success (also once the pipe is destroyed).
  Res Close() override;

 private:
  friend class internal::MultiPipeCore;
  MultiPipeOutputStream(std::weak_ptr<internal::MultiPipeCore> pipe,
                        int32 channel_id);

  const std::weak_ptr<internal::MultiPipeCore> pipe_;
  const int32 channel_id_;
};

class MultiPipe {
 public:
  static constexpr int32 kChannelCapacity = 256;

  // Creates the reading end and `channel_count` open, empty channels with
  // their writing ends.
  explicit MultiPipe(int32 channel_count);
  MultiPipe(const MultiPipe&) = delete;
  MultiPipe& operator=(const MultiPipe&) = delete;
  // Closes every channel and detaches the streams (see above).
  ~MultiPipe();

  std::shared_ptr<InputStream> GetInputStream();
  // Channel i's writing end; fatal when i is not a channel.
  std::shared_ptr<OutputStream> GetOutputStream(int32 i);

  // The next object in turn. END_OF_STREAM (without an error record) when
  // the pipe has no channels, or when the turn channel is closed and empty.
  Res Read(std::shared_ptr<const Object>* out);
  // Appends to channel `id`, waiting while it is full. STREAM_BROKEN (with
  // an empty error record, nothing stored) when the channel is closed before
  // or during the wait. Fatal when id is not a channel.
  Res Write(int32 id, const std::shared_ptr<const Object>& object);
  // Marks one channel / every channel closed and wakes every waiter;
  // success. A closed channel still delivers what it holds.
  Res CloseChannel(int32 id);
  Res CloseAll();

 private:
  std::shared_ptr<internal::MultiPipeCore> core_;
  std::shared_ptr<MultiPipeInputStream> input_;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_MULTI_PIPE_H_
