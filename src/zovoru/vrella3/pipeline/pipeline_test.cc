/*
 * Runs small pipelines of test streams and checks what reaches the collecting sinks, which result
 * comes back and how threads end. Most tests build from a text definition through the fixture,
 * then call Start and Wait and look at the sinks afterwards, since Wait has joined the threads by
 * then. Others register streams by hand, or swap the thread creation function so that Start fails
 * halfway. That hook, its counter and gate, and the probe's signal pointer are shared by the whole
 * process, so the tests that set them put them back.
 */
#include "zovoru/vrella3/pipeline/pipeline.h"

#include <errno.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/core/thread.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"
#include "zovoru/vrella3/pipeline/pipeline_testutil.h"

namespace vrella {
namespace {

using test_stages::Parse;
using test_stages::PtCollectStream;
using test_stages::PtCountStream;
using test_stages::Signal;

// A pipeline built from a definition in text form, with a session manager
// and no shared resources.
class PipelineTest : public ::testing::Test {
 protected:
  // ASSERT_EQ returns from the enclosing function, so this helper must return void. A failed build
  // ends only the helper, and the calling test goes on to its next line.
  void Build(const std::string& def_text) {
    Res res =
        PipelineBuilder::Build(&pipeline_, Parse<PipelineDef>(def_text),
                               Params(), nullptr, std::make_shared<Logger>());
    ASSERT_EQ(0, res.code()) << res;
  }

  // Looks a stream up by its definition name and casts it to the concrete test class. The result
  // is null when the name is unknown or T is not the stream's class, and the tests dereference it
  // directly, so T has to match the classname in the definition.
  template <typename T>
  std::shared_ptr<T> Stream(const std::string& name) {
    std::shared_ptr<InputStream> stream;
    EXPECT_EQ(0, pipeline_.FindStream(name, &stream).code());
    return std::dynamic_pointer_cast<T>(stream);
  }

  // Sinks are looked up through FindOutputStream, apart from the input streams that Stream()
  // finds. The cast fails to null in the same way.
  std::shared_ptr<PtCollectStream> Sink(const std::string& name) {
    std::shared_ptr<OutputStream> stream;
    EXPECT_EQ(0, pipeline_.FindOutputStream(name, &stream).code());
    return std::dynamic_pointer_cast<PtCollectStream>(stream);
  }

  // Made anew for each test and left empty until Build or AddStream fills it. It is destroyed with
  // the fixture, after the locals of the test body are gone.
  Pipeline pipeline_;
};

// With max_arcs 3 the source yields 1, 2, 3. "add" raises each by one, so both of its sinks hold
// 2, 3, 4, while "raw" hangs on the source itself and sees the numbers unchanged. Both sinks of
// "add" get the full sequence, not a share of it.
TEST_F(PipelineTest, ThreadsCarryEveryObjectToTheirOutputs) {
  Build(R"(
    stream { name: "count" classname: "PtCountStream"
             params { [zovoru_decoder.FstSearchParams.id] { max_arcs: 3 } } }
    stream { name: "add" classname: "PtAddStream" }
    stream { name: "first" classname: "PtCollectStream" }
    stream { name: "second" classname: "PtCollectStream" }
    stream { name: "raw" classname: "PtCollectStream" }
    connect { from: "count" to: "add" }
    connect { from: "add" to: "first" }
    connect { from: "add" to: "second" }
    connect { from: "count" to: "raw" }
    thread { stream: "add" }
    thread { stream: "add" }
  )");
  ASSERT_EQ(0, pipeline_.Start().code());
  ASSERT_EQ(0, pipeline_.Wait().code());
  // "count" feeds both "add" and its own thread through its tee.
  EXPECT_EQ((std::vector<int>{2, 3, 4}), Sink("first")->values());
  EXPECT_EQ((std::vector<int>{2, 3, 4}), Sink("second")->values());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Sink("raw")->values());
  for (const char* name : {"first", "second", "raw"}) {
    EXPECT_EQ(1, Sink(name)->closed()) << name;
  }
  EXPECT_EQ(1, Stream<PtCountStream>("count")->finished);
}

// The sinks are written in the order of their connect entries. Here min_arcs 2 makes "b" refuse
// its second object: "a" already has 2 by then, "b" keeps only 1, and "c" is not reached again.
// The write error comes back from Wait with its message, and the three sinks are still closed.
TEST_F(PipelineTest, WriteFailureStopsTheThread) {
  Build(R"(
    stream { name: "count" classname: "PtCountStream"
             params { [zovoru_decoder.FstSearchParams.id] { max_arcs: 3 } } }
    stream { name: "a" classname: "PtCollectStream" }
    stream { name: "b" classname: "PtCollectStream"
             params { [zovoru_decoder.FstSearchParams.id] { min_arcs: 2 } } }
    stream { name: "c" classname: "PtCollectStream" }
    connect { from: "count" to: "a" }
    connect { from: "count" to: "b" }
    connect { from: "count" to: "c" }
  )");
  ASSERT_EQ(0, pipeline_.Start().code());
  Res res = pipeline_.Wait();
  EXPECT_EQ(FILE_WRITE_ERROR, res.code());
  EXPECT_EQ("disk full", res.message());
  // The second object reached "a" only.
  EXPECT_EQ((std::vector<int>{1, 2}), Sink("a")->values());
  EXPECT_EQ((std::vector<int>{1}), Sink("b")->values());
  EXPECT_EQ((std::vector<int>{1}), Sink("c")->values());
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(1, Sink(name)->closed());
}

// In a count stream, min_arcs is the value at which reading breaks: "x" delivers 1 and fails at 2,
// "y" delivers 1, 2 and fails at 3. Both threads fail independently, so the test accepts either
// message but requires both sinks to be complete and closed.
TEST_F(PipelineTest, WaitJoinsEveryThreadAndReturnsOneFailure) {
  Build(R"(
    stream { name: "x" classname: "PtCountStream"
             params { [zovoru_decoder.FstSearchParams.id] {
               max_arcs: 5 min_arcs: 2 } } }
    stream { name: "y" classname: "PtCountStream"
             params { [zovoru_decoder.FstSearchParams.id] {
               max_arcs: 5 min_arcs: 3 } } }
    stream { name: "to_x" classname: "PtCollectStream" }
    stream { name: "to_y" classname: "PtCollectStream" }
    connect { from: "x" to: "to_x" }
    connect { from: "y" to: "to_y" }
  )");
  ASSERT_EQ(0, pipeline_.Start().code());
  Res res = pipeline_.Wait();
  EXPECT_EQ(STREAM_BROKEN, res.code());
  EXPECT_TRUE(res.message() == "broken at 2" || res.message() == "broken at 3")
      << res;
  EXPECT_EQ((std::vector<int>{1}), Sink("to_x")->values());
  EXPECT_EQ((std::vector<int>{1, 2}), Sink("to_y")->values());
  EXPECT_EQ(1, Sink("to_x")->closed());
  EXPECT_EQ(1, Sink("to_y")->closed());
}

// "queue" feeds "probe", which feeds both "add" and a thread of its own, so
// that one reader waits in the queue while the other waits on the tee.
constexpr char kBlockingPipeline[] = R"(
  stream { name: "queue" classname: "DataQueueStream" }
  stream { name: "probe" classname: "PtProbeStream" }
  stream { name: "add" classname: "PtAddStream" }
  stream { name: "out" classname: "PtCollectStream" }
  stream { name: "probe_out" classname: "PtCollectStream" }
  connect { from: "queue" to: "probe" }
  connect { from: "probe" to: "add" }
  connect { from: "add" to: "out" }
  connect { from: "probe" to: "probe_out" }
)";

TEST_F(PipelineTest, CancelWakesBlockedReaders) {
  Build(kBlockingPipeline);
  Signal probe_reads;
  // Set before Start, so that the first read by a pipeline thread is already counted.
  test_stages::PtProbeStream::probe_reads = &probe_reads;
  // One object is queued and the queue is not ended, so a second read has nothing to return and
  // waits.
  Stream<DataQueueStream>("queue")->Add(test_stages::MakeInt(1));
  ASSERT_EQ(0, pipeline_.Start().code());
  // Both threads got the first object; the probe is then read again and
  // blocks in the empty queue.
  ASSERT_TRUE(Sink("out")->writes.WaitFor(1));
  ASSERT_TRUE(Sink("probe_out")->writes.WaitFor(1));
  ASSERT_TRUE(probe_reads.WaitFor(2));
  EXPECT_EQ(0, pipeline_.Cancel().code());
  Res res = pipeline_.Wait();
  EXPECT_EQ(STREAM_CANCELED, res.code());
  // Cancellation is reported by its code alone, without error data, unlike a real failure.
  EXPECT_FALSE(res.has_error_data());
  // The single object 1 passed through "add" to become 2 here, and reached the other sink
  // unchanged.
  EXPECT_EQ((std::vector<int>{2}), Sink("out")->values());
  EXPECT_EQ((std::vector<int>{1}), Sink("probe_out")->values());
  EXPECT_EQ(1, Sink("out")->closed());
  EXPECT_EQ(1, Sink("probe_out")->closed());
  // The pointer is static and outlives the local signal, so it must not keep its address.
  test_stages::PtProbeStream::probe_reads = nullptr;
}

// A cancel issued before Start is remembered: Start still succeeds, but the threads end with
// STREAM_CANCELED instead of waiting in the empty queue.
TEST_F(PipelineTest, CancelBeforeStartEndsEveryThread) {
  Build(kBlockingPipeline);
  EXPECT_EQ(0, pipeline_.Cancel().code());
  ASSERT_EQ(0, pipeline_.Start().code());
  EXPECT_EQ(STREAM_CANCELED, pipeline_.Wait().code());
  EXPECT_TRUE(Sink("out")->values().empty());
}

TEST_F(PipelineTest, DestroyingAStartedPipelineStopsItsThreads) {
  // Holding the sink here keeps it alive after the pipeline is gone, so its state can be read.
  std::shared_ptr<PtCollectStream> out;
  {
    Pipeline pipeline;
    ASSERT_EQ(0, PipelineBuilder::Build(
                     &pipeline, Parse<PipelineDef>(kBlockingPipeline), Params(),
                     nullptr, std::make_shared<Logger>())
                     .code());
    std::shared_ptr<OutputStream> stream;
    ASSERT_EQ(0, pipeline.FindOutputStream("out", &stream).code());
    out = std::dynamic_pointer_cast<PtCollectStream>(stream);
    ASSERT_EQ(0, pipeline.Start().code());
  }
  // There was no Cancel or Wait, and the queue was empty and open. The sink being closed right
  // after the scope shows that the destructor itself stopped the threads.
  EXPECT_EQ(1, out->closed());
}

// Thread creation that fails from the second call on.
std::atomic<int> creations(0);
// When set, the failing creation first waits for a read of the probe: the
// thread started first is then on its way into the probe's source.
Signal* creation_gate = nullptr;
// Follows pthread_create's convention of returning the error number. The first call raises the
// counter to 1 and creates a real thread; the second raises it to 2 and gets EAGAIN. The counter
// must be zeroed before each use.
int FailSecondCreation(pthread_t* handle, void* (*body)(void*), void* arg) {
  if (++creations > 1) {
    if (creation_gate != nullptr) creation_gate->WaitFor(1);
    return EAGAIN;
  }
  return pthread_create(handle, nullptr, body, arg);
}

TEST_F(PipelineTest, FailedStartStopsTheThreadsItStarted) {
  Build(kBlockingPipeline);
  creations = 0;
  Thread::CreateFunction previous =
      Thread::SetCreateFunctionForTesting(FailSecondCreation);
  ::testing::internal::CaptureStderr();
  Res res = pipeline_.Start();
  std::string log = ::testing::internal::GetCapturedStderr();
  // Restored before the checks, so that a failing one cannot leave the hook in place for later
  // tests.
  Thread::SetCreateFunctionForTesting(previous);
  EXPECT_EQ(CREATE_THREAD_FAILED, res.code());
  EXPECT_EQ(strerror(EAGAIN), res.message());
  EXPECT_NE(std::string::npos,
            log.find("Failed to start pipeline thread: *** Error status "
                     "vrella::CREATE_THREAD_FAILED: "))
      << log;
  // The one thread that started was cancelled and joined before Start
  // returned: its output is closed.
  EXPECT_EQ(1, Sink("out")->closed() + Sink("probe_out")->closed());
  // Start has already reported the failure and joined the thread, so nothing is left for Wait to
  // return.
  EXPECT_EQ(0, pipeline_.Wait().code());
}

// The same pipeline fed from a queue outside it: the started thread blocks
// in the outside source, which only the pipeline's Cancel can wake.
TEST_F(PipelineTest, FailedStartWakesAThreadBlockedInAnOutsideSource) {
  Build(R"(
    stream { name: "probe" classname: "PtProbeStream" }
    stream { name: "add" classname: "PtAddStream" }
    stream { name: "out" classname: "PtCollectStream" }
    stream { name: "probe_out" classname: "PtCollectStream" }
    connect { from: "probe" to: "add" }
    connect { from: "add" to: "out" }
    connect { from: "probe" to: "probe_out" }
  )");
  auto queue = std::make_shared<DataQueueStream>();
  // Connecting a stream object, not a name, attaches it as a source without registering it, as the
  // next check shows.
  ASSERT_EQ(0, pipeline_.Connect(queue, "probe").code());
  EXPECT_FALSE(pipeline_.HasStream(queue->name()));
  Signal probe_reads;
  test_stages::PtProbeStream::probe_reads = &probe_reads;
  // The same signal serves as the gate: the second creation fails only once the first thread has
  // read the probe.
  creation_gate = &probe_reads;
  creations = 0;
  Thread::CreateFunction previous =
      Thread::SetCreateFunctionForTesting(FailSecondCreation);
  ::testing::internal::CaptureStderr();
  Res res = pipeline_.Start();
  ::testing::internal::GetCapturedStderr();
  Thread::SetCreateFunctionForTesting(previous);
  creation_gate = nullptr;
  test_stages::PtProbeStream::probe_reads = nullptr;
  EXPECT_EQ(CREATE_THREAD_FAILED, res.code());
  EXPECT_EQ(1, Sink("out")->closed() + Sink("probe_out")->closed());
  EXPECT_EQ(0, pipeline_.Wait().code());
}

TEST_F(PipelineTest, AddAndFindStreams) {
  auto named = [](const std::string& name) {
    auto stream = std::make_shared<PtCountStream>();
    stream->set_name(name);
    return stream;
  };
  auto first = named("a");
  EXPECT_EQ(0, pipeline_.AddStream(first).code());
  ::testing::internal::CaptureStderr();
  // Both refusals carry an empty message; the explanation goes to the log, which is why stderr is
  // captured around them.
  Res dup = pipeline_.AddStream(named("a"));
  Res unnamed = pipeline_.AddStream(named(""));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(DUPLICATE_STREAM, dup.code());
  EXPECT_EQ("", dup.message());
  EXPECT_EQ(BAD_STREAM_NAME, unnamed.code());
  EXPECT_TRUE(unnamed.has_error_data());
  EXPECT_EQ("", unnamed.message());
  EXPECT_NE(std::string::npos, log.find("Duplicate stream name a")) << log;
  EXPECT_NE(std::string::npos,
            log.find("Streams in a pipeline must have names."))
      << log;

  std::shared_ptr<InputStream> found;
  ASSERT_EQ(0, pipeline_.FindStream("a", &found).code());
  EXPECT_EQ(first, found);
  EXPECT_TRUE(pipeline_.HasStream("a"));
  EXPECT_FALSE(pipeline_.HasStream("b"));
  Res missing = pipeline_.FindStream("b", &found);
  EXPECT_EQ(STREAM_NOT_FOUND, missing.code());
  EXPECT_EQ("Stream 'b' not found.", missing.message());
  // A failed lookup leaves the caller's pointer as it was.
  EXPECT_EQ(first, found);
  EXPECT_EQ("Stream 'b' not found.", pipeline_.FindOutputStream("b").message());
  // The source is looked up first.
  EXPECT_EQ("Stream 'x' not found.", pipeline_.Connect("x", "y").message());
  EXPECT_EQ("Stream 'y' not found.", pipeline_.Connect("a", "y").message());
  EXPECT_EQ("Stream 'y' not found.", pipeline_.AddThread("y").message());
}

TEST_F(PipelineTest, OutputsOfOneStreamShareItsThread) {
  auto count = std::make_shared<PtCountStream>();
  count->set_name("count");
  ASSERT_EQ(0, count
                   ->Init(Parse<Params>(R"(
      [zovoru_decoder.FstSearchParams.id] { max_arcs: 2 })"))
                   .code());
  ASSERT_EQ(0, pipeline_.AddStream(count).code());
  auto a = std::make_shared<PtCollectStream>();
  auto b = std::make_shared<PtCollectStream>();
  a->set_name("sink");
  b->set_name("sink");
  ASSERT_EQ(0, pipeline_.AddOutputStream("count", a).code());
  ASSERT_EQ(0, pipeline_.AddOutputStream("count", b).code());
  // The table keeps the later stream; both stay attached.
  std::shared_ptr<OutputStream> found;
  ASSERT_EQ(0, pipeline_.FindOutputStream("sink", &found).code());
  EXPECT_EQ(b, found);
  // Start requires a resource manager, and this pipeline was put together without the builder, so
  // an empty one is set by hand.
  pipeline_.SetResourceManager(std::make_unique<ResourceManager>());
  ASSERT_EQ(0, pipeline_.Start().code());
  ASSERT_EQ(0, pipeline_.Wait().code());
  EXPECT_EQ((std::vector<int>{1, 2}), a->values());
  EXPECT_EQ((std::vector<int>{1, 2}), b->values());
}

// No connect or thread entry means no thread is created, so Wait has nothing to join and returns
// success at once.
TEST_F(PipelineTest, WithoutThreadsStartOnlyPrefetches) {
  Build(R"(
    stream { name: "count" classname: "PtCountStream"
             params { [zovoru_decoder.FstSearchParams.id] { max_arcs: 2 } } }
  )");
  EXPECT_EQ(0, pipeline_.Start().code());
  EXPECT_EQ(0, pipeline_.Wait().code());
  EXPECT_EQ(1, Stream<PtCountStream>("count")->finished);
  // Nothing was read: the stream still has all its data for a direct reader.
  Res end;
  EXPECT_EQ((std::vector<int>{1, 2}),
            test_stages::ReadAll(Stream<InputStream>("count").get(), &end));
  // ReadAll hands back the result that ended the reading, here the ordinary end after 1 and 2.
  EXPECT_EQ(END_OF_STREAM, end.code());
}

// EXPECT_DEATH runs its statement in a child process and matches stderr against a regular
// expression, hence the escaped parentheses. The last case is a Start without a resource manager.
TEST(PipelineDeathTest, ProgrammingErrorsAreFatal) {
  EXPECT_DEATH(Pipeline().AddStream(nullptr), "Check failed: stream != NULL ");
  EXPECT_DEATH(PipelineThread(nullptr), "Check failed: input != NULL ");
  EXPECT_DEATH(Pipeline().Start(), "'mgr_.get\\(\\)' Must be non NULL");
}

}  // namespace
}  // namespace vrella
