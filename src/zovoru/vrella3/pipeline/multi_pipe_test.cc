/*
 * Exercises the ring buffer by itself and then the pipe built on it, first from one thread and
 * then with writers that block. Tests that need a blocked writer use a helper thread that tries to
 * write one object more than a channel holds; reading from the channel or closing it is what lets
 * that thread finish. The remaining tests pin down the turn order, the end of a closed channel and
 * what the streams do once the pipe is gone.
 */
#include "zovoru/vrella3/pipeline/multi_pipe.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/vrella3/pipeline/circular_buffer.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace vrella {
namespace {

using testing::MakeToken;
using testing::TextOf;

TEST(CircularBufferTest, WrapsAroundInOrder) {
  CircularBuffer<std::string> ring(3);
  EXPECT_TRUE(ring.Empty());
  EXPECT_FALSE(ring.Full());
  ring.Put("a");
  ring.Put("b");
  ring.Put("c");
  EXPECT_TRUE(ring.Full());
  EXPECT_EQ(ring.Available(), 3);
  std::string out;
  ring.Remove(&out);
  EXPECT_EQ(out, "a");
  // Three values went in and one came out, so this fourth Put has to reuse the room that "a" left.
  // At counts from the oldest value, which is now "b".
  ring.Put("d");
  EXPECT_EQ(ring.Available(), 3);
  EXPECT_EQ(ring.At(0), "b");
  EXPECT_EQ(ring.At(2), "d");
  for (const char* expected : {"b", "c", "d"}) {
    ring.Remove(&out);
    EXPECT_EQ(out, expected);
  }
  EXPECT_TRUE(ring.Empty());
  EXPECT_EQ(ring.Available(), 0);
  // An emptied ring starts again at its first slot.
  ring.Put("e");
  ring.Remove(nullptr);
  EXPECT_TRUE(ring.Empty());
}

TEST(CircularBufferTest, RemovedValuesAreReleased) {
  CircularBuffer<std::shared_ptr<const Object>> ring(2);
  std::shared_ptr<const Object> token = MakeToken("x");
  std::weak_ptr<const Object> watch = token;
  ring.Put(token);
  // From here the ring holds the only strong reference, so the watch expires only if Remove lets
  // go of the stored value as well as passing over it.
  token.reset();
  ring.Remove(nullptr);
  EXPECT_TRUE(watch.expired());
}

TEST(CircularBufferDeathTest, MisuseIsFatal) {
  CircularBuffer<int> ring(1);
  EXPECT_DEATH(ring.Remove(nullptr), "!Empty\\(\\)");
  ring.Put(1);
  EXPECT_DEATH(ring.Put(2), "!Full\\(\\)");
  // One value is stored, so 0 is the only valid position.
  EXPECT_DEATH(ring.At(1), "Check failed: pos >= 0 && pos < Available\\(\\)");
}

// Reads the pipe until END_OF_STREAM; the texts in order.
std::vector<std::string> ReadAll(InputStream* input) {
  // The channels must be closed or still being written, or the last Read would wait forever. With
  // several channels the loop stops at the first turn that finds its channel closed and empty,
  // even if others still hold objects.
  std::vector<std::string> texts;
  std::shared_ptr<const Object> object;
  while (input->Read(&object).code() == 0) texts.push_back(TextOf(object));
  return texts;
}

typedef std::vector<std::string> Texts;

TEST(MultiPipeTest, OneChannelIsABoundedQueue) {
  MultiPipe pipe(1);
  std::shared_ptr<OutputStream> out = pipe.GetOutputStream(0);
  std::vector<std::string> expected;
  // Exactly the capacity is written: nobody reads yet, so one more Write would block this thread
  // for good.
  for (int i = 0; i < MultiPipe::kChannelCapacity; ++i) {
    expected.push_back(std::to_string(i));
    ASSERT_EQ(out->Write(MakeToken(expected.back())).code(), 0);
  }
  ASSERT_EQ(out->Close().code(), 0);
  EXPECT_EQ(ReadAll(pipe.GetInputStream().get()), expected);
  std::shared_ptr<const Object> object;
  Res res = pipe.GetInputStream()->Read(&object);
  EXPECT_EQ(res.code(), END_OF_STREAM);
  EXPECT_FALSE(res.has_error_data());
}

TEST(MultiPipeTest, ReaderTakesChannelsInTurn) {
  MultiPipe pipe(2);
  for (const char* text : {"a", "c", "e"}) {
    pipe.GetOutputStream(0)->Write(MakeToken(text));
  }
  // Channel 1 gets one object fewer, so after "e" the turn falls on it while it is closed and
  // empty, which ends ReadAll.
  for (const char* text : {"b", "d"}) {
    pipe.GetOutputStream(1)->Write(MakeToken(text));
  }
  pipe.GetOutputStream(0)->Close();
  pipe.GetOutputStream(1)->Close();
  // Cancelling the reading end leaves the pipe as it is.
  EXPECT_EQ(pipe.GetInputStream()->Cancel().code(), 0);
  EXPECT_EQ(ReadAll(pipe.GetInputStream().get()),
            Texts({"a", "b", "c", "d", "e"}));
}

TEST(MultiPipeTest, DealtSequenceComesOutInOrderAcrossThreads) {
  const int kWriters = 3;
  const int kObjects = 1000;  // more than fits: writers block and resume
  MultiPipe pipe(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&pipe, w] {
      std::shared_ptr<OutputStream> out = pipe.GetOutputStream(w);
      // Deals the numbers out in turn: writer 0 takes 0, 3, ..., 999 (334 objects), the other two
      // 333 each, all above the capacity of 256.
      for (int i = w; i < kObjects; i += kWriters) {
        ASSERT_EQ(out->Write(MakeToken(std::to_string(i))).code(), 0);
      }
      out->Close();
    });
  }
  std::vector<std::string> expected;
  for (int i = 0; i < kObjects; ++i) expected.push_back(std::to_string(i));
  // Reading must come before the joins, because the writers can only finish once their full
  // channels are drained.
  EXPECT_EQ(ReadAll(pipe.GetInputStream().get()), expected);
  for (std::thread& t : writers) t.join();
}

// Writes kChannelCapacity + 1 objects to channel 0, counting the writes that
// returned, and keeps the last status.
class OverfillingWriter {
 public:
  explicit OverfillingWriter(std::shared_ptr<OutputStream> out)
      : out_(std::move(out)), thread_([this] { Run(); }) {}
  // Destroying a joinable std::thread would end the process. The join returns only if the channel
  // was read from or closed, so a test must do that before the writer goes out of scope.
  ~OverfillingWriter() {
    if (thread_.joinable()) thread_.join();
  }

  // Returns once the channel is full.
  void WaitUntilFull() {
    while (done_.load() < MultiPipe::kChannelCapacity)
      std::this_thread::yield();
  }
  int done() const { return done_.load(); }
  Res Join() {
    // last_ is a plain field; joining first ensures that the thread has finished writing it.
    thread_.join();
    return last_;
  }

 private:
  void Run() {
    // The bound is inclusive: with a capacity of 256, i runs from 0 to 256, and the 257th write
    // finds the channel full unless something was read.
    for (int i = 0; i <= MultiPipe::kChannelCapacity; ++i) {
      last_ = out_->Write(MakeToken(std::to_string(i)));
      if (last_.code() != 0) return;
      done_.fetch_add(1);
    }
  }

  std::shared_ptr<OutputStream> out_;
  std::atomic<int> done_{0};
  Res last_;
  // Declared last so that the stream, the counter and the status are constructed before the thread
  // starts using them.
  std::thread thread_;
};

TEST(MultiPipeTest, FullChannelHoldsItsWriterBack) {
  MultiPipe pipe(1);
  OverfillingWriter writer(pipe.GetOutputStream(0));
  writer.WaitUntilFull();
  // Nothing was read: the last write cannot have returned.
  EXPECT_EQ(writer.done(), MultiPipe::kChannelCapacity);
  std::shared_ptr<const Object> object;
  // Taking one object frees one slot, which is all the writer's last write needs.
  ASSERT_EQ(pipe.Read(&object).code(), 0);
  EXPECT_EQ(TextOf(object), "0");
  EXPECT_EQ(writer.Join().code(), 0);
  EXPECT_EQ(writer.done(), MultiPipe::kChannelCapacity + 1);
}

TEST(MultiPipeTest, ClosedChannelRefusesWriters) {
  MultiPipe pipe(1);
  OverfillingWriter writer(pipe.GetOutputStream(0));
  writer.WaitUntilFull();
  // The reader closes its end: the blocked writer gives up.
  ASSERT_EQ(pipe.GetInputStream()->Close().code(), 0);
  Res res = writer.Join();
  EXPECT_EQ(res.code(), STREAM_BROKEN);
  EXPECT_TRUE(res.has_error_data());
  EXPECT_EQ(res.message(), "");
  // A write to a closed channel stores nothing.
  EXPECT_EQ(pipe.GetOutputStream(0)->Write(MakeToken("late")).code(),
            STREAM_BROKEN);
  // Closing keeps what was buffered; neither the writer's refused object nor "late" is among it.
  EXPECT_EQ(ReadAll(pipe.GetInputStream().get()).size(),
            static_cast<size_t>(MultiPipe::kChannelCapacity));
}

TEST(MultiPipeTest, ClosedChannelsStillDeliverInTurn) {
  MultiPipe pipe(2);
  pipe.Write(0, MakeToken("a"));
  pipe.Write(1, MakeToken("b"));
  pipe.Write(1, MakeToken("x"));
  pipe.GetInputStream()->Close();
  std::shared_ptr<const Object> object;
  std::vector<std::string> results;
  // The five reads take channels 0, 1, 0, 1, 0; an END_OF_STREAM uses up its turn like an object
  // does.
  for (int i = 0; i < 5; ++i) {
    Res res = pipe.Read(&object);
    results.push_back(res.code() == 0 ? TextOf(object) : "EOS");
  }
  // Channel 0 runs dry on its second turn; channel 1 still hands out x.
  EXPECT_EQ(results, Texts({"a", "b", "EOS", "x", "EOS"}));
}

TEST(MultiPipeTest, PipeWithoutChannelsHasEnded) {
  MultiPipe pipe(0);
  std::shared_ptr<const Object> object;
  EXPECT_EQ(pipe.Read(&object).code(), END_OF_STREAM);
  EXPECT_EQ(pipe.GetInputStream()->Read(&object).code(), END_OF_STREAM);
}

// A reader whose turn channel was closed empty does not wait for the other,
// still open channels: their writers may be blocked on full buffers.
TEST(MultiPipeTest, ClosedEmptyTurnChannelEndsTheReadAtOnce) {
  MultiPipe pipe(2);
  pipe.Write(0, MakeToken("a"));
  pipe.CloseChannel(0);
  OverfillingWriter writer(pipe.GetOutputStream(1));
  std::shared_ptr<const Object> object;
  ASSERT_EQ(pipe.Read(&object).code(), 0);  // a
  writer.WaitUntilFull();
  // This also frees the slot for the writer's last object, so the Join below can return.
  ASSERT_EQ(pipe.Read(&object).code(), 0);  // channel 1's first object
  EXPECT_EQ(TextOf(object), "0");
  EXPECT_EQ(pipe.Read(&object).code(), END_OF_STREAM);  // channel 0
  ASSERT_EQ(pipe.Read(&object).code(), 0);
  EXPECT_EQ(TextOf(object), "1");
  EXPECT_EQ(writer.Join().code(), 0);
}

TEST(MultiPipeTest, StreamsOutliveThePipe) {
  std::shared_ptr<InputStream> input;
  std::shared_ptr<OutputStream> output;
  {
    MultiPipe pipe(1);
    input = pipe.GetInputStream();
    output = pipe.GetOutputStream(0);
    output->Write(MakeToken("lost"));
  }
  EXPECT_EQ(output->Write(MakeToken("late")).code(), STREAM_BROKEN);
  EXPECT_EQ(output->Close().code(), 0);
  EXPECT_EQ(input->Close().code(), 0);
  std::shared_ptr<const Object> object;
  EXPECT_DEATH(input->Read(&object), "Check failed: pipe != NULL");
}

TEST(MultiPipeTest, DestroyingThePipeReleasesABlockedWriter) {
  auto pipe = std::make_unique<MultiPipe>(1);
  OverfillingWriter writer(pipe->GetOutputStream(0));
  writer.WaitUntilFull();
  // The destructor closes the channel before it releases the core. Whether the last write is
  // already waiting or only starts later, it returns STREAM_BROKEN.
  pipe.reset();
  EXPECT_EQ(writer.Join().code(), STREAM_BROKEN);
}

TEST(MultiPipeDeathTest, ChannelIndexIsChecked) {
  MultiPipe pipe(2);
  // Valid indices are 0 and 1; the test tries one past the end and one below zero.
  EXPECT_DEATH(pipe.GetOutputStream(2), "Check failed: i >= 0");
  EXPECT_DEATH(pipe.Write(-1, MakeToken("x")), "Check failed: id >= 0");
  EXPECT_DEATH(pipe.CloseChannel(2), "Check failed: id >= 0");
}

}  // namespace
}  // namespace vrella
