// The status value of the pipeline framework.
//
// Every framework operation that can fail returns a Res: an integer code (0
// for success, a negative registered error code otherwise) and an optional,
// shared, immutable error record carrying a message.
//
//   Res r = stream->Read(&object);
//   if (r.code() != 0) return r;
//   ...
//   return Res(vrella::INITIALIZATION_ERROR, "no input connected");
//
// Copies share the error record (its reference count is atomic), so statuses
// may be copied and destroyed on different threads.
//
// The printed form names the code through the error-code registry:
//   "*** Error status vrella::END_OF_STREAM ***\n"
//   "*** Error status vrella::RESOURCE_NOT_DEFINED: no such resource ***\n"
#ifndef ZOVORU_VRELLA3_CORE_RES_H_
#define ZOVORU_VRELLA3_CORE_RES_H_

#include <memory>
#include <ostream>
#include <string>

#include "base/integral_types.h"

namespace internal {

// The message of a status. Created with the status and never changed.
struct ErrorData {
  explicit ErrorData(std::string message) : message(std::move(message)) {}
  const std::string message;
};

}  // namespace internal

class Res {
 public:
  // Success, without an error record.
  Res() : code_(0) {}
  // The code; a negative code gets an error record with an empty message,
  // any other code none.
  explicit Res(int32 code);
  // The code with an error record holding the message, whatever the code's
  // sign.
  Res(int32 code, const std::string& message);
  // The same; a null text gives an empty message (the record is still
  // there).
  Res(int32 code, const char* message);

  // The code without any error record: the form in which streams report the
  // end of their data. It prints without a message part.
  static Res Bare(int32 code) {
    Res r;
    r.code_ = code;
    return r;
  }

  int32 code() const { return code_; }
  bool ok() const { return code_ == 0; }
  // The message, or "" when there is no error record.
  const std::string& message() const;
  bool has_error_data() const { return error_data_ != nullptr; }

  // Writes "*** " + "Error" or "Success" + " status " + the code's registered
  // name (the long name when verbose) + [": " + message, or "<no msg>" when
  // the message is empty, only when there is an error record] + " ***\n".
  std::ostream& Print(std::ostream& os, bool verbose) const;
  // Print with verbose false / true, as a string.
  std::string ToString() const;
  std::string ToLongString() const;

 private:
  int32 code_;
  std::shared_ptr<const internal::ErrorData> error_data_;
};

// Compare the code alone (SUCCESS == pool.Start()).
inline bool operator==(const Res& r, int32 code) { return r.code() == code; }
inline bool operator==(int32 code, const Res& r) { return r.code() == code; }
inline bool operator!=(const Res& r, int32 code) { return r.code() != code; }
inline bool operator!=(int32 code, const Res& r) { return r.code() != code; }

// Res::Print with verbose false.
std::ostream& operator<<(std::ostream& os, const Res& r);

namespace vrella {

// The framework's error space "vrella", registered at start-up.
constexpr int32 SUCCESS = 0;

constexpr int32 INITIALIZATION_ERROR = -73501;
constexpr int32 FILE_READ_ERROR = -73502;
constexpr int32 FILE_WRITE_ERROR = -73503;
constexpr int32 BAD_PROTO_FILE = -73504;
constexpr int32 NOT_IMPLEMENTED = -73505;

constexpr int32 CREATE_THREAD_FAILED = -73520;
constexpr int32 JOIN_THREAD_FAILED = -73521;
constexpr int32 THREADPOOL_SCHEDULE_FAILED = -73522;
constexpr int32 THREADPOOL_ALREADY_SHUTDOWN = -73523;
constexpr int32 INTERRUPTED = -73524;

constexpr int32 END_OF_STREAM = -73530;
constexpr int32 STREAM_BROKEN = -73531;
constexpr int32 STREAM_INVALID_NUM_OBJECTS = -73532;
constexpr int32 STREAM_INVALID_FRAME_INDEX = -73533;
constexpr int32 STREAM_INVALID_FRAME_DIMENSION = -73534;
constexpr int32 STREAM_VALUES_DONT_MATCH = -73535;
constexpr int32 STREAM_OUT_OF_BOUND_FRAME = -73536;
constexpr int32 STREAM_NOT_CONNECTABLE = -73537;
constexpr int32 STREAM_NOT_FOUND = -73538;
constexpr int32 DUPLICATE_STREAM = -73539;
constexpr int32 BAD_STREAM_NAME = -73540;
constexpr int32 UNEXPECTED_INPUT = -73541;
constexpr int32 GENERIC_STREAM_FAILURE = -73542;
constexpr int32 STREAM_CANCELED = -73543;

constexpr int32 UNREGISTERED_CLASS = -73550;
constexpr int32 INVALID_PARAMETER = -73551;
constexpr int32 DUPLICATE_RESOURCE = -73552;
constexpr int32 RESOURCE_NOT_DEFINED = -73553;
constexpr int32 RESOURCE_TYPE_MISMATCH = -73554;
constexpr int32 CLASS_TYPE_MISMATCH = -73555;

constexpr int32 BAD_RECO_RESULT = -73560;
constexpr int32 BAD_HYPOTHESIS0 = -73561;
constexpr int32 BAD_ALTERNATES = -73562;
constexpr int32 BAD_ALIGNMENTS = -73563;

constexpr int32 LOGGING_DISABLED = -73570;

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_CORE_RES_H_
