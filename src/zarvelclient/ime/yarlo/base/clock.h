// The analyzer's clock: a replaceable clock object behind a static facade.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_CLOCK_H_
#define ZARVELCLIENT_IME_YARLO_BASE_CLOCK_H_

#include <ctime>

#include "base/integral_types.h"

namespace yarlo {

class ClockInterface {
 public:
  virtual ~ClockInterface() = default;
  virtual void CurrentTimeOfDay(uint64* seconds, uint32* microseconds) = 0;
  virtual uint64 CurrentTime() = 0;
  // UTC calendar time of now plus `offset` plus the zone offset.
  virtual bool CurrentCalendarTime(int64 offset, struct tm* out) = 0;
  virtual uint64 TickFrequency() = 0;
  virtual uint64 CurrentTicks() = 0;
  virtual void SetZoneOffset(int32 seconds) = 0;
};

class Clock {
 public:
  static void CurrentTimeOfDay(uint64* seconds, uint32* microseconds);
  static uint64 CurrentTime();
  static bool CurrentCalendarTime(struct tm* out, int offset);
  static uint64 TickFrequency();
  static uint64 CurrentTicks();
  static void SetZoneOffset(int32 seconds);
  // Installs a clock used instead of the system's (not owned); null returns
  // to the system clock.
  static void SetClockOverride(ClockInterface* clock);

 private:
  Clock() = delete;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_CLOCK_H_
