// The pull-driven stream interfaces of the pipeline framework and the basic
// streams that any pipeline definition may name.
//
// An input stream hands out one immutable object per Read, reading its own
// upstream streams on demand; an output stream accepts what a pipeline thread
// reads and writes to it. Objects are shared, never modified once handed out:
// a stage that changes data makes a new object.
//
// Read results: success (an object in *out), END_OF_STREAM (no more data;
// *out untouched) or any other code (the stream failed). A stage passes a
// negative status from its upstream on as its own.
//
// One stream may feed several readers only through tee siblings
// (ConnectStreams, tee.h).
#ifndef ZOVORU_VRELLA3_PIPELINE_STREAM_H_
#define ZOVORU_VRELLA3_PIPELINE_STREAM_H_

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/port/mutex.h"
#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace vrella {

class ResourceManager;
class Tee;

class InputStream : public Object {
 public:
  InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  // Fatal when siblings of this stream's tee are still registered.
  ~InputStream() override;

  // Called once by the creator, after set_name and set_resource_manager,
  // with the stream's merged parameters. Base: success.
  virtual Res Init(const Params& params);
  // Base: END_OF_STREAM without an error record (a stream with no data).
  virtual Res Read(std::shared_ptr<const Object>* out);
  // Base: success.
  virtual Res Close();
  // Called after every pipeline thread was joined. Base: success.
  virtual Res Finish();
  // Base: cancels the stream's tee, when it has one (every sibling's next
  // Read returns STREAM_CANCELED and blocked siblings wake up); success.
  virtual Res Cancel();
  // Gives the stream an upstream. Base: STREAM_NOT_CONNECTABLE (with an
  // empty error record): the stream takes no input.
  virtual Res Connect(const std::shared_ptr<InputStream>& input);
  // Whether the stream has the upstreams it needs to be read, asked once
  // its connections are made: success, or INITIALIZATION_ERROR naming the
  // stream. Base: success (a source, or a stream whose inputs are
  // optional).
  virtual Res CheckInputs() const;
  virtual std::string name() const;

  void set_name(const std::string& name) { name_ = name; }
  // Not owned.
  void set_resource_manager(ResourceManager* resource_manager) {
    resource_manager_ = resource_manager;
  }
  ResourceManager* resource_manager() const { return resource_manager_; }

  // Splits the source into a new tee sibling, creating the source's tee
  // (unbounded) on first use. Every split must come before the first read
  // of any sibling.
  static std::shared_ptr<InputStream> Tee(
      const std::shared_ptr<InputStream>& source);

 protected:
  ResourceManager* resource_manager_;
  // The stream's tee link; null until the stream is first split. Released
  // by the last sibling's destructor.
  std::unique_ptr<::vrella::Tee> tee_;
  std::string name_;

 private:
  friend class TeeInputStream;
};

class OutputStream : public Object {
 public:
  OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  ~OutputStream() override;

  // Base: success.
  virtual Res Init(const Params& params);
  // Base: success; the object is dropped.
  virtual Res Write(const std::shared_ptr<const Object>& object);
  // The end of the data. Base: success.
  virtual Res Close();

  void set_name(const std::string& name) { name_ = name; }
  const std::string& name() const { return name_; }
  void set_resource_manager(ResourceManager* resource_manager) {
    resource_manager_ = resource_manager;
  }
  ResourceManager* resource_manager() const { return resource_manager_; }

 protected:
  ResourceManager* resource_manager_;
  std::string name_;
};

// The refusals of streams that read one upstream: a second Connect
// (STREAM_NOT_CONNECTABLE) and none at all (INITIALIZATION_ERROR), with
// messages that name the stream.
Res OneInputOnly(const std::string& name);
Res NoInputConnected(const std::string& name);

// A pass-through: reads exactly what its upstream reads. Registered as
// "CopyStream". Closing it leaves the upstream open.
class CopyStream : public InputStream {
 public:
  CopyStream();
  ~CopyStream() override;

  // INITIALIZATION_ERROR (and an ERROR record) while not connected.
  Res Read(std::shared_ptr<const Object>* out) override;
  // Stores the upstream. A second upstream is refused
  // (STREAM_NOT_CONNECTABLE): a copy reads one stream, and the one connected
  // first would silently be dropped.
  Res Connect(const std::shared_ptr<InputStream>& input) override;
  // INITIALIZATION_ERROR while not connected.
  Res CheckInputs() const override;

 private:
  std::shared_ptr<InputStream> input_;
};

// An unbounded first-in first-out queue fed from outside: Add and Close may
// come from any thread while a reader waits in Read. Registered as
// "DataQueueStream".
//
// Objects added before Close are handed out in order, then every Read
// returns END_OF_STREAM. Cancel wakes every waiting reader; from then on
// Read returns STREAM_CANCELED (without an error record), even while
// objects are queued.
class DataQueueStream : public InputStream {
 public:
  DataQueueStream();
  ~DataQueueStream() override;

  // Appends an object for the readers. Fatal after Close.
  void Add(const std::shared_ptr<const Object>& object);
  // Waits while the queue is empty and neither the end was declared nor the
  // stream canceled.
  Res Read(std::shared_ptr<const Object>* out) override;
  // Declares the end of the stream; success.
  Res Close() override;
  // Cancels the stream (and its tee, when it has one); success.
  Res Cancel() override;

 private:
  std::deque<std::shared_ptr<const Object>> queue_;
  bool end_of_stream_;
  bool canceled_;
  Mutex mutex_;  // guards queue_, end_of_stream_ and canceled_
  CondVar cond_;
};

// A sink that collects every object written to it, in the order of the
// Write calls. Several threads may write at once. Registered as
// "VectorOutputStream".
class VectorOutputStream : public OutputStream {
 public:
  typedef Vector<std::shared_ptr<const Object>> ObjectVector;

  VectorOutputStream();
  ~VectorOutputStream() override;

  Res Write(const std::shared_ptr<const Object>& object) override;

  // The collection itself; it may outlive the stream. Read it only once no
  // writer is left.
  std::shared_ptr<const ObjectVector> objects() const { return objects_; }
  // A copy of the objects collected so far; safe while writers write.
  std::vector<std::shared_ptr<const Object>> Snapshot() const;

 private:
  std::shared_ptr<ObjectVector> objects_;
  mutable Mutex mutex_;  // guards the content of objects_
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_STREAM_H_
