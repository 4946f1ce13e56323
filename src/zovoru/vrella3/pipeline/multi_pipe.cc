#include "zovoru/vrella3/pipeline/multi_pipe.h"

#include <memory>

#include "base/logging.h"
#include "base/port/mutex.h"
#include "zovoru/vrella3/pipeline/circular_buffer.h"

namespace vrella {

// One channel of a pipe.
struct ChannelInfo {
  ChannelInfo() : buffer(MultiPipe::kChannelCapacity), closed(false) {}

  CircularBuffer<std::shared_ptr<const Object>> buffer;
  bool closed;  // set once, never cleared
  std::shared_ptr<MultiPipeOutputStream> output;
};

namespace internal {

// The state of a pipe. The pipe owns it; its streams reach it through weak
// pointers and hold it only while one of their calls runs, so a stream that
// outlives the pipe never reaches freed state.
class MultiPipeCore {
 public:
  MultiPipeCore() : turn_(0) {}
  MultiPipeCore(const MultiPipeCore&) = delete;
  MultiPipeCore& operator=(const MultiPipeCore&) = delete;

  // Creates the channels; `self` is the shared pointer that owns this core.
  void AddChannels(const std::shared_ptr<MultiPipeCore>& self, int32 count) {
    for (int32 i = 0; i < count; ++i) {
      auto channel = std::make_shared<ChannelInfo>();
      channel->output.reset(new MultiPipeOutputStream(self, i));
      channels_.mutable_items()->push_back(channel);
    }
  }

  int32 channel_count() const {
    return static_cast<int32>(channels_.items().size());
  }

  std::shared_ptr<MultiPipeOutputStream> output(int32 i) const {
    return channels_.items()[i]->output;
  }

  Res Read(std::shared_ptr<const Object>* out) {
    mutex_.Lock();
    if (channels_.items().empty()) {
      mutex_.Unlock();
      return Res::Bare(END_OF_STREAM);
    }
    ChannelInfo* channel = channels_.items()[turn_].get();
    turn_ = (turn_ + 1) % channel_count();
    // Wait for this channel only: objects of other channels wait for their
    // turn. A closed channel gets nothing more, so its turn ends at once.
    while (channel->buffer.Empty() && !channel->closed) cond_.Wait(&mutex_);
    if (channel->buffer.Empty()) {
      mutex_.Unlock();
      return Res::Bare(END_OF_STREAM);
    }
    channel->buffer.Remove(out);
    cond_.SignalAll();
    mutex_.Unlock();
    return Res();
  }

  Res Write(int32 id, const std::shared_ptr<const Object>& object) {
    CHECK(id >= 0 && id < channel_count());
    ChannelInfo* channel = channels_.items()[id].get();
    mutex_.Lock();
    while (!channel->closed && channel->buffer.Full()) cond_.Wait(&mutex_);
    if (channel->closed) {
      mutex_.Unlock();
      return Res(STREAM_BROKEN);
    }
    channel->buffer.Put(object);
    cond_.SignalAll();
    mutex_.Unlock();
    return Res();
  }

  Res CloseChannel(int32 id) {
    CHECK(id >= 0 && id < channel_count());
    mutex_.Lock();
    channels_.items()[id]->closed = true;
    cond_.SignalAll();
    mutex_.Unlock();
    return Res();
  }

  Res CloseAll() {
    mutex_.Lock();
    for (const auto& channel : channels_.items()) channel->closed = true;
    cond_.SignalAll();
    mutex_.Unlock();
    return Res();
  }

 private:
  // Built before the core is shared and never changed afterwards, so the
  // channel index checks need no lock.
  Vector<std::shared_ptr<ChannelInfo>> channels_;
  Mutex mutex_;   // guards every channel's buffer and closed flag, and turn_
  CondVar cond_;  // every wait of the pipe; every change wakes all waiters
  int32 turn_;    // the channel that the next Read takes
};

}  // namespace internal

MultiPipeInputStream::MultiPipeInputStream(
    std::weak_ptr<internal::MultiPipeCore> pipe)
    : pipe_(std::move(pipe)) {}

MultiPipeInputStream::~MultiPipeInputStream() = default;

Res MultiPipeInputStream::Read(std::shared_ptr<const Object>* out) {
  const std::shared_ptr<internal::MultiPipeCore> pipe = pipe_.lock();
  CHECK(pipe != NULL) << "The pipe of this stream was destroyed";
  return pipe->Read(out);
}

Res MultiPipeInputStream::Close() {
  const std::shared_ptr<internal::MultiPipeCore> pipe = pipe_.lock();
  if (pipe == nullptr) return Res();
  return pipe->CloseAll();
}

MultiPipeOutputStream::MultiPipeOutputStream(
    std::weak_ptr<internal::MultiPipeCore> pipe, int32 channel_id)
    : pipe_(std::move(pipe)), channel_id_(channel_id) {}

MultiPipeOutputStream::~MultiPipeOutputStream() = default;

Res MultiPipeOutputStream::Write(const std::shared_ptr<const Object>& object) {
  const std::shared_ptr<internal::MultiPipeCore> pipe = pipe_.lock();
  if (pipe == nullptr) return Res(STREAM_BROKEN);
  return pipe->Write(channel_id_, object);
}

Res MultiPipeOutputStream::Close() {
  const std::shared_ptr<internal::MultiPipeCore> pipe = pipe_.lock();
  if (pipe == nullptr) return Res();
  return pipe->CloseChannel(channel_id_);
}

MultiPipe::MultiPipe(int32 channel_count)
    : core_(std::make_shared<internal::MultiPipeCore>()) {
  CHECK(channel_count >= 0)
      << "A pipe cannot have " << channel_count << " channels";
  input_.reset(new MultiPipeInputStream(core_));
  core_->AddChannels(core_, channel_count);
  CHECK(core_->channel_count() == channel_count);
}

MultiPipe::~MultiPipe() {
  // Wake whoever still waits in the pipe; their calls hold the core until
  // they return, and the streams find it gone afterwards.
  core_->CloseAll();
}

std::shared_ptr<InputStream> MultiPipe::GetInputStream() { return input_; }

std::shared_ptr<OutputStream> MultiPipe::GetOutputStream(int32 i) {
  CHECK(i >= 0 && i < core_->channel_count());
  return core_->output(i);
}

Res MultiPipe::Read(std::shared_ptr<const Object>* out) {
  return core_->Read(out);
}

Res MultiPipe::Write(int32 id, const std::shared_ptr<const Object>& object) {
  return core_->Write(id, object);
}

Res MultiPipe::CloseChannel(int32 id) { return core_->CloseChannel(id); }

Res MultiPipe::CloseAll() { return core_->CloseAll(); }

}  // namespace vrella
