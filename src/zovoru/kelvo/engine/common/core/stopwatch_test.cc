/*
 * Checks the stopwatch's rounding and its handling of repeated Start and Stop calls against a
 * scripted clock. A test queues readings before the calls that consume them, and FakeClock hands
 * out one per read and counts the reads. The queue and the counter are globals because the clock
 * is a plain function pointer that carries no state, so the fixture resets both before each test.
 */
#include "zovoru/kelvo/engine/common/core/stopwatch.h"

#include <deque>
#include <utility>

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

// Readings handed out by the fake clock, in order; each read takes one.
std::deque<std::pair<int64, int32>> readings;
int reads = 0;

void FakeClock(int64* seconds, int32* microseconds) {
  ++reads;
  // A failed ASSERT returns from this void function, so front() is not reached on an empty queue.
  ASSERT_FALSE(readings.empty()) << "unexpected clock read";
  *seconds = readings.front().first;
  *microseconds = readings.front().second;
  readings.pop_front();
}

class StopwatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    readings.clear();
    reads = 0;
  }
};

TEST_F(StopwatchTest, IntervalRoundsDownToWholeMilliseconds) {
  struct {
    int64 s0;
    int32 u0;
    int64 s1;
    int32 u1;
    int64 ms;
  } cases[] = {
      {10, 999900, 11, 100, 0},  // 200 us across a second boundary
      {10, 500000, 12, 499999, 1999},
      {0, 0, 0, 1999, 1},
      {0, 1, 0, 0, -1},  // -1 us borrows a millisecond
      {0, 1500, 0, 0, -2},
      {20, 0, 19, 998500, -2},  // clock set back
      {0, 0, 3, 0, 3000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Stopwatch::IntervalMs(c.s0, c.u0, c.s1, c.u1), c.ms)
        << c.s0 << "." << c.u0 << " -> " << c.s1 << "." << c.u1;
  }
}

TEST_F(StopwatchTest, StoppedStopwatchReadsNoClock) {
  Stopwatch watch(&FakeClock);
  EXPECT_EQ(watch.ElapsedMs(), 0.0);
  watch.Stop();
  EXPECT_EQ(watch.ElapsedMs(), 0.0);
  {
    Stopwatch running(&FakeClock);
    readings.push_back({1, 0});
    running.Start();
  }  // destroyed while running
  EXPECT_EQ(reads, 1);
}

TEST_F(StopwatchTest, SumsIntervalsRoundedOneByOne) {
  Stopwatch watch(&FakeClock);
  // Each 1600 us interval is cut to 1 ms before it is added, giving 2; the single 3200 us interval
  // below gives 3.
  readings = {{0, 0}, {0, 1600}, {1, 0}, {1, 1600}};
  watch.Start();
  watch.Stop();
  watch.Start();
  watch.Stop();
  EXPECT_EQ(watch.ElapsedMs(), 2.0);
  watch.Stop();  // a second Stop changes nothing
  EXPECT_EQ(watch.ElapsedMs(), 2.0);
  EXPECT_EQ(reads, 4);

  Stopwatch single(&FakeClock);
  readings = {{0, 0}, {0, 3200}};
  single.Start();
  single.Stop();
  EXPECT_EQ(single.ElapsedMs(), 3.0);
}

TEST_F(StopwatchTest, SecondStartKeepsTheFirstStartTime) {
  Stopwatch watch(&FakeClock);
  readings = {{5, 0}, {5, 500000}};
  watch.Start();
  watch.Start();  // reads no clock
  watch.Stop();
  EXPECT_EQ(watch.ElapsedMs(), 500.0);
  EXPECT_EQ(reads, 2);
}

TEST_F(StopwatchTest, BackwardClockIsAddedUnclamped) {
  Stopwatch watch(&FakeClock);
  // IntervalMs gives -1000 for the seconds plus 1998500 / 1000 - 1000 = 998, so -2.
  readings = {{20, 0}, {19, 998500}};
  watch.Start();
  watch.Stop();
  EXPECT_EQ(watch.ElapsedMs(), -2.0);
}

TEST_F(StopwatchTest, WallClockGivesMicrosecondsWithinASecond) {
  int64 seconds = 0;
  // Starts out of range, so the check fails if WallClock leaves it unwritten.
  int32 microseconds = -1;
  Stopwatch::WallClock(&seconds, &microseconds);
  EXPECT_GT(seconds, 0);
  EXPECT_GE(microseconds, 0);
  EXPECT_LT(microseconds, 1000000);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
