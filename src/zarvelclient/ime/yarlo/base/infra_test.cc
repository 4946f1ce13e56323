// Tests of the locks, once-only calls, singletons, clock, event, system
// utilities and serialized string arrays.
#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/base/clock.h"
#include "zarvelclient/ime/yarlo/base/mutex.h"
#include "zarvelclient/ime/yarlo/base/serialized_string_array.h"
#include "zarvelclient/ime/yarlo/base/singleton.h"
#include "zarvelclient/ime/yarlo/base/system_util.h"
#include "zarvelclient/ime/yarlo/base/unnamed_event.h"

namespace yarlo {
namespace {

std::atomic<int> once_runs{0};
void CountRun() {
  // The pause keeps the first run going while the other threads arrive, so that they meet a call
  // in progress and not a finished one.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ++once_runs;
}

TEST(OnceTest, RunsOnceAndAgainAfterReset) {
  static OnceState once = {0, 0};
  // A null state or a null function makes the call do nothing. The null function must not mark the
  // state as done either, or the threads below would never run CountRun.
  CallOnce(nullptr, &CountRun);
  CallOnce(&once, nullptr);
  EXPECT_EQ(once_runs, 0);
  std::vector<std::thread> threads;
  std::atomic<int> finished_after_run{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      CallOnce(&once, &CountRun);
      // Checked right after CallOnce returns: a caller that did not wait for the running call
      // could still see 0 here and the final count would stay below 4.
      if (once_runs == 1) ++finished_after_run;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(once_runs, 1);
  EXPECT_EQ(finished_after_run, 4);
  // After the reset the same state lets the function run a second time.
  ResetOnce(&once);
  CallOnce(&once, &CountRun);
  EXPECT_EQ(once_runs, 2);
}

// Tracks how many instances exist, so the test can see creation and deletion without touching the
// object.
struct Counted {
  static int alive;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(SingletonTest, CreatesOnceAndAgainAfterDeletion) {
  // Other singletons may have registered cleanups earlier in the process, so the test compares
  // against this count and not against zero.
  const uint32 before = SingletonCleanup::count();
  Counted* a = Singleton<Counted>::get();
  EXPECT_EQ(Singleton<Counted>::get(), a);
  EXPECT_EQ(Counted::alive, 1);
  // Two calls to get added one cleanup: only creation registers.
  EXPECT_EQ(SingletonCleanup::count(), before + 1);
  Singleton<Counted>::Delete();
  EXPECT_EQ(Counted::alive, 0);
  // After Delete the next get builds a new object instead of handing out the old pointer.
  Singleton<Counted>::get();
  EXPECT_EQ(Counted::alive, 1);
}

TEST(LockTest, RecursiveMutex) {
  Mutex m;
  m.Lock();
  // The thread already holds the mutex, so success here shows that it is recursive. Each
  // successful lock needs its own Unlock, hence the two below.
  EXPECT_TRUE(m.TryLock());
  m.Unlock();
  m.Unlock();
  EXPECT_FALSE(ReaderWriterLock::SupportsConcurrentReaders());
}

// Returns constants the system clock would not give, such as a frequency of 7 against 1000000, so
// a test can tell which clock answered.
class FixedClock : public ClockInterface {
 public:
  void CurrentTimeOfDay(uint64* s, uint32* us) override {
    *s = 1000;
    *us = 250;
  }
  uint64 CurrentTime() override { return 0; }
  bool CurrentCalendarTime(int64 offset, struct tm* out) override {
    const time_t t = offset;
    return gmtime_r(&t, out) != nullptr;
  }
  uint64 TickFrequency() override { return 7; }
  uint64 CurrentTicks() override { return 8; }
  void SetZoneOffset(int32) override {}
};

TEST(ClockTest, SystemClockAndOverride) {
  EXPECT_EQ(Clock::TickFrequency(), 1000000u);
  Clock::SetZoneOffset(32400);
  // The calendar time, shifted by the zone and the offset (9 h - 1 h), is a
  // time between the clock's readings before and after it.
  const time_t before = std::time(nullptr);
  struct tm tm_now;
  ASSERT_TRUE(Clock::CurrentCalendarTime(&tm_now, -3600));
  const time_t after = std::time(nullptr);
  // timegm undoes the UTC breakdown, and 28800 is the combined shift, 32400 - 3600. What is left
  // is the plain time, comparable with the two readings.
  const time_t shifted = timegm(&tm_now) - 28800;
  EXPECT_GE(shifted, before);
  EXPECT_LE(shifted, after);
  // The system clock is a shared singleton, so its offset is put back for whatever runs later.
  Clock::SetZoneOffset(0);
  FixedClock fixed;
  Clock::SetClockOverride(&fixed);
  EXPECT_EQ(Clock::TickFrequency(), 7u);
  uint64 s;
  uint32 us;
  Clock::CurrentTimeOfDay(&s, &us);
  EXPECT_EQ(s, 1000u);
  // The override is not owned and points at a local object, so it must be removed before that
  // object goes out of scope.
  Clock::SetClockOverride(nullptr);
  EXPECT_GT(Clock::CurrentTicks(), 1000000u);
}

TEST(EventTest, AutoResetAndTimeouts) {
  UnnamedEvent event;
  EXPECT_TRUE(UnnamedEvent::IsUsable());
  EXPECT_TRUE(event.Notify());
  // Signals do not add up: two notifications leave one, which the first Wait consumes, and the
  // second Wait times out at once.
  EXPECT_TRUE(event.Notify());
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  std::thread notifier([&] { event.Notify(); });
  // A negative timeout waits without limit. The order of the threads does not matter, since a
  // notification sent first stays set until it is waited for.
  EXPECT_TRUE(event.Wait(-1));
  notifier.join();
  // The arguments are seconds, microseconds and a timeout in milliseconds: 100 s + 0.6 s + 1.5 s =
  // 102.1 s, so the nanoseconds must carry into the seconds.
  const struct timespec d = EventDeadline(100, 600000, 1500);
  EXPECT_EQ(d.tv_sec, 102);
  EXPECT_EQ(d.tv_nsec, 100000000);
}

TEST(SystemUtilTest, FixedAnswersAndCleanups) {
  EXPECT_EQ(SystemUtil::GetServerPath(), "/usr/lib/yarlo/yarlo_server");
  EXPECT_EQ(SystemUtil::GetDocumentDirectory(), "/usr/lib/yarlo/documents");
  // The user directory is still "/" here, and joining must not double its slash.
  EXPECT_EQ(SystemUtil::GetCrashReportDirectory(), "/CrashReports");
  SystemUtil::SetUserDirectory("/tmp/u");
  EXPECT_EQ(SystemUtil::GetCrashReportDirectory(), "/tmp/u/CrashReports");
  // Puts back the root directory that the first check found, as the setting is shared by the
  // process.
  SystemUtil::SetUserDirectory("/");
  EXPECT_EQ(SystemUtil::GetUserNameAsString(), "username");
  EXPECT_EQ(SystemUtil::GetOsName(), "Linux");
  EXPECT_TRUE(SystemUtil::IsLittleEndian());
  EXPECT_FALSE(SystemUtil::GetHostFlag());
  // The flag is off by default and mode 2 turns it on; 0 restores the default, and 3 is out of
  // range and ends the process.
  SystemUtil::SetHostFlagMode(2);
  EXPECT_TRUE(SystemUtil::GetHostFlag());
  SystemUtil::SetHostFlagMode(0);
  EXPECT_DEATH(SystemUtil::SetHostFlagMode(3),
               "Unexpected mode specified.  mode = 3");
}

std::string order;
void CleanA() { order += "A"; }
void CleanB() { order += "B"; }
void CleanC() { order += "C"; }

TEST(SystemUtilTest, CleanupsRunLastFirst) {
  // The block runs in a child process, so emptying and filling the cleanup list does not disturb
  // this one. The first RunAll clears earlier registrations. Exit code 1 would mean a wrong order
  // or a leftover count, and 0 that a 257th cleanup was accepted; 255 is the refusal when the list
  // is full.
  EXPECT_EXIT(
      {
        SingletonCleanup::RunAll();
        SingletonCleanup::Register(&CleanA);
        SingletonCleanup::Register(&CleanB);
        SingletonCleanup::Register(&CleanC);
        SingletonCleanup::RunAll();
        if (order != "CBA" || SingletonCleanup::count() != 0) std::exit(1);
        for (int i = 0; i < 256; ++i) SingletonCleanup::Register(&CleanA);
        SingletonCleanup::Register(&CleanA);
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "");
}

// Lays the words out in the machine's own byte order, so the expected images hold on a
// little-endian system.
std::string Image(std::initializer_list<uint32> words,
                  const std::string& tail) {
  std::string s;
  for (uint32 w : words) s.append(reinterpret_cast<const char*>(&w), 4);
  return s + tail;
}

TEST(SerializedStringArrayTest, BuildsAndVerifies) {
  std::unique_ptr<uint32[]> buffer;
  const StringPiece image =
      SerializedStringArray::BuildImage({"a", "bc"}, &buffer);
  // The count comes first, then an offset and a length per string. Two strings need 4 + 2 * 8 = 20
  // bytes of index, so "a" starts at 20 and, after its NUL, "bc" at 22.
  EXPECT_EQ(image.ToString(),
            Image({2, 20, 1, 22, 2}, std::string("a\0bc\0", 5)));
  // The image is 25 bytes long but the buffer consists of 4-byte words, so byte 25 is padding and
  // must be zero.
  EXPECT_EQ(reinterpret_cast<const char*>(buffer.get())[25], '\0');
  SerializedStringArray array;
  EXPECT_EQ(array.size(), 0u);
  EXPECT_TRUE(array.begin() == array.end());
  ASSERT_TRUE(array.Init(image));
  EXPECT_EQ(array.size(), 2u);
  EXPECT_EQ(array[1], "bc");
  EXPECT_EQ(array.end() - array.begin(), 2);
  // The length comes from the index and not from a search for NUL, so a zero byte inside a string
  // survives.
  const std::string with_zero("x\0y", 3);
  std::unique_ptr<uint32[]> buffer2;
  const StringPiece z =
      SerializedStringArray::BuildImage({with_zero}, &buffer2);
  ASSERT_TRUE(array.Init(z));
  EXPECT_EQ(array[0].ToString(), with_zero);
  std::unique_ptr<uint32[]> buffer3;
  // With no strings the image is the count word alone.
  EXPECT_EQ(SerializedStringArray::BuildImage({}, &buffer3).size(), 4);

  // Images that are well formed or broken in one way each. The count 536870912 times 8 is 2^32,
  // which becomes 0 in 32 bits, so a wrapped index size must not pass. Two entries sharing offset
  // 20 are rejected as well, while unused bytes between the index and a string are allowed.
  struct Case {
    std::string data;
    bool ok;
  } cases[] = {
      {Image({0}, ""), true},
      {"abc", false},
      {Image({1}, std::string(7, '\0')), false},
      {Image({536870912}, std::string(96, '\0')), false},
      {Image({1, 4, 1}, std::string("a\0", 2)), false},  // into the index
      {Image({1, 12, 1}, "a"), false},                   // no terminator
      {Image({1, 12, 1}, "ab"), false},                  // not zero
      {Image({2, 20, 1, 20, 1}, std::string("a\0b\0", 4)), false},
      {Image({1, 14, 1}, std::string("..a\0", 4)), true},  // a gap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SerializedStringArray::VerifyData(c.data), c.ok);
  }
  // Loaded with good data first, so that the failed Init below is seen to empty the array and not
  // to keep the old contents.
  ASSERT_TRUE(array.Init(image));
  EXPECT_FALSE(array.Init("abc"));
  EXPECT_EQ(array.size(), 0u);
  // Init reports bad data by returning false; Assign takes valid data as a precondition and ends
  // the process otherwise.
  EXPECT_DEATH(array.Assign("abc"), "VerifyData");
}

}  // namespace
}  // namespace yarlo
