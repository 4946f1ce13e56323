// A running network of streams.
//
// A Pipeline owns the named input streams of a pipeline definition, the
// output streams, one PipelineThread per driven stream and the resource
// manager of its session. The pipeline builder fills it; its owner then
// either reads the final stream itself (every stage runs on the reader's
// thread, since streams are pulled) or attaches output streams and runs the
// pipeline's threads:
//
//   pipeline.AddOutputStream("controller_events", sink);
//   pipeline.Start();
//   ...                      // optionally pipeline.Cancel() from any thread
//   pipeline.Wait();
//
// Every connection goes through a tee sibling of its source (see
// ConnectStreams), and every pipeline thread reads its own CopyStream fed by
// such a sibling, so a driven stream can still feed other streams.
//
// Building, Start, Wait and destruction happen on one thread, one after the
// other; Cancel may come from any thread once building is over.
#ifndef ZOVORU_VRELLA3_PIPELINE_PIPELINE_H_
#define ZOVORU_VRELLA3_PIPELINE_PIPELINE_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/core/thread.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace vrella {

// Reads one stream until it ends and writes every object to its outputs.
class PipelineThread : public Thread {
 public:
  // `input` must not be null.
  explicit PipelineThread(const std::shared_ptr<InputStream>& input);

  // The read-and-write loop. Ends at the first failed read or write, after
  // closing the input and the outputs; END_OF_STREAM counts as success.
  // Memory that cannot be had on the way ends it the same way, with
  // GENERIC_STREAM_FAILURE.
  Res Run() override;

  // Closes the input and every output; failures are logged.
  void CloseOutputs();

  // Appends an output, written after those added before it.
  void AddOutput(std::shared_ptr<OutputStream> output);

 private:
  // The loop of Run.
  Res Pump();

  std::shared_ptr<InputStream> input_;
  std::vector<std::shared_ptr<OutputStream>> outputs_;
};

class Pipeline {
 public:
  Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  // Releases the threads, the output streams, the streams, then the
  // resource manager. Threads still running (Start without Wait) are
  // cancelled and joined first.
  virtual ~Pipeline();

  // Adds a stream under its name: BAD_STREAM_NAME for an empty name,
  // DUPLICATE_STREAM when the name is taken (the first stream stays).
  Res AddStream(std::shared_ptr<InputStream> stream);

  // STREAM_NOT_FOUND ("Stream '<name>' not found.") when the name is
  // unknown; otherwise success and, when `out` is given, the stream.
  Res FindStream(const std::string& name,
                 std::shared_ptr<InputStream>* out = nullptr) const;
  Res FindOutputStream(const std::string& name,
                       std::shared_ptr<OutputStream>* out = nullptr) const;
  bool HasStream(const std::string& name) const;

  // Connects the stream `from` to the stream `to` through a tee sibling.
  Res Connect(const std::string& from, const std::string& to);
  // Connects a stream from outside the pipeline to the stream `to`. The
  // source is not added to the pipeline's streams, but Cancel reaches it, so
  // that a thread blocked in its Read can be woken.
  Res Connect(std::shared_ptr<InputStream> source, const std::string& to);

  // Makes sure one pipeline thread drives the stream `name`.
  Res AddThread(const std::string& name);
  // Attaches `output` to the thread of the stream `name` (creating it) and
  // records it under its own name, replacing an earlier entry of that name.
  Res AddOutputStream(const std::string& name,
                      std::shared_ptr<OutputStream> output);

  // Whether every stream has the inputs it needs (InputStream::CheckInputs),
  // the streams named in `fed_later` aside (their owner connects them
  // afterwards): the first refusal in name order, or success. A stream left
  // without its input would fail every read.
  Res CheckInputs(const std::vector<std::string>& fed_later) const;

  // Takes ownership of the session's manager, deleting the previous one.
  virtual void SetResourceManager(std::unique_ptr<ResourceManager> mgr);
  // The manager, still owned by the pipeline; may be null.
  virtual ResourceManager* GetResourceManager();

  // Starts every pipeline thread, then the manager's prefetching, whose
  // status it returns. When a thread cannot be started, the pipeline is
  // cancelled, the threads already started are joined and the failure is
  // returned: nothing of the pipeline runs any more.
  virtual Res Start();
  // Joins every started thread, then finishes every stream; returns the
  // first failure met, after joining every thread.
  virtual Res Wait();
  // Cancels every stream, and every source connected from outside: every
  // later read of a tee sibling returns STREAM_CANCELED, and readers waiting
  // on a tee, a queue of the pipeline or a source that wakes its readers on
  // Cancel are woken. Neither waits nor joins. Returns the last failure met.
  virtual Res Cancel();

 private:
  // Joins the started threads not joined yet, in the order they were
  // started; the first failure is kept in *status when it holds success.
  void JoinStarted(Res* status);
  Res ConnectSource(const std::shared_ptr<InputStream>& source,
                    const std::string& to);

  std::unique_ptr<ResourceManager> mgr_;
  std::unordered_map<std::string, std::shared_ptr<InputStream>> streams_;
  // Sources connected from outside, in connection order.
  std::vector<std::shared_ptr<InputStream>> outside_sources_;
  std::unordered_map<std::string, std::shared_ptr<OutputStream>>
      output_streams_;
  std::unordered_map<std::string, std::shared_ptr<PipelineThread>> threads_;
  // Threads started and not joined yet, in start order.
  std::vector<std::shared_ptr<PipelineThread>> started_;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_PIPELINE_H_
