/*
 * Checks the ring on one thread for exact fill levels, wrap-around, callback order and the
 * end-of-data mark, then with a writer and a reader thread at once. Callbacks are heap objects
 * that log an id and delete themselves, so the log shows both whether and in which order
 * utterances completed. They run inside Read or ReadOutput on the calling thread, which lets a
 * test examine the log right after a read without a lock. Logs and counters are declared where
 * they outlive the callbacks that point to them.
 */
#include "zovoru/client/synthesis_service/audio_ring_buffer.h"

#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru_client_synthesis_service {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// Appends its id to a log when it runs and deletes itself, as the host's
// completion callbacks do; notes its destruction.
class LoggingCallback : public Runnable {
 public:
  // Neither pointer is owned; both must stay valid until the callback is gone. A null `destroyed`
  // means that destruction is not counted.
  LoggingCallback(int id, std::vector<int>* log, int* destroyed = nullptr)
      : id_(id), log_(log), destroyed_(destroyed) {}
  // Counted apart from the log, so that a callback deleted without having run can be told from one
  // that ran.
  ~LoggingCallback() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }
  // Logs before deleting, since the members are gone afterwards; whoever calls Run must not touch
  // the object again.
  void Run() override {
    log_->push_back(id_);
    delete this;
  }

 private:
  int id_;
  std::vector<int>* log_;
  int* destroyed_;
};

// Consecutive values, so that a lost, repeated or misplaced sample shows: Ramp(3, 100) is 100,
// 101, 102. `n` counts samples, so a two-channel ring takes n / 2 frames from it.
std::vector<int16> Ramp(int n, int start = 0) {
  std::vector<int16> v(n);
  std::iota(v.begin(), v.end(), static_cast<int16>(start));
  return v;
}

// The ring takes ownership of the new mutex, so callers have nothing else to free.
std::unique_ptr<AudioRingBuffer> NewRing(int32 frames, int32 channels) {
  return std::make_unique<AudioRingBuffer>(new PthreadMutex, frames, channels);
}

TEST(AudioRingBufferTest, FillLevels) {
  auto ring = NewRing(16384, 2);
  EXPECT_EQ(ring->BufferedFrames(), 0);
  EXPECT_EQ(ring->FreeFrames(), 16384);

  std::vector<int16> samples(2 * 16384, 7);
  ASSERT_TRUE(ring->Write(samples.data(), 10));
  EXPECT_EQ(ring->BufferedFrames(), 10);
  EXPECT_EQ(ring->FreeFrames(), 16374);
  EXPECT_TRUE(ring->Write(samples.data(), 0));
  EXPECT_EQ(ring->BufferedFrames(), 10);

  // Fills the ring to the last frame: a full ring must report 16384 buffered and 0 free, and not
  // be mistaken for an empty one.
  ASSERT_TRUE(ring->Write(samples.data(), ring->FreeFrames()));
  EXPECT_EQ(ring->FreeFrames(), 0);
  EXPECT_EQ(ring->BufferedFrames(), 16384);
  EXPECT_FALSE(ring->Write(samples.data(), 1));

  std::vector<int16> out(2 * 16384);
  ASSERT_TRUE(ring->Read(out.data(), 16384));
  EXPECT_EQ(ring->BufferedFrames(), 0);
  EXPECT_EQ(ring->FreeFrames(), 16384);
  // On an empty ring a read of 1 frame fails, while a read of 0 frames succeeds.
  EXPECT_FALSE(ring->Read(out.data(), 1));
  EXPECT_TRUE(ring->Read(out.data(), 0));
}

TEST(AudioRingBufferTest, WrapsAroundInOrder) {
  auto ring = NewRing(8, 2);
  std::vector<int16> out(16);
  ASSERT_TRUE(ring->Write(Ramp(12).data(), 6));
  ASSERT_TRUE(ring->Read(out.data(), 4));
  EXPECT_THAT(std::vector<int16>(out.begin(), out.begin() + 8),
              ::testing::ElementsAreArray(Ramp(8)));
  // Runs past the end of the storage and continues at its start.
  ASSERT_TRUE(ring->Write(Ramp(10, 100).data(), 5));
  // 6 frames written less 4 read leaves 2, and 5 more make 7 of the 8.
  EXPECT_EQ(ring->BufferedFrames(), 7);
  ASSERT_TRUE(ring->Read(out.data(), 7));
  // Samples 8 to 11 are the 2 frames left over from the first write; the 10 samples from 100 on
  // follow, 14 in all.
  std::vector<int16> expected = {8, 9, 10, 11};
  for (int16 v : Ramp(10, 100)) expected.push_back(v);
  EXPECT_THAT(std::vector<int16>(out.begin(), out.begin() + 14),
              ::testing::ElementsAreArray(expected));
}

TEST(AudioRingBufferTest, CallbackRunsOnceItsFramesHaveBeenRead) {
  // Two channels: the countdown is kept in frames, so the callback waits for
  // all 10000 frames, not for 10000 samples (about half of them).
  auto ring = NewRing(16384, 2);
  std::vector<int16> samples(2 * 10000, 1);
  std::vector<int> log;
  ASSERT_TRUE(ring->Write(samples.data(), 10000));
  ring->AddCallback(new LoggingCallback(1, &log));
  // A null runnable adds no entry, so the count below stays at 1.
  ring->AddCallback(nullptr);
  EXPECT_EQ(ring->PendingCallbacks(), 1);

  std::vector<int16> out(2 * 4096);
  // Audio written after the callback was attached must not delay it: its countdown stays at 10000
  // although 14000 frames are now buffered.
  ASSERT_TRUE(ring->Write(samples.data(), 4000));  // The next utterance.
  ASSERT_TRUE(ring->Read(out.data(), 4096));
  ASSERT_TRUE(ring->Read(out.data(), 4096));
  EXPECT_TRUE(log.empty());  // 8192 of 10000 frames read.
  // Asking for more than is buffered counts nothing down.
  EXPECT_FALSE(ring->Read(out.data(), 8000));
  // 14000 - 8192 = 5808 frames are left, so the read of 8000 fails. Had it counted down, the 1808
  // frames still due would have been used up and the callback run too early.
  EXPECT_TRUE(log.empty());
  // Brings the total to 12288 frames, past the 10000 awaited: a callback whose end lies inside a
  // read runs in that read.
  ASSERT_TRUE(ring->Read(out.data(), 4096));
  EXPECT_THAT(log, ElementsAre(1));
  EXPECT_EQ(ring->PendingCallbacks(), 0);
}

TEST(AudioRingBufferTest, DueCallbacksRunInTheOrderAttached) {
  auto ring = NewRing(64, 1);
  std::vector<int> log;
  std::vector<int16> out(64);
  // Attached to an empty ring: due at the next read, even of 0 frames.
  ring->AddCallback(new LoggingCallback(1, &log));
  ASSERT_TRUE(ring->Read(out.data(), 0));
  EXPECT_THAT(log, ElementsAre(1));

  ASSERT_TRUE(ring->Write(Ramp(10).data(), 10));
  ring->AddCallback(new LoggingCallback(2, &log));
  ASSERT_TRUE(ring->Write(Ramp(10).data(), 10));
  ring->AddCallback(new LoggingCallback(3, &log));
  // One read uses up both countdowns, 10 and 20 frames. The ring keeps its newest callback first,
  // so running them in list order would log 3 before 2.
  ASSERT_TRUE(ring->Read(out.data(), 20));
  EXPECT_THAT(log, ElementsAre(1, 2, 3));
}

TEST(AudioRingBufferTest, ClearMakesPendingCallbacksDueWithoutRunningThem) {
  auto ring = NewRing(64, 2);
  std::vector<int> log;
  std::vector<int16> out(128);
  ASSERT_TRUE(ring->Write(Ramp(40).data(), 20));
  ring->AddCallback(new LoggingCallback(1, &log));
  ASSERT_TRUE(ring->Write(Ramp(40).data(), 20));
  ring->AddCallback(new LoggingCallback(2, &log));
  // Set here so that the check after Clear can show that Clear lifts the mark.
  ring->MarkEndOfData();

  ring->Clear();
  EXPECT_EQ(ring->BufferedFrames(), 0);
  EXPECT_FALSE(ring->end_of_data());
  EXPECT_TRUE(log.empty());  // Callbacks run only on the reading side.
  EXPECT_EQ(ring->PendingCallbacks(), 2);
  // No frames are there to take, yet the call still runs the callbacks that Clear made due.
  EXPECT_EQ(ring->ReadOutput(out.data(), 32), 0);
  EXPECT_THAT(log, ElementsAre(1, 2));
}

TEST(AudioRingBufferTest, TakenCallbacksLeaveTheRingOldestFirst) {
  auto ring = NewRing(64, 1);
  std::vector<int> log;
  std::vector<int16> out(64);
  for (int id = 1; id <= 3; ++id) {
    ASSERT_TRUE(ring->Write(Ramp(5).data(), 5));
    ring->AddCallback(new LoggingCallback(id, &log));
  }
  std::vector<Runnable*> taken = {nullptr};  // Appended after what is there.
  ring->TakeCallbacks(&taken);
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[0], nullptr);
  EXPECT_EQ(ring->PendingCallbacks(), 0);
  // The audio stays; reading it runs nothing any more.
  ASSERT_TRUE(ring->Read(out.data(), 15));
  EXPECT_TRUE(log.empty());
  // The callbacks now belong to this test, and Run deletes each. Index 0 is the null entry put in
  // beforehand, so the loop starts at 1.
  for (size_t i = 1; i < taken.size(); ++i) taken[i]->Run();
  EXPECT_THAT(log, ElementsAre(1, 2, 3));
}

TEST(AudioRingBufferTest, OutputTakesWholeBuffersUntilTheEndOfData) {
  auto ring = NewRing(1024, 2);
  std::vector<int> log;
  // Filled with -1 so that a sample that ReadOutput leaves unwritten differs from silence.
  std::vector<int16> out(2 * 256, -1);
  ASSERT_TRUE(ring->Write(Ramp(2 * 300).data(), 300));
  ring->AddCallback(new LoggingCallback(1, &log));

  EXPECT_EQ(ring->ReadOutput(out.data(), 256), 256);
  EXPECT_THAT(out, ::testing::ElementsAreArray(Ramp(2 * 256)));
  // A tail of 44 frames: the output waits for more while data may follow.
  std::fill(out.begin(), out.end(), -1);
  // Nothing is taken, but the whole buffer must still be overwritten with silence.
  EXPECT_EQ(ring->ReadOutput(out.data(), 256), 0);
  EXPECT_THAT(out, Each(0));
  EXPECT_TRUE(log.empty());

  ring->MarkEndOfData();
  EXPECT_TRUE(ring->end_of_data());
  // The last 44 frames are 88 samples, which start at value 512 because the first read took 2 ×
  // 256. With them the callback's 300 frames are complete.
  EXPECT_EQ(ring->ReadOutput(out.data(), 256), 44);
  EXPECT_THAT(std::vector<int16>(out.begin(), out.begin() + 88),
              ::testing::ElementsAreArray(Ramp(88, 512)));
  EXPECT_THAT(std::vector<int16>(out.begin() + 88, out.end()), Each(0));
  EXPECT_THAT(log, ElementsAre(1));

  // New samples continue the stream: whole buffers again.
  ASSERT_TRUE(ring->Write(Ramp(20).data(), 10));
  EXPECT_FALSE(ring->end_of_data());
  EXPECT_EQ(ring->ReadOutput(out.data(), 256), 0);
  EXPECT_EQ(ring->BufferedFrames(), 10);
}

TEST(AudioRingBufferTest, PendingCallbacksAreReleasedWithoutRunning) {
  std::vector<int> log;
  int destroyed = 0;
  {
    auto ring = NewRing(16, 1);
    // The frames are never read, so the callback is still pending when the ring goes out of scope.
    ASSERT_TRUE(ring->Write(Ramp(4).data(), 4));
    ring->AddCallback(new LoggingCallback(1, &log, &destroyed));
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(destroyed, 1);
}

// The worker and audio threads at once: every sample arrives once and in
// order, and each utterance's callback runs in the read that takes its last
// frame, the tail of every utterance included.
TEST(AudioRingBufferTest, WriterAndReaderThreads) {
  const int kChannels = 2;
  // Some lengths are below the reader's 64 frames, one matches it, and others exceed the ring's
  // 256, so that the writer has to wait for room.
  const std::vector<int> lengths = {1, 37, 300, 1000, 5, 257, 64, 2000, 3};
  auto ring = NewRing(256, kChannels);
  // Sized before the threads start, so no slot moves. The reader looks at a slot only after the
  // callback for it has run.
  std::vector<int64> end_frames(lengths.size());
  // Changed by callbacks alone, which run inside the reader's ReadOutput, so the writer never
  // touches it.
  std::vector<int> completed;

  std::thread writer([&] {
    // Counts frames, and both channels of a frame carry the same value. The lengths add up to
    // 3667, which fits 16 bits.
    int16 next = 0;
    int64 written = 0;
    for (size_t u = 0; u < lengths.size(); ++u) {
      for (int left = lengths[u]; left > 0;) {
        // At most 50 frames, well under the ring's 256, so the wait for room below can end.
        const int block = std::min(left, 50);
        std::vector<int16> samples;
        for (int i = 0; i < block; ++i, ++next) {
          for (int c = 0; c < kChannels; ++c) samples.push_back(next);
        }
        while (ring->FreeFrames() < block) std::this_thread::yield();
        // Room found by the only writer stays there.
        CHECK(ring->Write(samples.data(), block));
        left -= block;
        written += block;
      }
      // Must be stored before the callback is attached, since the reader may run it and look up
      // this slot at once.
      end_frames[u] = written;
      ring->AddCallback(new LoggingCallback(static_cast<int>(u), &completed));
      ring->MarkEndOfData();
    }
  });

  std::vector<int16> received;
  std::vector<int16> out(kChannels * 64);
  while (completed.size() < lengths.size()) {
    const size_t before = completed.size();
    const int64 frames_before = received.size() / kChannels;
    const int32 n = ring->ReadOutput(out.data(), 64);
    // Keeps the n frames taken from the ring and leaves out the silence that pads the buffer.
    received.insert(received.end(), out.begin(), out.begin() + n * kChannels);
    for (size_t i = before; i < completed.size(); ++i) {
      const int64 end = end_frames[completed[i]];
      // Equality is allowed: the reader may take an utterance's last frames between Write and
      // AddCallback, and the callback is then due at the next read.
      EXPECT_LE(frames_before, end) << "utterance " << completed[i];
      EXPECT_GE(frames_before + n, end) << "utterance " << completed[i];
    }
    if (n == 0) std::this_thread::yield();
  }
  writer.join();

  std::vector<int> in_order(lengths.size());
  std::iota(in_order.begin(), in_order.end(), 0);
  EXPECT_EQ(completed, in_order);
  const int total = std::accumulate(lengths.begin(), lengths.end(), 0);
  ASSERT_EQ(static_cast<int>(received.size()), total * kChannels);
  for (int i = 0; i < total; ++i) {
    ASSERT_EQ(received[kChannels * i], static_cast<int16>(i));
    ASSERT_EQ(received[kChannels * i + 1], static_cast<int16>(i));
  }
}

}  // namespace
}  // namespace zovoru_client_synthesis_service
