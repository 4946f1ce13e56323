// Helpers for tests of the platform layer.
#ifndef TV_TEST_UTIL_H_
#define TV_TEST_UTIL_H_

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tv/completion_callback.h"
#include "tv/platform.h"

namespace tv {

// Starts an asynchronous call with a callback that records its result, runs
// the main loop until idle and returns the result the callback got (the
// call's own result when it was not TV_OK_COMPLETIONPENDING).
inline int32_t RunToCompletion(
    const std::function<int32_t(const CompletionCallback&)>& call) {
  int32_t result = TV_OK_COMPLETIONPENDING;
  bool ran = false;
  const int32_t started = call(CompletionCallback([&](int32_t r) {
    result = r;
    ran = true;
  }));
  if (started != TV_OK_COMPLETIONPENDING) return started;
  Platform::Get()->main_loop()->RunUntilIdle();
  return ran ? result : TV_OK_COMPLETIONPENDING;
}

// The memory mapping of this process that holds `address`, as
// /proc/self/smaps describes it: the mapped file's path (empty for memory
// that is no file's) and the kilobytes of it resident now. False when no
// mapping holds the address.
struct MappingInfo {
  std::string path;
  int64_t rss_kb = 0;
};
inline bool FindMapping(const void* address, MappingInfo* info) {
  const uintptr_t wanted = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long start = 0, end = 0;  // NOLINT(runtime/int)
    int consumed = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %*s %*s%n", &start, &end,
                    &consumed) == 2 &&
        consumed > 0) {
      if (inside) return true;  // the next mapping begins
      inside = wanted >= start && wanted < end;
      if (inside) {
        std::string rest = line.substr(consumed);
        const size_t first = rest.find_first_not_of(' ');
        info->path = first == std::string::npos ? "" : rest.substr(first);
        info->rss_kb = 0;
      }
      continue;
    }
    if (inside && line.compare(0, 4, "Rss:") == 0) {
      std::istringstream(line.substr(4)) >> info->rss_kb;
    }
  }
  return inside;
}

}  // namespace tv

#endif  // TV_TEST_UTIL_H_
