#include "zovoru/vrella3/pipeline/tee.h"

#include <iterator>
#include <list>
#include <new>
#include <utility>

#include "base/logging.h"

namespace vrella {

Res ConnectStreams(const std::shared_ptr<InputStream>& source,
                   const std::shared_ptr<InputStream>& target) {
  const std::shared_ptr<InputStream> sibling = InputStream::Tee(source);
  return target->Connect(sibling);
}

std::shared_ptr<InputStream> InputStream::Tee(
    const std::shared_ptr<InputStream>& source) {
  const bool first = source->tee_ == nullptr;
  if (first) source->tee_.reset(new ::vrella::Tee(source, 0));
  try {
    return source->tee_->Split();
  } catch (const std::bad_alloc&) {
    // The tee of a first split that failed has no sibling to release it:
    // it goes, or it would hold the source (which holds it) for ever.
    if (first) source->tee_.reset();
    throw;
  }
}

TeeInfo::TeeInfo(std::shared_ptr<InputStream> input, size_t max_buffer_size)
    : reading_(false),
      input_(std::move(input)),
      max_buffer_size_(max_buffer_size),
      read_called_(false),
      canceled_(false) {
  CHECK_NOTNULL(input_.get());
}

TeeInfo::~TeeInfo() = default;

Tee::Tee(std::shared_ptr<InputStream> input, size_t max_buffer_size) {
  CHECK_NOTNULL(input.get());
  info_ = std::make_shared<TeeInfo>(std::move(input), max_buffer_size);
}

Tee::~Tee() = default;

std::shared_ptr<TeeInputStream> Tee::Split() {
  TeeInfo* const info = info_.get();
  // What can fail for want of memory (the sibling, its share, its name, its
  // entry in the list of siblings) is made before the lock and before the
  // sibling is registered: a sibling destroyed on the way out is not one of
  // the siblings, and its destructor then touches nothing (an unregistered
  // one destroyed under the lock would lock it again and never return).
  std::shared_ptr<TeeInputStream> sibling(
      new TeeInputStream(info_, info->buffer_.end()));
  sibling->name_ = info->input_->name() + "_tee";
  std::list<TeeInputStream*> entry(1, sibling.get());
  info->mutex_.Lock();
  CHECK(!info_->read_called_)
      << info->input_->name()
      << ": Tee.Split() may not be called after reading from the stream.";
  sibling->pos_ = info->buffer_.end();
  info->siblings_.splice(info->siblings_.end(), entry);
  sibling->registered_ = true;
  info->mutex_.Unlock();
  return sibling;
}

int Tee::SiblingCount() const {
  info_->mutex_.Lock();
  const int count = static_cast<int>(info_->siblings_.size());
  info_->mutex_.Unlock();
  return count;
}

Res Tee::Cancel() {
  info_->mutex_.Lock();
  info_->canceled_ = true;
  // Siblings waiting for another sibling's source read return at once.
  info_->cond_.SignalAll();
  info_->mutex_.Unlock();
  return Res();
}

TeeInputStream::TeeInputStream(std::shared_ptr<TeeInfo> info,
                               TeeInfo::Buffer::iterator pos)
    : info_(std::move(info)), pos_(pos) {}

TeeInputStream::~TeeInputStream() {
  if (!registered_) return;
  TeeInfo* const info = info_.get();
  info->mutex_.Lock();
  while (pos_ != info->buffer_.end()) {
    if (!Advance()) break;
  }
  info->siblings_.remove(this);
  if (info->siblings_.empty()) {
    // The source is unsplit again; its Tee only held a share of info_.
    info->input_->tee_.reset();
  }
  info->mutex_.Unlock();
}

bool TeeInputStream::Advance() {
  TeeInfo* const info = info_.get();
  const TeeInfo::Buffer::iterator entry = pos_;
  ++pos_;
  if (entry != info->buffer_.begin()) return false;
  for (const TeeInputStream* sibling : info->siblings_) {
    if (sibling != this && sibling->pos_ == entry) return false;
  }
  info->buffer_.pop_front();
  return true;
}

Res TeeInputStream::Read(std::shared_ptr<const Object>* out) {
  TeeInfo* const info = info_.get();
  info->mutex_.Lock();
  info->read_called_ = true;
  Res result;
  for (;;) {
    if (info->canceled_) {
      result = Res::Bare(STREAM_CANCELED);
      break;
    }
    if (pos_ != info->buffer_.end()) {
      *out = *pos_;
      Advance();
      break;
    }
    if (info->reading_) {
      info->cond_.Wait(&info->mutex_);
      continue;
    }
    if (!info->status_.ok()) {
      result = info->status_;
      break;
    }
    if (info->max_buffer_size_ > 0 &&
        info->buffer_.size() >= info->max_buffer_size_) {
      // Nothing is read from the source, so nothing is lost: the sibling
      // may read again once the slower siblings caught up.
      result = Res(GENERIC_STREAM_FAILURE,
                   "Buffer too large: one stream isn't reading fast enough or "
                   "one is reading too fast.");
      break;
    }
    info->reading_ = true;
    info->mutex_.Unlock();
    // The buffer's entry for what the source makes is made before the lock
    // is taken again, so that nothing under the lock can fail. A read that
    // finds no memory, in the source or for the entry, throws to its caller
    // with the tee unlocked and the other siblings woken: what the source
    // made is lost, so the tee fails for every sibling from then on.
    TeeInfo::Buffer entry;
    Res r;
    try {
      std::shared_ptr<const Object> object;
      r = info->input_->Read(&object);
      if (r.ok()) entry.push_back(std::move(object));
    } catch (const std::bad_alloc&) {
      info->mutex_.Lock();
      info->reading_ = false;
      info->status_ = Res::Bare(GENERIC_STREAM_FAILURE);
      info->cond_.SignalAll();
      info->mutex_.Unlock();
      throw;
    }
    info->mutex_.Lock();
    info->reading_ = false;
    info->cond_.SignalAll();
    if (info->canceled_) {
      // Cancelled while the source worked: what it made goes no further,
      // so the stages downstream do not start on it.
      result = Res::Bare(STREAM_CANCELED);
      break;
    }
    if (!r.ok()) {
      info->status_ = r;
      result = r;
      break;
    }
    info->buffer_.splice(info->buffer_.end(), entry);
    const TeeInfo::Buffer::iterator added = std::prev(info->buffer_.end());
    for (TeeInputStream* sibling : info->siblings_) {
      if (sibling->pos_ == info->buffer_.end()) sibling->pos_ = added;
    }
    *out = *pos_;
    Advance();
    break;
  }
  info->mutex_.Unlock();
  return result;
}

Res TeeInputStream::Connect(const std::shared_ptr<InputStream>& /*input*/) {
  LOG(ERROR) << "TeeInputStream wraps another InputStream via constructor.  "
                "If the base stream needs Connect()ing, call Connect() before "
                "splitting via Tee().";
  return Res(STREAM_NOT_CONNECTABLE);
}

std::string TeeInputStream::name() const { return info_->input_->name(); }

}  // namespace vrella
