/*
 * Checks the default behaviour of the stream bases and the contracts of the queue, the
 * pass-through and the collecting sink. Values travel as Int objects and come back through
 * ValueOf. Calls that may block run through Spawn on detached threads, and Ready bounds the wait
 * for their results, so a reader that is never woken fails its test instead of hanging it. Streams
 * used by such threads are held by shared_ptr, since a thread may outlive the test that started
 * it.
 */
#include "zovoru/vrella3/pipeline/stream.h"

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace {

using vrella::Object;

// A safety net only: every wait below normally ends at once.
constexpr std::chrono::seconds kSafetyTimeout(60);

struct Int : public Object {
  explicit Int(int value) : value(value) {}
  const int value;
};

std::shared_ptr<const Object> MakeInt(int value) {
  return std::make_shared<const Int>(value);
}

// Gives -1 for a null pointer as well as for an object of another type, so the tests use values
// from 0 up.
int ValueOf(const std::shared_ptr<const Object>& object) {
  const Int* i = dynamic_cast<const Int*>(object.get());
  return i == nullptr ? -1 : i->value;
}

// Runs fn on a thread of its own, which is left behind when it never
// returns (the test then fails on the future instead of hanging). Whatever
// fn uses must be shared with it.
template <typename F>
auto Spawn(F fn) -> std::future<decltype(fn())> {
  typedef decltype(fn()) R;
  // Held by shared_ptr so that the detached thread keeps the task alive after Spawn has returned.
  // A future from a packaged_task does not block in its destructor, unlike one from std::async, so
  // a test can give up on a stuck thread.
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  std::future<R> result = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  return result;
}

// Leaves the result in the future, so get() can still be called once afterwards. It must be tested
// first, because get() itself waits without limit.
template <typename R>
bool Ready(const std::future<R>& f) {
  return f.wait_for(kSafetyTimeout) == std::future_status::ready;
}

TEST(InputStreamTest, BaseBehaviour) {
  vrella::InputStream stream;
  stream.set_name("plain");
  EXPECT_EQ(stream.name(), "plain");
  EXPECT_EQ(stream.resource_manager(), nullptr);
  EXPECT_TRUE(stream.Init(vrella::Params()).ok());

  // Starts with a recognisable object, so that a Read that cleared or replaced *out at the end
  // would show.
  std::shared_ptr<const Object> out = MakeInt(7);
  const Res read = stream.Read(&out);
  EXPECT_EQ(read.code(), vrella::END_OF_STREAM);
  EXPECT_FALSE(read.has_error_data());
  EXPECT_EQ(ValueOf(out), 7);  // left as it was

  // Unlike the end of the stream above, which is an ordinary outcome, a refused connection carries
  // an error record.
  const Res connect = stream.Connect(std::make_shared<vrella::InputStream>());
  EXPECT_EQ(connect.code(), vrella::STREAM_NOT_CONNECTABLE);
  EXPECT_TRUE(connect.has_error_data());
  EXPECT_TRUE(stream.Close().ok());
  EXPECT_TRUE(stream.Finish().ok());
  EXPECT_TRUE(stream.Cancel().ok());

  vrella::OutputStream output;
  EXPECT_TRUE(output.Init(vrella::Params()).ok());
  EXPECT_TRUE(output.Write(MakeInt(1)).ok());
  EXPECT_TRUE(output.Close().ok());
}

TEST(DataQueueStreamTest, HandsOutInOrderThenEndsForGood) {
  vrella::DataQueueStream queue;
  for (int i = 1; i <= 3; ++i) queue.Add(MakeInt(i));
  EXPECT_TRUE(queue.Close().ok());
  std::shared_ptr<const Object> out;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(queue.Read(&out).ok());
    EXPECT_EQ(ValueOf(out), i);
  }
  // Reads twice past the end to show that END_OF_STREAM is lasting and not used up by the first
  // reader to see it.
  for (int i = 0; i < 2; ++i) {
    const Res r = queue.Read(&out);
    EXPECT_EQ(r.code(), vrella::END_OF_STREAM);
    EXPECT_FALSE(r.has_error_data());
  }
  // The last object handed out is still there, so neither read at the end touched out.
  EXPECT_EQ(ValueOf(out), 3);
  EXPECT_EQ(queue.Connect(std::make_shared<vrella::InputStream>()).code(),
            vrella::STREAM_NOT_CONNECTABLE);
}

TEST(DataQueueStreamDeathTest, AddAfterCloseEndsTheProcess) {
  vrella::DataQueueStream queue;
  queue.Close();
  // The statement runs in a child process, so the failed CHECK ends that process and not the test
  // program. The text is a regular expression searched for in the child's stderr.
  EXPECT_DEATH(queue.Add(MakeInt(1)),
               "Check failed: !end_of_stream_ Cannot add data after end of "
               "stream declared.");
}

TEST(DataQueueStreamTest, WaitingReaderGetsWhatAnotherThreadAdds) {
  auto queue = std::make_shared<vrella::DataQueueStream>();
  // The reader may reach Read before or after the Add below; 42 must arrive either way. A failed
  // read returns its status code instead, which then appears in the failure message.
  auto reader = Spawn([queue] {
    std::shared_ptr<const Object> out;
    const Res r = queue->Read(&out);
    return r.ok() ? ValueOf(out) : r.code();
  });
  queue->Add(MakeInt(42));
  ASSERT_TRUE(Ready(reader));
  EXPECT_EQ(reader.get(), 42);
}

TEST(DataQueueStreamTest, CloseEndsEveryWaitingReader) {
  auto queue = std::make_shared<vrella::DataQueueStream>();
  std::vector<std::future<int>> readers;
  // Several readers are needed here: Close signals just one, and the others return only if each
  // Read passes the wake-up on. A reader that starts after Close sees the end at once and does not
  // wait.
  for (int i = 0; i < 3; ++i) {
    readers.push_back(Spawn([queue] {
      std::shared_ptr<const Object> out;
      return queue->Read(&out).code();
    }));
  }
  queue->Close();
  for (std::future<int>& reader : readers) {
    ASSERT_TRUE(Ready(reader));
    EXPECT_EQ(reader.get(), vrella::END_OF_STREAM);
  }
}

TEST(DataQueueStreamTest, CancelWakesEveryWaitingReader) {
  auto queue = std::make_shared<vrella::DataQueueStream>();
  std::vector<std::future<Res>> readers;
  for (int i = 0; i < 2; ++i) {
    // Returns the whole Res rather than its code, so that the missing error record can be checked
    // too.
    readers.push_back(Spawn([queue] {
      std::shared_ptr<const Object> out;
      return queue->Read(&out);
    }));
  }
  EXPECT_TRUE(queue->Cancel().ok());
  for (std::future<Res>& reader : readers) {
    ASSERT_TRUE(Ready(reader));
    const Res r = reader.get();
    EXPECT_EQ(r.code(), vrella::STREAM_CANCELED);
    EXPECT_FALSE(r.has_error_data());
  }
  // Canceled means canceled, even with data queued.
  queue->Add(MakeInt(1));
  // Starts null and must stay null, which shows that the queued object was not handed out.
  std::shared_ptr<const Object> out;
  EXPECT_EQ(queue->Read(&out).code(), vrella::STREAM_CANCELED);
  EXPECT_EQ(out, nullptr);
}

TEST(CopyStreamTest, PassesItsUpstreamThrough) {
  vrella::CopyStream copy;
  copy.set_name("copy");
  std::shared_ptr<const Object> out;
  // Capturing has to start before the Read, whose error log goes to stderr.
  testing::internal::CaptureStderr();
  const Res unconnected = copy.Read(&out);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "CopyStream 'copy' not connected"),
            std::string::npos);
  EXPECT_EQ(unconnected.code(), vrella::INITIALIZATION_ERROR);

  EXPECT_EQ(copy.CheckInputs().code(), vrella::INITIALIZATION_ERROR);
  EXPECT_EQ(copy.CheckInputs().message(),
            "Stream 'copy' has no input connected");
  auto upstream = std::make_shared<vrella::DataQueueStream>();
  auto second = std::make_shared<vrella::DataQueueStream>();
  EXPECT_TRUE(copy.Connect(upstream).ok());
  EXPECT_TRUE(copy.CheckInputs().ok());
  // A copy reads one stream: a second one is refused, the first stays.
  const Res refused = copy.Connect(second);
  EXPECT_EQ(refused.code(), vrella::STREAM_NOT_CONNECTABLE);
  EXPECT_EQ(refused.message(),
            "Stream 'copy' takes one input and is already connected");
  // Only the first upstream gets data. Had the refused one replaced it, the Read below would wait
  // on an empty queue.
  const std::shared_ptr<const Object> object = MakeInt(5);
  upstream->Add(object);
  ASSERT_TRUE(copy.Read(&out).ok());
  EXPECT_EQ(out, object);  // the same object, not a copy

  EXPECT_TRUE(copy.Close().ok());
  upstream->Add(MakeInt(6));  // still open: Add after Close would be fatal
  // Without this the last Read would wait for more data. The object 6 is still queued and comes
  // out before the end.
  upstream->Close();
  ASSERT_TRUE(copy.Read(&out).ok());
  EXPECT_EQ(ValueOf(out), 6);
  const Res end = copy.Read(&out);
  EXPECT_EQ(end.code(), vrella::END_OF_STREAM);
  EXPECT_FALSE(end.has_error_data());
}

TEST(VectorOutputStreamTest, CollectsEveryWriteOfSeveralThreads) {
  auto sink = std::make_shared<vrella::VectorOutputStream>();
  constexpr int kPerThread = 500;
  std::vector<std::future<void>> writers;
  for (int t = 0; t < 2; ++t) {
    // Writer 0 writes 0 to 499 and writer 1 writes 500 to 999, so each value is unique and value /
    // kPerThread gives its writer.
    writers.push_back(Spawn([sink, t] {
      for (int i = 0; i < kPerThread; ++i) {
        sink->Write(MakeInt(t * kPerThread + i));
      }
    }));
  }
  // Both writers must be done before objects() is read below, since that access takes no lock.
  for (std::future<void>& writer : writers) ASSERT_TRUE(Ready(writer));
  EXPECT_TRUE(sink->Close().ok());

  const std::shared_ptr<const vrella::VectorOutputStream::ObjectVector>
      objects = sink->objects();
  sink.reset();  // the collection outlives its stream
  std::set<int> seen;
  // Holds the latest value seen from each writer; -1 lets writer 0 begin with 0. For 742, the
  // index is 742 / 500 = 1, so it is compared with writer 1's previous value.
  std::vector<int> last(2, -1);
  for (const std::shared_ptr<const Object>& object : objects->items()) {
    const int value = ValueOf(object);
    EXPECT_TRUE(seen.insert(value).second) << value;
    // Each writer's objects keep the order of its writes.
    EXPECT_GT(value, last[value / kPerThread]);
    last[value / kPerThread] = value;
  }
  // Duplicates were ruled out in the loop, so 1000 distinct values mean that no write was lost.
  EXPECT_EQ(seen.size(), 2u * kPerThread);
}

}  // namespace
