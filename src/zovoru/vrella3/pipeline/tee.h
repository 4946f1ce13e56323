// Connections between input streams.
//
// A source stream never feeds its readers directly: it is split into tee
// siblings, one per reader, that share one TeeInfo. Whichever sibling needs
// an object that is not yet buffered reads it from the source (with the
// shared mutex released) while the other siblings wait; each object is read
// from the source once and handed to every sibling in the source's order.
// The source's final status (END_OF_STREAM or an error) is kept and handed
// to each sibling after everything before it.
//
//   Res r = ConnectStreams(source, target);  // target reads a new sibling
//
// Ownership: the source owns its Tee; the Tee and every sibling share the
// TeeInfo, which holds the source. The last sibling's destructor releases the
// source's Tee, which breaks the cycle.
#ifndef ZOVORU_VRELLA3_PIPELINE_TEE_H_
#define ZOVORU_VRELLA3_PIPELINE_TEE_H_

#include <cstddef>
#include <list>
#include <memory>
#include <string>

#include "base/port/mutex.h"
#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace vrella {

class TeeInputStream;

// Splits the source into a new tee sibling and connects it to the target;
// the target's Connect status. When the target refuses, the sibling goes at
// once (and the source is unsplit again when it was its only sibling).
Res ConnectStreams(const std::shared_ptr<InputStream>& source,
                   const std::shared_ptr<InputStream>& target);

// The state shared by the siblings of one source.
class TeeInfo {
 public:
  // Fatal when input is null. A max_buffer_size of 0 means unbounded.
  TeeInfo(std::shared_ptr<InputStream> input, size_t max_buffer_size);
  TeeInfo(const TeeInfo&) = delete;
  TeeInfo& operator=(const TeeInfo&) = delete;
  ~TeeInfo();

 private:
  friend class Tee;
  friend class TeeInputStream;

  typedef std::list<std::shared_ptr<const Object>> Buffer;

  Mutex mutex_;  // guards everything below and every sibling's position
  CondVar cond_;
  bool reading_;  // one sibling is inside the source's Read
  std::shared_ptr<InputStream> input_;
  size_t max_buffer_size_;
  // Objects read from the source that some sibling still needs, oldest
  // first.
  Buffer buffer_;
  std::list<TeeInputStream*> siblings_;
  bool read_called_;
  bool canceled_;
  // The status of the source's failed Read; once it is not success the
  // source is never read again.
  Res status_;
};

// A source's tee: the link from the source to its shared state.
class Tee {
 public:
  Tee(std::shared_ptr<InputStream> input, size_t max_buffer_size);
  Tee(const Tee&) = delete;
  Tee& operator=(const Tee&) = delete;
  ~Tee();

  // Registers a new sibling. Fatal once any sibling has read.
  std::shared_ptr<TeeInputStream> Split();
  int SiblingCount() const;
  // Marks the tee canceled and wakes every sibling waiting for the source:
  // from now on every sibling's Read returns STREAM_CANCELED, also a Read
  // that was reading the source meanwhile (what the source gave is
  // dropped). Success.
  Res Cancel();

 private:
  std::shared_ptr<TeeInfo> info_;
};

// One reader of a split source. Its stored name is the source's name
// followed by "_tee"; name() reports the source's name. Closing or
// cancelling a sibling does nothing to the source.
class TeeInputStream : public InputStream {
 public:
  // Unregisters the sibling and drops the buffered objects that only it
  // still needed; the last sibling releases the source's tee.
  ~TeeInputStream() override;

  // The next object for this sibling: from the buffer, or read from the
  // source when no other sibling is reading it (waiting otherwise).
  // STREAM_CANCELED once the tee is canceled.
  Res Read(std::shared_ptr<const Object>* out) override;
  // Refused: STREAM_NOT_CONNECTABLE. A source that needs an upstream must be
  // connected before it is split.
  Res Connect(const std::shared_ptr<InputStream>& input) override;
  std::string name() const override;

  // The name stored in the sibling itself (source name + "_tee").
  const std::string& stored_name() const { return name_; }

 private:
  friend class Tee;

  TeeInputStream(std::shared_ptr<TeeInfo> info, TeeInfo::Buffer::iterator pos);

  // Moves pos_ past its entry and drops that entry when it was the oldest
  // and no other sibling still needs it. True when an entry was dropped.
  // info_->mutex_ held.
  bool Advance();

  std::shared_ptr<TeeInfo> info_;
  TeeInfo::Buffer::iterator pos_;  // buffer_.end(): consumed everything
  // One of info_'s siblings: set by Split once nothing more can fail.
  bool registered_ = false;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_TEE_H_
