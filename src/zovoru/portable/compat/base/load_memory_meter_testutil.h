// Test helpers of the load memory meter.
#ifndef ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_TESTUTIL_H_
#define ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_TESTUTIL_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace load_testing {

// The lines of a log that say a load was refused (" is refused: ").
inline std::vector<std::string> RefusalLines(const std::string& log) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find(" is refused: ") != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Runs a load under fixed bounds from nothing up to the most it holds,
// `step` bytes apart (finer than the smallest block, each allocation of the
// load is the one refused at some bound). `run(bound)` runs the load within
// `bound` (through RunWithinLoadBound), frees what it made and says whether
// it ran within the bound. A refused run must give back all it took: the
// count of a scope around it comes back to where it began. Returns how many
// runs were refused.
inline int SweepLoadBounds(const std::function<bool(int64_t bound)>& run,
                           int64_t step = 8) {
  // Twice: a first run also makes whatever the process makes once.
  int64_t peak = 0;
  for (int k = 0; k < 2; ++k) {
    LoadMemoryScope scope(LoadBound::Fixed("the sweep", int64_t{1} << 40));
    EXPECT_TRUE(run(int64_t{1} << 40));
    peak = scope.peak_bytes();
  }
  int refused = 0;
  for (int64_t bound = 0; bound <= peak; bound += step) {
    LoadMemoryScope around(LoadBound::Fixed("around", int64_t{1} << 40));
    const int64_t before = around.live_bytes();
    if (run(bound)) continue;
    ++refused;
    around.Close();
    EXPECT_EQ(around.live_bytes(), before) << "refused at " << bound;
    if (around.live_bytes() != before) break;
  }
  return refused;
}

// Runs `run` (which frees all it makes, or throws std::bad_alloc) once
// within a bound it never meets, then within fixed bounds at `points` - 1
// points spread below the most that took: each run that a refusal stops
// must give back all it took (its scope's count ends at nothing). Returns
// how many of those runs were refused. What the process makes once (the
// first exception's unwinder) is made first, outside the accounts; what
// the run's own first use makes, the caller makes before.
inline int RefuseBelowThePeak(int points, const std::function<void()>& run) {
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  int64_t whole = 0;
  {
    LoadMemoryScope scope(LoadBound::Fixed("the whole run", int64_t{1} << 30));
    run();
    whole = scope.peak_bytes();
  }
  int refused = 0;
  for (int point = 1; point < points; ++point) {
    SCOPED_TRACE(point);
    LoadMemoryScope scope(LoadBound::Fixed("the run", whole * point / points));
    try {
      run();
    } catch (const std::bad_alloc&) {
      ++refused;
    }
    // The load ends before anything is told (its account refuses every
    // allocation until then).
    scope.Close();
    EXPECT_EQ(scope.live_bytes(), 0);
  }
  return refused;
}

}  // namespace load_testing
}  // namespace zovoru

#endif  // ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_TESTUTIL_H_
