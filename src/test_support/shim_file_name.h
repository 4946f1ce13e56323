// What the LD_PRELOAD shims of the tests ask of a descriptor: whether the
// file it has open is one the test named. Header-only, so that each shim
// stays one object with no library of its own.
#ifndef TEST_SUPPORT_SHIM_FILE_NAME_H_
#define TEST_SUPPORT_SHIM_FILE_NAME_H_

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace test_support {

// Whether the file open as `fd` has a name (the link of its descriptor in
// /proc/self/fd) that holds `part`.
inline bool FileNameHolds(int fd, const char* part) {
  char link[64];
  std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  char name[4096];
  const ssize_t size = readlink(link, name, sizeof(name) - 1);
  if (size <= 0) return false;
  name[size] = '\0';
  return std::strstr(name, part) != nullptr;
}

}  // namespace test_support

#endif  // TEST_SUPPORT_SHIM_FILE_NAME_H_
