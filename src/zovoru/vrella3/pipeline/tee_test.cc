#include "zovoru/vrella3/pipeline/tee.h"

#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace {

using vrella::InputStream;
using vrella::Object;

constexpr std::chrono::seconds kSafetyTimeout(60);

struct Int : public Object {
  explicit Int(int value) : value(value) {}
  const int value;
};

int ValueOf(const std::shared_ptr<const Object>& object) {
  const Int* i = dynamic_cast<const Int*>(object.get());
  return i == nullptr ? -1 : i->value;
}

template <typename F>
auto Spawn(F fn) -> std::future<decltype(fn())> {
  typedef decltype(fn()) R;
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  std::future<R> result = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  return result;
}

template <typename R>
bool Ready(const std::future<R>& f) {
  return f.wait_for(kSafetyTimeout) == std::future_status::ready;
}

// Hands out 1, 2, ..., count, then `end` for ever; remembers its objects
// weakly so tests can see when the tee lets go of them.
class CountingStream : public InputStream {
 public:
  CountingStream(int count, Res end) : count_(count), end_(std::move(end)) {
    set_name("source");
  }
  Res Read(std::shared_ptr<const Object>* out) override {
    ++reads_;
    if (produced_.size() == static_cast<size_t>(count_)) return end_;
    auto object = std::make_shared<const Int>(produced_.size() + 1);
    produced_.push_back(object);
    *out = object;
    return Res();
  }
  int reads() const { return reads_; }
  // Whether the i-th object (from 1) is still held by anybody.
  bool Alive(int i) const { return !produced_[i - 1].expired(); }

 private:
  const int count_;
  const Res end_;
  int reads_ = 0;
  std::vector<std::weak_ptr<const Object>> produced_;
};

// Reads one value; the value, or the status code when the read fails.
int ReadValue(InputStream* stream) {
  std::shared_ptr<const Object> out;
  const Res r = stream->Read(&out);
  return r.ok() ? ValueOf(out) : r.code();
}

TEST(TeeTest, OneSiblingKeepsNothingBuffered) {
  auto source =
      std::make_shared<CountingStream>(2, Res::Bare(vrella::END_OF_STREAM));
  std::shared_ptr<InputStream> sibling = InputStream::Tee(source);
  std::shared_ptr<const Object> out;
  ASSERT_TRUE(sibling->Read(&out).ok());
  EXPECT_EQ(ValueOf(out), 1);
  out.reset();
  EXPECT_FALSE(source->Alive(1));
  EXPECT_EQ(ReadValue(sibling.get()), 2);
  EXPECT_EQ(ReadValue(sibling.get()), vrella::END_OF_STREAM);
  EXPECT_EQ(ReadValue(sibling.get()), vrella::END_OF_STREAM);
  EXPECT_EQ(source->reads(), 3);  // the end is read once and kept
}

TEST(TeeTest, LaggingSiblingGetsTheSameObjectsFromTheBuffer) {
  auto source =
      std::make_shared<CountingStream>(3, Res::Bare(vrella::END_OF_STREAM));
  std::shared_ptr<InputStream> a = InputStream::Tee(source);
  std::shared_ptr<InputStream> b = InputStream::Tee(source);
  std::vector<std::shared_ptr<const Object>> seen_by_a(3);
  for (auto& object : seen_by_a) ASSERT_TRUE(a->Read(&object).ok());
  EXPECT_EQ(ReadValue(a.get()), vrella::END_OF_STREAM);
  EXPECT_EQ(source->reads(), 4);
  for (const auto& expected : seen_by_a) {
    std::shared_ptr<const Object> out;
    ASSERT_TRUE(b->Read(&out).ok());
    EXPECT_EQ(out, expected);  // shared, not copied
  }
  std::shared_ptr<const Object> out;
  const Res end = b->Read(&out);
  EXPECT_EQ(end.code(), vrella::END_OF_STREAM);
  EXPECT_FALSE(end.has_error_data());
  EXPECT_EQ(source->reads(), 4);
  seen_by_a.clear();
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(source->Alive(i)) << i;
}

TEST(TeeTest, SourceErrorReachesEverySibling) {
  auto source = std::make_shared<CountingStream>(
      1, Res(vrella::STREAM_BROKEN, "pipe burst"));
  std::shared_ptr<InputStream> a = InputStream::Tee(source);
  std::shared_ptr<InputStream> b = InputStream::Tee(source);
  EXPECT_EQ(ReadValue(a.get()), 1);
  std::shared_ptr<const Object> out;
  Res r = a->Read(&out);
  EXPECT_EQ(r.code(), vrella::STREAM_BROKEN);
  EXPECT_EQ(r.message(), "pipe burst");
  EXPECT_EQ(ReadValue(b.get()), 1);
  r = b->Read(&out);
  EXPECT_EQ(r.code(), vrella::STREAM_BROKEN);
  EXPECT_EQ(r.message(), "pipe burst");
  EXPECT_EQ(source->reads(), 2);
}

TEST(TeeTest, CancelBeatsBufferedObjects) {
  auto source =
      std::make_shared<CountingStream>(3, Res::Bare(vrella::END_OF_STREAM));
  std::shared_ptr<InputStream> a = InputStream::Tee(source);
  std::shared_ptr<InputStream> b = InputStream::Tee(source);
  EXPECT_EQ(ReadValue(a.get()), 1);
  EXPECT_TRUE(b->Cancel().ok());  // a sibling's own cancel does nothing
  EXPECT_EQ(ReadValue(b.get()), 1);
  EXPECT_EQ(ReadValue(a.get()), 2);
  EXPECT_TRUE(source->Cancel().ok());
  std::shared_ptr<const Object> out;
  const Res r = b->Read(&out);
  EXPECT_EQ(r.code(), vrella::STREAM_CANCELED);
  EXPECT_FALSE(r.has_error_data());
  EXPECT_EQ(ReadValue(a.get()), vrella::STREAM_CANCELED);
}

TEST(TeeTest, DestroyingALaggingSiblingDropsWhatOnlyItNeeded) {
  auto source =
      std::make_shared<CountingStream>(4, Res::Bare(vrella::END_OF_STREAM));
  std::shared_ptr<InputStream> a = InputStream::Tee(source);
  std::shared_ptr<InputStream> b = InputStream::Tee(source);
  std::shared_ptr<InputStream> c = InputStream::Tee(source);
  EXPECT_EQ(ReadValue(a.get()), 1);
  EXPECT_EQ(ReadValue(a.get()), 2);
  EXPECT_EQ(ReadValue(a.get()), 3);
  EXPECT_EQ(ReadValue(c.get()), 1);  // c holds back 2 and 3
  b.reset();
  EXPECT_FALSE(source->Alive(1));
  EXPECT_TRUE(source->Alive(2));
  c.reset();
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(source->Alive(i)) << i;
  EXPECT_EQ(ReadValue(a.get()), 4);
  EXPECT_EQ(ReadValue(a.get()), vrella::END_OF_STREAM);
}

TEST(TeeTest, LastSiblingUnsplitsTheSource) {
  auto source =
      std::make_shared<CountingStream>(5, Res::Bare(vrella::END_OF_STREAM));
  std::shared_ptr<InputStream> a = InputStream::Tee(source);
  EXPECT_EQ(ReadValue(a.get()), 1);
  EXPECT_GT(source.use_count(), 1);  // held through the tee
  a.reset();
  EXPECT_EQ(source.use_count(), 1);
  // A fresh tee: splitting is allowed again after the earlier reads.
  std::shared_ptr<InputStream> b = InputStream::Tee(source);
  std::shared_ptr<InputStream> c = InputStream::Tee(source);
  EXPECT_EQ(ReadValue(b.get()), 2);
  EXPECT_EQ(ReadValue(c.get()), 2);
}

// A split that cannot have its memory fails with bad_alloc, whatever
// allocation it fails at (the bounds from nothing up to what a split takes
// fail it at each of them, and the largest lets it through), and leaves the
// tee as it was: it returns (a sibling half made never waits for the tee's
// lock), the source is held by no more than before (a first split that
// failed leaves it unsplit), and the siblings made before it, or after it,
// read every object.
TEST(TeeTest, SplitWithoutMemoryLeavesTheTeeAsItWas) {
  for (const bool first : {true, false}) {
    int failed = 0;
    int made_whole = 0;
    for (int64_t bytes = 0; bytes <= 512; bytes += 8) {
      SCOPED_TRACE(std::string(first ? "first" : "second") + " split, " +
                   std::to_string(bytes) + " bytes");
      auto source =
          std::make_shared<CountingStream>(3, Res::Bare(vrella::END_OF_STREAM));
      std::shared_ptr<InputStream> before;
      if (!first) before = InputStream::Tee(source);
      const long held = source.use_count();
      auto split = Spawn([&source, bytes] {
        zovoru::LoadMemoryScope bound(
            zovoru::LoadBound::Fixed("splitting", bytes));
        try {
          return InputStream::Tee(source);
        } catch (const std::bad_alloc&) {
          return std::shared_ptr<InputStream>();
        }
      });
      ASSERT_TRUE(Ready(split));
      std::shared_ptr<InputStream> made = split.get();
      if (made == nullptr) {
        ++failed;
        EXPECT_EQ(source.use_count(), held);
      } else {
        ++made_whole;
      }
      std::shared_ptr<InputStream> after = InputStream::Tee(source);
      for (InputStream* stream : {before.get(), made.get(), after.get()}) {
        if (stream == nullptr) continue;
        for (int value = 1; value <= 3; ++value) {
          EXPECT_EQ(ReadValue(stream), value);
        }
        EXPECT_EQ(ReadValue(stream), vrella::END_OF_STREAM);
      }
      // The last sibling gone, the source is unsplit.
      before.reset();
      made.reset();
      after.reset();
      EXPECT_EQ(source.use_count(), 1);
    }
    EXPECT_GT(failed, 1) << (first ? "first" : "second") << " split";
    EXPECT_GT(made_whole, 0) << (first ? "first" : "second") << " split";
  }
}

// A read that finds no memory, whatever allocation it fails at (the
// source's making of its object, or the tee's entry for it: the bounds from
// nothing up to what a read takes fail it at each, and the largest lets it
// through), throws std::bad_alloc to its reader and leaves the tee
// unlocked and not reading: the reader and its sibling each read again and
// get a failure, not a wait, for the object that the tee lost.
TEST(TeeTest, ReadWithoutMemoryFailsEverySiblingAndHoldsNoLock) {
  int failed = 0;
  int made_whole = 0;
  for (int64_t bytes = 0; bytes <= 512; bytes += 8) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes");
    auto source =
        std::make_shared<CountingStream>(3, Res::Bare(vrella::END_OF_STREAM));
    std::shared_ptr<InputStream> a = InputStream::Tee(source);
    std::shared_ptr<InputStream> b = InputStream::Tee(source);
    auto read = Spawn([&a, bytes] {
      zovoru::LoadMemoryScope bound(zovoru::LoadBound::Fixed("reading", bytes));
      try {
        std::shared_ptr<const Object> out;
        return a->Read(&out).ok() ? ValueOf(out) : -1;
      } catch (const std::bad_alloc&) {
        return 0;
      }
    });
    ASSERT_TRUE(Ready(read));
    const int value = read.get();
    if (value == 0) {
      ++failed;
      for (InputStream* stream : {a.get(), b.get()}) {
        auto again = Spawn([stream] { return ReadValue(stream); });
        ASSERT_TRUE(Ready(again));
        EXPECT_EQ(again.get(), vrella::GENERIC_STREAM_FAILURE);
      }
    } else {
      ++made_whole;
      EXPECT_EQ(value, 1);
      EXPECT_EQ(ReadValue(b.get()), 1);
      EXPECT_EQ(ReadValue(a.get()), 2);
    }
  }
  EXPECT_GT(failed, 1);
  EXPECT_GT(made_whole, 0);
}

TEST(TeeTest, ConnectStreamsAndNames) {
  auto source = std::make_shared<vrella::DataQueueStream>();
  source->set_name("input");
  auto sibling = std::dynamic_pointer_cast<vrella::TeeInputStream>(
      InputStream::Tee(source));
  ASSERT_NE(sibling, nullptr);
  EXPECT_EQ(sibling->name(), "input");
  EXPECT_EQ(sibling->stored_name(), "input_tee");

  auto target = std::make_shared<vrella::CopyStream>();
  EXPECT_TRUE(vrella::ConnectStreams(source, target).ok());
  source->Add(std::make_shared<const Int>(9));
  source->Close();
  EXPECT_EQ(ReadValue(target.get()), 9);
  EXPECT_EQ(ReadValue(target.get()), vrella::END_OF_STREAM);
  EXPECT_EQ(ReadValue(sibling.get()), 9);
}

TEST(TeeTest, RefusedConnectionLeavesTheSourceUnsplit) {
  auto source =
      std::make_shared<CountingStream>(1, Res::Bare(vrella::END_OF_STREAM));
  auto other =
      std::make_shared<CountingStream>(1, Res::Bare(vrella::END_OF_STREAM));
  std::shared_ptr<InputStream> target = InputStream::Tee(other);
  testing::internal::CaptureStderr();
  const Res r = vrella::ConnectStreams(source, target);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "TeeInputStream wraps another InputStream via constructor.  If "
                "the base stream needs Connect()ing, call Connect() before "
                "splitting via Tee()."),
            std::string::npos);
  EXPECT_EQ(r.code(), vrella::STREAM_NOT_CONNECTABLE);
  EXPECT_TRUE(r.has_error_data());
  EXPECT_EQ(source.use_count(), 1);
}

TEST(TeeDeathTest, SplitAfterReadEndsTheProcess) {
  auto source =
      std::make_shared<CountingStream>(1, Res::Bare(vrella::END_OF_STREAM));
  std::shared_ptr<InputStream> a = InputStream::Tee(source);
  ReadValue(a.get());
  EXPECT_DEATH(InputStream::Tee(source),
               "Check failed: !info_->read_called_ source: Tee.Split\\(\\) may "
               "not be called after reading from the stream.");
}

TEST(TeeTest, BoundedBufferRefusesToRunAheadWithoutLosingData) {
  auto source =
      std::make_shared<CountingStream>(3, Res::Bare(vrella::END_OF_STREAM));
  vrella::Tee tee(source, 2);
  std::shared_ptr<InputStream> a = tee.Split();
  std::shared_ptr<InputStream> b = tee.Split();
  EXPECT_EQ(ReadValue(a.get()), 1);
  EXPECT_EQ(ReadValue(a.get()), 2);
  std::shared_ptr<const Object> out;
  const Res r = a->Read(&out);
  EXPECT_EQ(r.code(), vrella::GENERIC_STREAM_FAILURE);
  EXPECT_EQ(r.message(),
            "Buffer too large: one stream isn't reading fast enough or one is "
            "reading too fast.");
  EXPECT_EQ(ReadValue(b.get()), 1);
  EXPECT_EQ(ReadValue(a.get()), 3);
  EXPECT_EQ(ReadValue(b.get()), 2);
  EXPECT_EQ(ReadValue(b.get()), 3);
  EXPECT_EQ(source->reads(), 3);
}

// A source whose Read blocks until the gate opens (cancelling it only cancels
// its tee), and tells when a reader is inside.
class GateStream : public InputStream {
 public:
  Res Read(std::shared_ptr<const Object>* out) override {
    mutex_.Lock();
    entered_ = true;
    cond_.SignalAll();
    while (!open_) cond_.Wait(&mutex_);
    mutex_.Unlock();
    *out = std::make_shared<const Int>(1);
    return Res();
  }
  void WaitUntilEntered() {
    mutex_.Lock();
    while (!entered_) cond_.Wait(&mutex_);
    mutex_.Unlock();
  }
  void Open() {
    mutex_.Lock();
    open_ = true;
    cond_.SignalAll();
    mutex_.Unlock();
  }

 private:
  Mutex mutex_;
  CondVar cond_;
  bool entered_ = false;
  bool open_ = false;
};

TEST(TeeTest, CancelWakesSiblingsWaitingForTheSource) {
  auto gate = std::make_shared<GateStream>();
  std::shared_ptr<InputStream> a = InputStream::Tee(gate);
  std::shared_ptr<InputStream> b = InputStream::Tee(gate);
  std::future<int> reader_a = Spawn([a] { return ReadValue(a.get()); });
  gate->WaitUntilEntered();
  std::future<int> reader_b = Spawn([b] { return ReadValue(b.get()); });
  EXPECT_TRUE(gate->Cancel().ok());
  ASSERT_TRUE(Ready(reader_b));  // without waiting for a's source read
  EXPECT_EQ(reader_b.get(), vrella::STREAM_CANCELED);

  gate->Open();
  ASSERT_TRUE(Ready(reader_a));
  // The read under way ends cancelled too: what the source made meanwhile
  // goes no further down the pipeline.
  EXPECT_EQ(reader_a.get(), vrella::STREAM_CANCELED);
  EXPECT_EQ(ReadValue(a.get()), vrella::STREAM_CANCELED);
}

TEST(TeeTest, SiblingsOnSeveralThreadsSeeEveryObjectInOrder) {
  constexpr int kCount = 2000;
  auto source = std::make_shared<CountingStream>(
      kCount, Res::Bare(vrella::END_OF_STREAM));
  std::vector<std::shared_ptr<InputStream>> siblings;
  for (int i = 0; i < 3; ++i) siblings.push_back(InputStream::Tee(source));
  std::vector<std::future<bool>> readers;
  for (const auto& sibling : siblings) {
    readers.push_back(Spawn([sibling] {
      for (int i = 1; i <= kCount; ++i) {
        if (ReadValue(sibling.get()) != i) return false;
      }
      return ReadValue(sibling.get()) == vrella::END_OF_STREAM;
    }));
  }
  for (std::future<bool>& reader : readers) {
    ASSERT_TRUE(Ready(reader));
    EXPECT_TRUE(reader.get());
  }
  EXPECT_EQ(source->reads(), kCount + 1);
}

}  // namespace
