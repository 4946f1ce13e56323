#include "zovoru/kelvo/engine/common/core/logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "base/logging.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace kelvo {
namespace {

// Size of the per-call message buffer; texts are cut at one byte less.
constexpr int kMessageBufferSize = 4096;

struct LoggerState {
  // Read without the lock by every logging call; atomics keep those reads
  // well defined while a setter runs.
  std::atomic<LogCallback> callback{nullptr};
  std::atomic<int> level{LOGGER_INFO};
};

// Serialises the setters. Constructed during static initialisation.
std::mutex logger_mutex;

LoggerState& State() {
  static LoggerState* const state = new LoggerState;
  return *state;
}

void Deliver(int level, const char* message) {
  // Written whatever the memory bound of a load on this thread (a record
  // of a refusal comes once the bound is spent).
  zovoru::LoadRefusalsSuspended suspended;
  const LogCallback callback = State().callback.load(std::memory_order_acquire);
  if (callback != nullptr) {
    callback(level, "kelvo", message);
  } else if (level == LOGGER_VERBATIM) {
    std::fputs(message, stderr);
  } else {
    // One write for the whole line, which other threads' lines never split.
    const std::string line =
        std::to_string(level) + " " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  if (level == LOGGER_FATAL) {
    std::fflush(nullptr);
    std::abort();
  }
}

void FormatAndDeliver(int level, const char* format, va_list args) {
  char buffer[kMessageBufferSize];
  buffer[0] = '\0';
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  Deliver(level, buffer);
}

}  // namespace

void SetLogCallback(LogCallback callback) {
  std::lock_guard<std::mutex> lock(logger_mutex);
  State().callback.store(callback, std::memory_order_release);
}

void SetLogLevel(int level) {
  if (level < LOGGER_VERBATIM || level > LOGGER_FATAL) level = LOGGER_VERBATIM;
  const int old_level = GetLogLevel();
  if (level == old_level) return;
  LOG(INFO) << "Changing TTS LogLevel from " << LogLevelName(old_level)
            << " to " << LogLevelName(level);
  std::lock_guard<std::mutex> lock(logger_mutex);
  State().level.store(level, std::memory_order_relaxed);
}

int GetLogLevel() { return State().level.load(std::memory_order_relaxed); }

bool IsLogLevelEnabled(int level) { return GetLogLevel() <= level; }

bool DebugLoggingEnabled() { return GetLogLevel() < LOGGER_INFO; }

std::string LogLevelName(int level) {
  switch (level) {
    case LOGGER_VERBATIM:
      return "LOGGER_VERBATIM";
    case LOGGER_DEBUG:
      return "LOGGER_DEBUG";
    case LOGGER_INFO:
      return "LOGGER_INFO";
    case LOGGER_WARN:
      return "LOGGER_WARN";
    case LOGGER_ERROR:
      return "LOGGER_ERROR";
    case LOGGER_FATAL:
      return "LOGGER_FATAL";
    default:
      return "";
  }
}

void DispatchLogMessage(int level, const char* message) {
  Deliver(level, message);
}

// Each level's entry point: drop below the current level before formatting.
#define KELVO_LOG_AT_LEVEL_(level)           \
  do {                                       \
    if (!IsLogLevelEnabled(level)) return;   \
    va_list args;                            \
    va_start(args, format);                  \
    FormatAndDeliver((level), format, args); \
    va_end(args);                            \
  } while (false)

void LogError(const char* format, ...) { KELVO_LOG_AT_LEVEL_(LOGGER_ERROR); }
void LogWarn(const char* format, ...) { KELVO_LOG_AT_LEVEL_(LOGGER_WARN); }
void LogInfo(const char* format, ...) { KELVO_LOG_AT_LEVEL_(LOGGER_INFO); }
void LogDebug(const char* format, ...) { KELVO_LOG_AT_LEVEL_(LOGGER_DEBUG); }

void LogFatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndDeliver(LOGGER_FATAL, format, args);
  va_end(args);
  std::abort();  // not reached: delivery of a fatal message aborts
}

void Log(int level, const char* format, ...) { KELVO_LOG_AT_LEVEL_(level); }

void LogVerbatim(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndDeliver(LOGGER_VERBATIM, format, args);
  va_end(args);
}

#undef KELVO_LOG_AT_LEVEL_

}  // namespace kelvo
}  // namespace zovoru
