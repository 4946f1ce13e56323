/*
 * Checks the exact events a reporter sends and the results it hands back. Record stands in as the
 * client callback: it appends each call to the global event list and answers from the global
 * result queue. A test therefore queues results first, then drives the reporter and compares the
 * events. The fixture resets this shared state before each test.
 */
#include "zovoru/kelvo/engine/common/core/progress_reporter.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

struct Event {
  int32 code;
  std::string text;  // "<null>" for a null text
  bool operator==(const Event& other) const {
    return code == other.code && text == other.text;
  }
};

// Global because the callback is a plain function pointer and its opaque argument is null, which
// leaves Record no other way to reach the test's state.
std::vector<Event> events;
bool opaque_was_null = true;
// Results the callback returns, in order; 0 once they run out.
std::vector<int32> results;

int32 Record(void* opaque, int32 code, const char* text) {
  if (opaque != nullptr) opaque_was_null = false;
  // A std::string must not be built from a null pointer, so null gets a marker that also keeps it
  // distinct from an empty text.
  events.push_back({code, text == nullptr ? "<null>" : text});
  if (results.empty()) return 0;
  const int32 r = results.front();
  results.erase(results.begin());
  return r;
}

class ProgressReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    results.clear();
    opaque_was_null = true;
  }
  // The flag survives the events.clear() calls inside a test, so one bad call at any point still
  // fails here.
  void TearDown() override { EXPECT_TRUE(opaque_was_null); }

  ProgressReporter reporter_{&Record};
};

TEST_F(ProgressReporterTest, EventCodes) {
  // Must send nothing: a stray event would show up as an extra element in the list compared at the
  // end.
  EXPECT_EQ(reporter_.Start(1), 0);
  results = {7, 8, 9, 10, 11};
  EXPECT_EQ(reporter_.Start(100), 7);
  EXPECT_EQ(reporter_.Step(), 8);
  EXPECT_EQ(reporter_.StepWithMessage("half"), 9);
  EXPECT_EQ(reporter_.Message("note"), 10);
  EXPECT_EQ(reporter_.Finish(), 11);
  EXPECT_THAT(events,
              ::testing::ElementsAre(Event{100, "<null>"}, Event{1, "<null>"},
                                     Event{1, "half"}, Event{0, "note"},
                                     Event{-1, "<null>"}));
}

int CountTicks() {
  int ticks = 0;
  for (const Event& e : events) ticks += e.code == 1;
  return ticks;
}

TEST_F(ProgressReporterTest, AdvanceSpreadsTicksOverItems) {
  std::vector<int32> ticking_steps;
  for (int32 step = 0; step < 10; ++step) {
    // Cleared for each step so that the count covers this step alone.
    events.clear();
    reporter_.Advance(step, 10, 3);
    if (CountTicks() == 1) ticking_steps.push_back(step);
  }
  EXPECT_THAT(ticking_steps, ::testing::ElementsAre(0, 3, 6, 9));

  events.clear();
  reporter_.Advance(0, 3, 10);  // ratio 0.3: three ticks per step
  EXPECT_EQ(CountTicks(), 3);
  events.clear();
  reporter_.Advance(0, 1, 3);  // 1 / 0.33333334f truncates to 2
  EXPECT_EQ(CountTicks(), 2);
}

TEST_F(ProgressReporterTest, AdvanceResultIsTheLastNonZeroResult) {
  // Each Advance here ticks three times and so uses up all three queued results, leaving the queue
  // empty for the next case.
  results = {4, 0, 0};
  EXPECT_EQ(reporter_.Advance(0, 3, 10), 4);
  results = {0, 5, 0};
  EXPECT_EQ(reporter_.Advance(0, 3, 10), 5);
  results = {0, 0, 0};
  EXPECT_EQ(reporter_.Advance(0, 3, 10), 0);
  // 8 items over 2 ticks make every 4th step tick: step 4 takes the 6, while step 5 makes no call
  // and returns 0.
  results = {6};
  EXPECT_EQ(reporter_.Advance(4, 8, 2), 6);
  EXPECT_EQ(reporter_.Advance(5, 8, 2), 0);
}

TEST_F(ProgressReporterTest, AdvanceWithoutItemsOrTicksEmitsNothing) {
  EXPECT_EQ(reporter_.Advance(0, 0, 5), 0);
  EXPECT_EQ(reporter_.Advance(0, 5, 0), 0);
  EXPECT_EQ(reporter_.Advance(0, 0, 0), 0);
  EXPECT_EQ(reporter_.Advance(0, -3, 2), 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(ProgressReporterTest, AdvanceWithMessage) {
  // 8 items over 4 ticks make every 2nd step tick. Step 4 is a multiple of that and of the message
  // interval 2; step 3 is a multiple of neither.
  reporter_.AdvanceWithMessage("m", 4, 8, 2, 4);  // message and a tick
  reporter_.AdvanceWithMessage("m", 3, 8, 2, 4);  // neither
  reporter_.AdvanceWithMessage("n", 6, 8, 3, 4);  // both
  reporter_.AdvanceWithMessage("z", 0, 8, 0, 4);  // no interval: tick only
  EXPECT_THAT(events, ::testing::ElementsAre(Event{0, "m"}, Event{1, "<null>"},
                                             Event{0, "n"}, Event{1, "<null>"},
                                             Event{1, "<null>"}));
}

TEST_F(ProgressReporterTest, WithoutCallbackEverythingIsZero) {
  ProgressReporter silent;
  EXPECT_EQ(silent.Start(10), 0);
  EXPECT_EQ(silent.Step(), 0);
  EXPECT_EQ(silent.StepWithMessage("x"), 0);
  EXPECT_EQ(silent.Message("x"), 0);
  EXPECT_EQ(silent.Finish(), 0);
  EXPECT_EQ(silent.Advance(0, 3, 10), 0);
  // Step 0 with interval 1 would be due both a message and ticks, so the 0 comes from the missing
  // callback alone.
  EXPECT_EQ(silent.AdvanceWithMessage("x", 0, 3, 1, 10), 0);
  silent.set_callback(&Record);
  EXPECT_EQ(silent.callback(), &Record);
  silent.Step();
  EXPECT_EQ(events.size(), 1u);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
