// The pages of a region of memory that are resident in the test's process:
// the tests of the mappings whose pages the engine drops after a load.
#ifndef TEST_SUPPORT_RESIDENT_PAGES_H_
#define TEST_SUPPORT_RESIDENT_PAGES_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace test_support {

// The pages of the `size` bytes at `data` that are resident in this
// process (the present bit of /proc/self/pagemap), or -1 when it cannot be
// read.
inline int ResidentPages(const char* data, size_t size) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(data) / page;
  const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + size - 1) / page;
  const int fd = open("/proc/self/pagemap", O_RDONLY);
  if (fd < 0) return -1;
  int resident = 0;
  for (uintptr_t p = first; p <= last; ++p) {
    uint64_t entry = 0;
    if (pread(fd, &entry, sizeof(entry),
              static_cast<off_t>(p * sizeof(entry))) != sizeof(entry)) {
      resident = -1;
      break;
    }
    resident += static_cast<int>(entry >> 63);
  }
  close(fd);
  return resident;
}

}  // namespace test_support

#endif  // TEST_SUPPORT_RESIDENT_PAGES_H_
