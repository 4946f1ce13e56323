#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_message.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace zovoru_kelvo_brisel_vesk {

const char kIdle[] = "idle";
const char kBusy[] = "busy";
const char kError[] = "error";
const char kLoading[] = "loading";

PageMessage SplitPageMessage(const std::string& text) {
  PageMessage message;
  std::string field;
  const size_t n = text.size();
  for (size_t i = 0; i <= n; ++i) {
    if (i + 1 < n && text[i] == '\\') {
      field.push_back(text[i + 1]);
      ++i;
    } else if (i < n && text[i] != ':') {
      field.push_back(text[i]);
    } else {
      // An empty command is replaced by the next field, so leading empty
      // fields vanish.
      if (message.command.empty()) {
        message.command = std::move(field);
      } else {
        message.args.push_back(std::move(field));
        // One argument more than any command takes already fails every
        // count check: the rest of the message is not read.
        if (message.args.size() > kMaxPageArguments) break;
      }
      field.clear();
    }
  }
  return message;
}

namespace {

// Formats into a buffer of kMaxRecordLength + 1 bytes, as the page expects.
template <typename... Args>
std::string Record(const char* format, Args... args) {
  char buffer[kMaxRecordLength + 1];
  const int written = snprintf(buffer, sizeof(buffer), format, args...);
  if (written < 0) return std::string();
  return std::string(buffer);
}

}  // namespace

std::string PercentRecord(int32 percent) {
  return Record("%s:%d", "percent", percent);
}

std::string EndRecord(int32 id) { return Record("%s:%d", "end", id); }

std::string EventRecord(int32 id, double time, int32 position) {
  return Record("%s:%d:%.6f:%d", "event", id, time, position);
}

int32 ParseInt32(const std::string& text) {
  const int64 value = ParseInt64(text);
  if (value > std::numeric_limits<int32>::max()) {
    return std::numeric_limits<int32>::max();
  }
  if (value < std::numeric_limits<int32>::min()) {
    return std::numeric_limits<int32>::min();
  }
  return static_cast<int32>(value);
}

bool ParseInt32InRange(const std::string& text, int32* value) {
  errno = 0;
  const long long parsed = strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed > std::numeric_limits<int32>::max() ||
      parsed < std::numeric_limits<int32>::min()) {
    return false;
  }
  *value = static_cast<int32>(parsed);
  return true;
}

int64 ParseInt64(const std::string& text) {
  // strtoll saturates at the type's limits and gives 0 without digits.
  return static_cast<int64>(strtoll(text.c_str(), nullptr, 10));
}

double ParseDouble(const std::string& text) {
  return strtod(text.c_str(), nullptr);
}

}  // namespace zovoru_kelvo_brisel_vesk
