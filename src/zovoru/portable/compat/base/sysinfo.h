// The process's memory use, read from the Linux process status file
// "/proc/self/stat". Diagnostics only: where the file cannot be read the
// reporters write an ERROR record and return -1.
#ifndef ZOVORU_PORTABLE_COMPAT_BASE_SYSINFO_H_
#define ZOVORU_PORTABLE_COMPAT_BASE_SYSINFO_H_

#include <cstdarg>

#include "base/integral_types.h"

// Parses the token of "/proc/self/stat" that follows `field` space-separated
// tokens (field 0 is the process id) with the scanf-style format into the
// arguments. True when at least one item was converted; false without a
// record when the file cannot be opened.
bool ReadProcSelfStatField(int field, const char* format, ...)
    __attribute__((format(scanf, 2, 3)));

// Resident memory in bytes (the resident page count plus 3, times the page
// size), or -1.
int64 MemoryUsage();

// Virtual memory size in bytes, or -1.
int64 VirtualMemorySize();

namespace sysinfo_internal {

// The functions above on any file in the same format.
bool ReadStatField(const char* path, int field, const char* format, ...)
    __attribute__((format(scanf, 3, 4)));
bool VReadStatField(const char* path, int field, const char* format,
                    va_list args) __attribute__((format(scanf, 3, 0)));
int64 MemoryUsage(const char* path);
int64 VirtualMemorySize(const char* path);

}  // namespace sysinfo_internal

#endif  // ZOVORU_PORTABLE_COMPAT_BASE_SYSINFO_H_
