// Test helpers of the load memory meter.
#ifndef ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_TESTUTIL_H_
#define ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_TESTUTIL_H_

#include <string>
#include <vector>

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

}  // namespace load_testing
}  // namespace zovoru

#endif  // ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_TESTUTIL_H_
