#include "base/logging.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

namespace base_logging {
namespace {

const char* const kSeverityNames[] = {"INFO", "WARNING", "ERROR", "FATAL"};

// The characters a string buffer holds, read in place (no copy): the
// buffer's own accessors, which are protected, named through a class of its
// own kind.
struct WrittenText : std::stringbuf {
  using std::stringbuf::pbase;
  using std::stringbuf::pptr;
};
constexpr auto WrittenFrom = &WrittenText::pbase;
constexpr auto WrittenTo = &WrittenText::pptr;

const char* SeverityName(LogSeverity severity) {
  if (severity < INFO) severity = INFO;
  if (severity > FATAL) severity = FATAL;
  return kSeverityNames[severity];
}

}  // namespace

std::string LogBaseName(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

LogMessage::LogMessage(const char* file, int32 line, const char* tag,
                       LogSeverity severity) {
  Init(file, line, tag, severity);
}

LogMessage::LogMessage(const char* file, int32 line, LogSeverity severity) {
  Init(file, line, "native", severity);
}

void LogMessage::Init(const char* file, int32 line, const char* tag,
                      LogSeverity severity) {
  line_ = line;
  severity_ = severity;
  // A record is made from destructors and failure paths too, where memory
  // may be short: what cannot be had is left out (the stream drops what it
  // has no room for), and making the record never throws.
  try {
    tag_ = tag;  // short: held in the string itself
  } catch (const std::bad_alloc&) {
  }
  try {
    file_ = file;
    base_name_ = LogBaseName(file_);
  } catch (const std::bad_alloc&) {
    const char* const slash = std::strrchr(file, '/');
    stream_ << (slash != nullptr ? slash + 1 : file) << ":" << line_ << " ";
    return;
  }
  stream_ << base_name_ << ":" << line_ << " ";
}

LogMessage::~LogMessage() {
  if (severity_ >= ERROR) Flush();
  if (severity_ == FATAL) abort();
}

void LogMessage::Flush() {
  stream_ << "\n";
  try {
    // The whole record in one write on the unbuffered standard error, so
    // that the records and other lines of several threads never mix.
    const std::string record = std::string("[") + SeverityName(severity_) +
                               "]" + tag_ + " : " + stream_.str();
    std::fwrite(record.data(), 1, record.size(), stderr);
  } catch (const std::bad_alloc&) {
    // No memory for the record in one piece (a record never throws: it is
    // written from destructors): its parts go out one after the other.
    std::fprintf(stderr, "[%s]%s : ", SeverityName(severity_), tag_.c_str());
    std::stringbuf* const text = stream_.rdbuf();
    const char* const begin = (text->*WrittenFrom)();
    const char* const end = (text->*WrittenTo)();
    // What the stream took before it had no room (a record cut short ends
    // its line all the same).
    if (begin != nullptr && end > begin) {
      std::fwrite(begin, 1, static_cast<size_t>(end - begin), stderr);
    }
    if (begin == nullptr || end <= begin || end[-1] != '\n') {
      std::fputc('\n', stderr);
    }
  }
}

LogMessageFatal::LogMessageFatal(const char* file, int32 line)
    : LogMessage(file, line, "native", FATAL) {}

LogMessageFatal::~LogMessageFatal() {
  Flush();
  abort();
}

void ConditionFailedHook() {}

}  // namespace base_logging
