/*
 * Answers each static Clock call through one clock object, picked anew every time: the installed
 * override when there is one, otherwise a shared system clock obtained from Singleton. A zone
 * offset belongs to the object that receives it, so the system clock's offset has no effect while
 * an override is installed.
 */
#include "zarvelclient/ime/yarlo/base/clock.h"

#include <sys/time.h>

#include "zarvelclient/ime/yarlo/base/singleton.h"

namespace yarlo {
namespace {

class ClockImpl : public ClockInterface {
 public:
  void CurrentTimeOfDay(uint64* seconds, uint32* microseconds) override {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    *seconds = static_cast<uint64>(tv.tv_sec);
    *microseconds = static_cast<uint32>(tv.tv_usec);
  }
  uint64 CurrentTime() override {
    return static_cast<uint64>(std::time(nullptr));
  }
  bool CurrentCalendarTime(int64 offset, struct tm* out) override {
    // The shift is added before the UTC breakdown, so the fields read as local time: zone 32400
    // with offset -3600 moves them 8 hours ahead. A negative offset wraps in the unsigned sum and
    // still comes out right.
    const time_t t = static_cast<time_t>(CurrentTime() + offset + zone_offset_);
    return gmtime_r(&t, out) != nullptr;
  }
  uint64 TickFrequency() override { return 1000000; }
  // Wall-clock microseconds, in step with TickFrequency, so a change of the system time moves them
  // too.
  uint64 CurrentTicks() override {
    uint64 sec;
    uint32 usec;
    CurrentTimeOfDay(&sec, &usec);
    return sec * 1000000 + usec;
  }
  void SetZoneOffset(int32 seconds) override { zone_offset_ = seconds; }

 private:
  int32 zone_offset_ = 0;
};

ClockInterface* clock_override = nullptr;

ClockInterface* GetClock() {
  return clock_override != nullptr ? clock_override
                                   : Singleton<ClockImpl>::get();
}

}  // namespace

void Clock::CurrentTimeOfDay(uint64* seconds, uint32* microseconds) {
  GetClock()->CurrentTimeOfDay(seconds, microseconds);
}
uint64 Clock::CurrentTime() { return GetClock()->CurrentTime(); }
bool Clock::CurrentCalendarTime(struct tm* out, int offset) {
  return GetClock()->CurrentCalendarTime(static_cast<int64>(offset), out);
}
uint64 Clock::TickFrequency() { return GetClock()->TickFrequency(); }
uint64 Clock::CurrentTicks() { return GetClock()->CurrentTicks(); }
void Clock::SetZoneOffset(int32 seconds) { GetClock()->SetZoneOffset(seconds); }
void Clock::SetClockOverride(ClockInterface* clock) { clock_override = clock; }

}  // namespace yarlo
