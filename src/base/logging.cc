#include "base/logging.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

namespace base_logging {
namespace {

const char* const kSeverityNames[] = {"INFO", "WARNING", "ERROR", "FATAL"};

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

RecordBuffer::RecordBuffer(LogMessage* owner) : owner_(owner) {
  setp(inline_, inline_ + kInlineBytes);
}

RecordBuffer::~RecordBuffer() { delete[] block_; }

void RecordBuffer::MakeRoom(size_t more) {
  const size_t held = size();
  const size_t capacity = static_cast<size_t>(epptr() - pbase());
  if (held + more <= capacity) return;
  size_t wanted = capacity * 2;
  while (wanted < held + more) wanted *= 2;
  char* const grown = new (std::nothrow) char[wanted];
  if (grown != nullptr) {
    std::memcpy(grown, pbase(), held);
    delete[] block_;
    block_ = grown;
    setp(grown, grown + wanted);
    pbump(static_cast<int>(held));
    return;
  }
  // No memory for more: out with what is held, and on from the start.
  if (!spilled_) owner_->WriteHead();
  spilled_ = true;
  std::fwrite(pbase(), 1, held, stderr);
  setp(pbase(), epptr());
}

RecordBuffer::int_type RecordBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  MakeRoom(1);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize RecordBuffer::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    const size_t room = static_cast<size_t>(epptr() - pptr());
    if (room == 0) {
      MakeRoom(static_cast<size_t>(n - done));
      continue;
    }
    const size_t part = std::min(room, static_cast<size_t>(n - done));
    std::memcpy(pptr(), s + done, part);
    pbump(static_cast<int>(part));
    done += static_cast<std::streamsize>(part);
  }
  return n;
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

void LogMessage::WriteHead() const {
  std::fprintf(stderr, "[%s]%s : ", SeverityName(severity_), tag_.c_str());
}

void LogMessage::Flush() {
  stream_ << "\n";
  if (text_.spilled()) {
    // The head and the text's first parts are out: the rest follows.
    std::fwrite(text_.text(), 1, text_.size(), stderr);
    return;
  }
  // The whole record in one write on the unbuffered standard error, so
  // that the records and other lines of several threads never mix: in a
  // block of the stack when it fits, else in a string.
  char line[RecordBuffer::kInlineBytes + 64];
  const int head = std::snprintf(
      line, sizeof(line), "[%s]%s : ", SeverityName(severity_), tag_.c_str());
  if (head >= 0 && static_cast<size_t>(head) + text_.size() <= sizeof(line)) {
    std::memcpy(line + head, text_.text(), text_.size());
    std::fwrite(line, 1, static_cast<size_t>(head) + text_.size(), stderr);
    return;
  }
  try {
    std::string record =
        std::string("[") + SeverityName(severity_) + "]" + tag_ + " : ";
    record.append(text_.text(), text_.size());
    std::fwrite(record.data(), 1, record.size(), stderr);
  } catch (const std::bad_alloc&) {
    // No memory for the record in one piece (a record never throws: it is
    // written from destructors): its parts go out one after the other.
    WriteHead();
    std::fwrite(text_.text(), 1, text_.size(), stderr);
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
