/*
 * Supplies neutral defaults for the stream interfaces, so that a stage overrides just what it
 * needs, and implements a pass-through, a blocking queue and a collecting sink. A pass-through
 * reads its upstream in the caller's thread, while the queue lets other threads push objects that
 * readers wait for. The queue and the sink each guard their content with their own mutex. Connect
 * has to precede the first Read of a pass-through, and Add has to precede Close on a queue.
 */
#include "zovoru/vrella3/pipeline/stream.h"

#include <utility>

#include "base/logging.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/tee.h"

namespace vrella {

InputStream::InputStream() : resource_manager_(nullptr) {}

// Siblings share ownership of this stream through the tee's TeeInfo, and the last one resets tee_
// as it goes. A sibling still registered here would later reach into a destroyed source.
InputStream::~InputStream() {
  CHECK(tee_ == NULL || tee_->SiblingCount() == 0);
}

Res InputStream::Init(const Params& /*params*/) { return Res(); }

Res InputStream::Read(std::shared_ptr<const Object>* /*out*/) {
  return Res::Bare(END_OF_STREAM);
}

Res InputStream::Close() { return Res(); }

Res InputStream::Finish() { return Res(); }

Res InputStream::Cancel() {
  if (tee_ != nullptr) return tee_->Cancel();
  return Res();
}

Res InputStream::Connect(const std::shared_ptr<InputStream>& /*input*/) {
  return Res(STREAM_NOT_CONNECTABLE);
}

Res InputStream::CheckInputs() const { return Res(); }

Res OneInputOnly(const std::string& name) {
  return Res(STREAM_NOT_CONNECTABLE,
             "Stream '" + name + "' takes one input and is already connected");
}

Res NoInputConnected(const std::string& name) {
  return Res(INITIALIZATION_ERROR,
             "Stream '" + name + "' has no input connected");
}

std::string InputStream::name() const { return name_; }

OutputStream::OutputStream() : resource_manager_(nullptr) {}

OutputStream::~OutputStream() = default;

Res OutputStream::Init(const Params& /*params*/) { return Res(); }

Res OutputStream::Write(const std::shared_ptr<const Object>& /*object*/) {
  return Res();
}

Res OutputStream::Close() { return Res(); }

CopyStream::CopyStream() = default;

CopyStream::~CopyStream() = default;

Res CopyStream::Read(std::shared_ptr<const Object>* out) {
  if (input_ == nullptr) {
    LOG(ERROR) << "CopyStream '" << name_ << "' not connected";
    return Res(INITIALIZATION_ERROR);
  }
  return input_->Read(out);
}

Res CopyStream::Connect(const std::shared_ptr<InputStream>& input) {
  if (input_ != nullptr) return OneInputOnly(name());
  input_ = input;
  return Res();
}

Res CopyStream::CheckInputs() const {
  return input_ == nullptr ? NoInputConnected(name()) : Res();
}

REGISTER_CLASS(CopyStream);

DataQueueStream::DataQueueStream() : end_of_stream_(false), canceled_(false) {}

DataQueueStream::~DataQueueStream() = default;

void DataQueueStream::Add(const std::shared_ptr<const Object>& object) {
  mutex_.Lock();
  // Checked under the mutex, so that a Close on another thread cannot fall between the check and
  // the push. Adding after Cancel is accepted, but Read no longer hands the object out.
  CHECK(!end_of_stream_) << "Cannot add data after end of stream declared.";
  queue_.push_back(object);
  cond_.Signal();
  mutex_.Unlock();
}

Res DataQueueStream::Read(std::shared_ptr<const Object>* out) {
  mutex_.Lock();
  while (queue_.empty() && !end_of_stream_ && !canceled_) cond_.Wait(&mutex_);
  Res result;
  // The order of the tests sets the priority: cancellation withholds queued objects, while a
  // declared end lets them drain first. With two objects queued at Close, two reads succeed and
  // the third returns END_OF_STREAM.
  if (canceled_) {
    result = Res::Bare(STREAM_CANCELED);
  } else if (!queue_.empty()) {
    *out = std::move(queue_.front());
    queue_.pop_front();
  } else {
    result = Res::Bare(END_OF_STREAM);
  }
  // Every return passes the wake-up on, so that all readers waiting when the
  // end is declared return in turn.
  cond_.Signal();
  mutex_.Unlock();
  return result;
}

Res DataQueueStream::Close() {
  mutex_.Lock();
  end_of_stream_ = true;
  // Waking one reader is enough, because each Read signals the next before it returns.
  cond_.Signal();
  mutex_.Unlock();
  return Res();
}

Res DataQueueStream::Cancel() {
  mutex_.Lock();
  canceled_ = true;
  cond_.SignalAll();
  mutex_.Unlock();
  // The queue's mutex is already released, so the tee's mutex is not taken while holding it.
  return InputStream::Cancel();
}

REGISTER_CLASS(DataQueueStream);

VectorOutputStream::VectorOutputStream()
    : objects_(std::make_shared<ObjectVector>()) {}

VectorOutputStream::~VectorOutputStream() = default;

Res VectorOutputStream::Write(const std::shared_ptr<const Object>& object) {
  mutex_.Lock();
  objects_->mutable_items()->push_back(object);
  mutex_.Unlock();
  return Res();
}

// Copies the pointers under the lock, not the objects, so later writes do not show in the result.
std::vector<std::shared_ptr<const Object>> VectorOutputStream::Snapshot()
    const {
  mutex_.Lock();
  std::vector<std::shared_ptr<const Object>> copy = objects_->items();
  mutex_.Unlock();
  return copy;
}

REGISTER_CLASS(VectorOutputStream);

}  // namespace vrella
