// The Kelvo engine's own levelled logger.
//
// Messages are formatted printf-style at one of six levels. A message below
// the current level is dropped before it is formatted; one that passes goes
// to the process-wide callback when one is installed, else to standard error
// as "<level> <text>\n" (level-0 messages bare, without a number or newline).
// Standard output is kept free of log text: the command-line host uses it as
// its page channel. A level-5 (fatal) message flushes every output stream
// and aborts the process once delivered.
//
// Call sites put their location first:
//   LogError("[%s:%d] Cannot open '%s'", file::Basename(__FILE__).c_str(),
//            __LINE__, path.c_str());
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_LOGGER_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_LOGGER_H_

#include <string>

#include "zovoru/portable/compat/file/base/compat_file.h"

namespace zovoru {
namespace kelvo {

// Levels travel as plain integers in every signature below.
enum LogLevel {
  LOGGER_VERBATIM = 0,
  LOGGER_DEBUG = 1,
  LOGGER_INFO = 2,
  LOGGER_WARN = 3,
  LOGGER_ERROR = 4,
  LOGGER_FATAL = 5,
};

// Receives every delivered message: its level, the tag "kelvo" and the
// formatted text (valid only during the call). It may be called from several
// threads at once.
typedef void (*LogCallback)(int level, const char* tag, const char* message);

// Installs the callback; null sends messages back to standard error.
void SetLogCallback(LogCallback callback);

// Sets the current level; a number outside 0-5 is taken as 0.
void SetLogLevel(int level);
int GetLogLevel();
// True when a message of `level` would be delivered.
bool IsLogLevelEnabled(int level);
// True when the current level lets debug messages through; test it before
// building the text of a costly debug message.
bool DebugLoggingEnabled();
// "LOGGER_VERBATIM" ... "LOGGER_FATAL"; the empty text outside 0-5.
std::string LogLevelName(int level);

void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Delivers the message, then flushes all output streams and aborts.
[[noreturn]] void LogFatal(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// Any level; level 5 aborts after delivery like LogFatal.
void Log(int level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Level 0, delivered whatever the current level.
void LogVerbatim(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Delivers an already formatted message at `level` (no filtering); level 5
// aborts afterwards.
void DispatchLogMessage(int level, const char* message);

}  // namespace kelvo
}  // namespace zovoru

// Log calls with the call site's "[file:line] " prefix (the source file's
// base name and the line), as every engine message starts:
//   KELVO_LOG(LogWarn, "Unknown key %s", key.c_str());
//   KELVO_LOG_ERROR("Cannot open %s", path.c_str());
#define KELVO_LOG(function, format, ...)                                  \
  ::zovoru::kelvo::function("[%s:%d] " format,                            \
                            ::file::Basename(__FILE__).c_str(), __LINE__, \
                            ##__VA_ARGS__)
#define KELVO_LOG_ERROR(format, ...) KELVO_LOG(LogError, format, ##__VA_ARGS__)

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_LOGGER_H_
