#include "strings/stringprintf.h"

#include <cstddef>
#include <cstdio>
#include <memory>

#include "base/logging.h"

namespace {

// When the formatter keeps reporting an error (a negative result), the text
// is retried in doubled buffers up to this size, then given up.
const size_t kMaxFormatBufferSize = size_t{64} << 20;
// Bound on the heap passes, whatever the formatter reports.
const int kMaxFormatAttempts = 20;

}  // namespace

void StringAppendV(std::string* dst, const char* format, va_list ap) {
  // Most texts fit the stack buffer: one pass, no heap allocation.
  static const int kSpaceLength = 1024;
  char space[kSpaceLength];

  va_list backup_ap;
  va_copy(backup_ap, ap);
  int result = vsnprintf(space, kSpaceLength, format, backup_ap);
  va_end(backup_ap);

  if (result >= 0 && result < kSpaceLength) {
    dst->append(space, result);
    return;
  }

  size_t length = kSpaceLength;
  for (int attempt = 0; attempt < kMaxFormatAttempts; ++attempt) {
    if (result >= 0) {
      // The exact size, terminating NUL included.
      length = static_cast<size_t>(result) + 1;
    } else {
      // The formatter failed; a larger buffer may help, up to a limit.
      if (length > kMaxFormatBufferSize / 2) break;
      length *= 2;
    }
    std::unique_ptr<char[]> buffer(new char[length]);

    va_copy(backup_ap, ap);
    result = vsnprintf(buffer.get(), length, format, backup_ap);
    va_end(backup_ap);

    if (result >= 0 && static_cast<size_t>(result) < length) {
      dst->append(buffer.get(), result);
      return;
    }
  }
  LOG(ERROR) << "StringAppendV: formatting failed for format \"" << format
             << "\"; nothing appended";
}

std::string StringPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string result;
  StringAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

const std::string& SStringPrintf(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  dst->clear();
  StringAppendV(dst, format, ap);
  va_end(ap);
  return *dst;
}

void StringAppendF(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
}
