// The program's one log facility.
//
//   LOG(ERROR) << "text " << value;     // a record at a severity
//   CHECK(cond) << "detail";            // fatal when cond is false
//   CHECK_NOTNULL(ptr)                  // fatal when ptr is null, else ptr
//   ENSURE(cond);                       // ERROR record, then return {}
//   ENSURE_EQ(a, b); ... ENSURE_GE      // the same with both values shown
//
// Only ERROR and FATAL records are written, to standard error, as
// "[SEVERITY]native : file.cc:LINE text\n". A FATAL record ends the process.
//
// OpenFst's headers define macros with the same names. This header includes
// OpenFst's log header first and then replaces its macros, so every file that
// includes this header (directly or through any of our headers) logs through
// this facility, OpenFst's inline templates included. See docs/logging.md.
#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <fst/log.h>

#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "base/integral_types.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

#undef LOG
#undef VLOG
#undef CHECK
#undef CHECK_EQ
#undef CHECK_NE
#undef CHECK_LT
#undef CHECK_LE
#undef CHECK_GT
#undef CHECK_GE
#undef DCHECK
#undef DCHECK_EQ
#undef DCHECK_NE
#undef DCHECK_LT
#undef DCHECK_LE
#undef DCHECK_GT
#undef DCHECK_GE

typedef int32 LogSeverity;

namespace base_logging {

// Severities. LOG(ERROR) names them inside this namespace, so enumerators
// called ERROR elsewhere (message schemas have some) never clash.
const LogSeverity INFO = 0;
const LogSeverity WARNING = 1;
const LogSeverity ERROR = 2;
const LogSeverity FATAL = 3;

class LogMessage;

// The text of one record: its first kInlineBytes in the record itself, the
// rest in a block that grows as the text does. Should the block find no
// memory to grow, what it holds is written out (after the record's head)
// and the text goes on from the buffer's start, so that a record made where
// memory is short comes out whole, in pieces, never cut.
class RecordBuffer : public std::streambuf {
 public:
  static constexpr size_t kInlineBytes = 512;

  explicit RecordBuffer(LogMessage* owner);
  RecordBuffer(const RecordBuffer&) = delete;
  RecordBuffer& operator=(const RecordBuffer&) = delete;
  ~RecordBuffer() override;

  // The text not yet written out.
  const char* text() const { return pbase(); }
  size_t size() const { return static_cast<size_t>(pptr() - pbase()); }
  // Whether a part of the text (and the head) has been written out.
  bool spilled() const { return spilled_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  // Room for `more` bytes beyond the text held: a larger block, or the
  // held text written out.
  void MakeRoom(size_t more);

  LogMessage* const owner_;
  char inline_[kInlineBytes];
  char* block_ = nullptr;  // new[]; the text when not null
  bool spilled_ = false;
};

// One log record. It collects the text of one statement and is written (or
// dropped) when the statement ends.
class LogMessage {
 public:
  LogMessage(const char* file, int32 line, const char* tag,
             LogSeverity severity);
  LogMessage(const char* file, int32 line, LogSeverity severity);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  std::ostream& stream() { return stream_; }

 protected:
  friend class RecordBuffer;

  void Init(const char* file, int32 line, const char* tag,
            LogSeverity severity);
  // Writes the record to standard error.
  void Flush();
  // Writes "[SEVERITY]tag : " to standard error, taking no memory.
  void WriteHead() const;

  // A record is written whatever the memory bound of a load on its
  // thread: what it takes is counted but never refused, as a record of a
  // refusal is written once the bound is spent. First, so that it holds
  // until the record is gone.
  zovoru::LoadRefusalsSuspended suspended_;
  std::string file_;
  std::string base_name_;
  int32 line_;
  std::string tag_;
  LogSeverity severity_ = ERROR;
  RecordBuffer text_{this};
  std::ostream stream_{&text_};
};

// A FATAL record that always ends the process when the statement ends.
class LogMessageFatal : public LogMessage {
 public:
  LogMessageFatal(const char* file, int32 line);
  [[noreturn]] ~LogMessageFatal();
};

// Turns the stream expression of a disabled CHECK branch into void.
class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

// The base name of a path: everything after its last '/'.
std::string LogBaseName(const std::string& path);

// Called by every ENSURE form after it wrote its record; a place to put a
// breakpoint.
void ConditionFailedHook();

// Returns the value itself (the same reference for an lvalue).
template <typename T>
T&& CheckNotNull(const char* file, int32 line, const char* names, T&& t) {
  if (t == nullptr) {
    LogMessageFatal(file, line).stream() << names;
  }
  return std::forward<T>(t);
}

}  // namespace base_logging

#define LOG(severity)                                      \
  ::base_logging::LogMessage(__FILE__, __LINE__, "native", \
                             ::base_logging::severity)     \
      .stream()

// Verbose records are INFO records and therefore never written.
#define VLOG(level) \
  if (true) {       \
  } else            \
    LOG(INFO)

#define CHECK(condition)                                                 \
  (condition)                                                            \
      ? (void)0                                                          \
      : ::base_logging::LogMessageVoidify() &                            \
            ::base_logging::LogMessageFatal(__FILE__, __LINE__).stream() \
                << "Check failed: " #condition " "

#define CHECK_EQ(a, b) CHECK((a) == (b))
#define CHECK_NE(a, b) CHECK((a) != (b))
#define CHECK_LT(a, b) CHECK((a) < (b))
#define CHECK_LE(a, b) CHECK((a) <= (b))
#define CHECK_GT(a, b) CHECK((a) > (b))
#define CHECK_GE(a, b) CHECK((a) >= (b))

// Debug checks stay enabled, like the assertions they stand for.
#define DCHECK(condition) CHECK(condition)
#define DCHECK_EQ(a, b) CHECK_EQ(a, b)
#define DCHECK_NE(a, b) CHECK_NE(a, b)
#define DCHECK_LT(a, b) CHECK_LT(a, b)
#define DCHECK_LE(a, b) CHECK_LE(a, b)
#define DCHECK_GT(a, b) CHECK_GT(a, b)
#define DCHECK_GE(a, b) CHECK_GE(a, b)

#define CHECK_NOTNULL(val)                         \
  ::base_logging::CheckNotNull(__FILE__, __LINE__, \
                               "'" #val "' Must be non NULL", (val))

// Recoverable checks: write an ERROR record and make the enclosing function
// return its value-initialised result (false, null or zero).
#define ENSURE(condition)                       \
  do {                                          \
    if (!(condition)) {                         \
      LOG(ERROR) << "Error: !(" #condition ")"; \
      ::base_logging::ConditionFailedHook();    \
      return {};                                \
    }                                           \
  } while (false)

#define ENSURE_OP_(a, op, b)                                   \
  do {                                                         \
    const auto& ensure_a_ = (a);                               \
    const auto& ensure_b_ = (b);                               \
    if (!(ensure_a_ op ensure_b_)) {                           \
      LOG(ERROR) << "condition failed: " #a " (" << ensure_a_  \
                 << ") " #op " " #b " (" << ensure_b_ << ")."; \
      ::base_logging::ConditionFailedHook();                   \
      return {};                                               \
    }                                                          \
  } while (false)

#define ENSURE_EQ(a, b) ENSURE_OP_(a, ==, b)
#define ENSURE_NE(a, b) ENSURE_OP_(a, !=, b)
#define ENSURE_LT(a, b) ENSURE_OP_(a, <, b)
#define ENSURE_LE(a, b) ENSURE_OP_(a, <=, b)
#define ENSURE_GT(a, b) ENSURE_OP_(a, >, b)
#define ENSURE_GE(a, b) ENSURE_OP_(a, >=, b)

#endif  // BASE_LOGGING_H_
