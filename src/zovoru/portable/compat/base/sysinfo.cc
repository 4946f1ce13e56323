#include "zovoru/portable/compat/base/sysinfo.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/logging.h"

namespace {

const char kProcSelfStat[] = "/proc/self/stat";

// The file is read in chunks of this many bytes.
const int kChunkSize = 4096;

}  // namespace

namespace sysinfo_internal {

bool VReadStatField(const char* path, int field, const char* format,
                    va_list args) {
  FILE* file = fopen(path, "r");
  if (file == nullptr) return false;
  const int fd = fileno(file);
  // 1 is SEEK_CUR: the descriptor must be at the start of the file.
  CHECK(0 == lseek(fd, 0, 1));
  std::string text;
  char chunk[kChunkSize];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n <= 0) break;
    text.append(chunk, n);
    if (n < kChunkSize && chunk[n - 1] == '\n') break;
  }
  fclose(file);

  // Skip `field` tokens, each a run of spaces and a run of other bytes.
  const char* p = text.c_str();
  const char* const end = p + text.size();
  for (int i = 0; i < field; ++i) {
    while (p < end && *p == ' ') ++p;
    while (p < end && *p != ' ') ++p;
  }
  if (p >= end) LOG(ERROR) << "/proc/self/stat error reading junk field";
  if (vsscanf(p, format, args) < 1) {
    LOG(ERROR) << "/proc/self/stat error reading field " << field;
    return false;
  }
  return true;
}

bool ReadStatField(const char* path, int field, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool ok = VReadStatField(path, field, format, args);
  va_end(args);
  return ok;
}

int64 MemoryUsage(const char* path) {
  // Field 23 (from 0) is the resident set size in pages.
  long long rss = 0;  // NOLINT(runtime/int): the type of %lld
  if (!ReadStatField(path, 23, "%lld", &rss)) {
    LOG(ERROR) << "MemoryUsage(): OS not supported";
    return -1;
  }
  return (static_cast<int64>(rss) + 3) * sysconf(_SC_PAGESIZE);
}

int64 VirtualMemorySize(const char* path) {
  // Field 22 (from 0) is the virtual memory size in bytes.
  long long vsize = 0;  // NOLINT(runtime/int): the type of %lld
  if (!ReadStatField(path, 22, "%lld", &vsize)) {
    LOG(ERROR) << "VirtualMemorySize(): OS not supported";
    return -1;
  }
  return vsize;
}

}  // namespace sysinfo_internal

bool ReadProcSelfStatField(int field, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool ok =
      sysinfo_internal::VReadStatField(kProcSelfStat, field, format, args);
  va_end(args);
  return ok;
}

int64 MemoryUsage() { return sysinfo_internal::MemoryUsage(kProcSelfStat); }

int64 VirtualMemorySize() {
  return sysinfo_internal::VirtualMemorySize(kProcSelfStat);
}
