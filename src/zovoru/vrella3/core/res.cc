/*
 * Builds status values, renders them as text and registers the names of the framework's error
 * codes. During static initialisation the table of codes is fed to the error-code registry, which
 * Print later asks for the name of a status's code. Whether a status has an error record, rather
 * than what its code is, decides if a message part is printed.
 */
#include "zovoru/vrella3/core/res.h"

#include <sstream>

#include "zovoru/common/error_code.h"

namespace {

// Gives message() something to refer to when there is no record. The string is never destroyed, so
// the reference stays valid even while static objects are being torn down.
const std::string& EmptyString() {
  static const std::string* const empty = new std::string;
  return *empty;
}

struct CodeEntry {
  const char* name;
  int32 code;
  const char* message;
};

// Takes the printed name and the value from the same token, so they cannot drift apart:
// END_OF_STREAM yields "END_OF_STREAM" and vrella::END_OF_STREAM.
#define VRELLA_CODE(name, message) \
  { #name, vrella::name, message }

// A code added to the header needs a row here as well, or it is not registered under its name.
// SUCCESS has no row.
const CodeEntry kVrellaCodes[] = {
    VRELLA_CODE(INITIALIZATION_ERROR, "Initialization Error"),
    VRELLA_CODE(FILE_READ_ERROR, "File Read Error"),
    VRELLA_CODE(FILE_WRITE_ERROR, "File Write Error"),
    VRELLA_CODE(BAD_PROTO_FILE, "Bad Proto File"),
    VRELLA_CODE(NOT_IMPLEMENTED, "Not implemented"),
    VRELLA_CODE(CREATE_THREAD_FAILED, "Create Thread Failed"),
    VRELLA_CODE(JOIN_THREAD_FAILED, "Join Thread Failed"),
    VRELLA_CODE(THREADPOOL_SCHEDULE_FAILED, "Threadpool Schedule Failed"),
    VRELLA_CODE(THREADPOOL_ALREADY_SHUTDOWN, "Threadpool already shutdown"),
    VRELLA_CODE(INTERRUPTED, "Thread interrupted"),
    VRELLA_CODE(END_OF_STREAM, "End of Stream"),
    VRELLA_CODE(STREAM_BROKEN, "Stream Broken"),
    VRELLA_CODE(STREAM_INVALID_NUM_OBJECTS, "Invalid Number of Objects"),
    VRELLA_CODE(STREAM_INVALID_FRAME_INDEX, "Invalid Frame Index"),
    VRELLA_CODE(STREAM_INVALID_FRAME_DIMENSION, "Invalid Frame Dimension"),
    VRELLA_CODE(STREAM_VALUES_DONT_MATCH, "Values Don't Match"),
    VRELLA_CODE(STREAM_OUT_OF_BOUND_FRAME, "Out of Bound Frame"),
    VRELLA_CODE(STREAM_NOT_CONNECTABLE, "Stream Not Connectable"),
    VRELLA_CODE(STREAM_NOT_FOUND, "Stream Not Found"),
    VRELLA_CODE(DUPLICATE_STREAM, "Duplicate Stream"),
    VRELLA_CODE(BAD_STREAM_NAME, "Bad Stream Name"),
    VRELLA_CODE(UNEXPECTED_INPUT, "Unexpected Input"),
    VRELLA_CODE(GENERIC_STREAM_FAILURE, "Internal Stream Failure"),
    VRELLA_CODE(STREAM_CANCELED, "Stream Canceled"),
    VRELLA_CODE(UNREGISTERED_CLASS, "Unregistered Class"),
    VRELLA_CODE(INVALID_PARAMETER, "Invalid Parameter"),
    VRELLA_CODE(DUPLICATE_RESOURCE, "Duplicate Resource"),
    VRELLA_CODE(RESOURCE_NOT_DEFINED, "Resource Not Defined"),
    VRELLA_CODE(RESOURCE_TYPE_MISMATCH, "Resource Type Mismatch"),
    VRELLA_CODE(CLASS_TYPE_MISMATCH,
                "Requested Type Does Not Match Actual Type"),
    VRELLA_CODE(BAD_RECO_RESULT, "Bad data in RecognitionResult"),
    VRELLA_CODE(BAD_HYPOTHESIS0,
                "Bad data in Hypothesis 0 of RecognitionResult"),
    VRELLA_CODE(BAD_ALTERNATES,
                "Inconsistent data across alternates in Hypothesis 0"),
    VRELLA_CODE(BAD_ALIGNMENTS,
                "Inconsistent data across alignments in Hypothesis 0"),
    VRELLA_CODE(LOGGING_DISABLED, "Logging not enabled for request."),
};

#undef VRELLA_CODE

// Registers the space "vrella" during static initialisation, so that every
// status printed later shows names.
const bool kVrellaCodesRegistered = [] {
  for (const CodeEntry& entry : kVrellaCodes) {
    RegisterErrorCode("vrella", entry.name, entry.code, entry.message);
  }
  // The value carries no information; it gives the constant an initialiser, which is what makes
  // the loop run at start-up.
  return true;
}();

}  // namespace

// The empty record makes a negative code print "<no msg>", unlike the result of Bare, which prints
// no message part.
Res::Res(int32 code) : code_(code) {
  if (code < 0) {
    error_data_ = std::make_shared<const internal::ErrorData>(std::string());
  }
}

Res::Res(int32 code, const std::string& message)
    : code_(code),
      error_data_(std::make_shared<const internal::ErrorData>(message)) {}

// The null test comes first because building a std::string from a null pointer is undefined
// behaviour.
Res::Res(int32 code, const char* message)
    : code_(code),
      error_data_(std::make_shared<const internal::ErrorData>(
          message == nullptr ? std::string() : std::string(message))) {}

// The reference into a record is valid only while some Res still shares that record.
const std::string& Res::message() const {
  return error_data_ == nullptr ? EmptyString() : error_data_->message;
}

// The word follows the sign alone, so a positive code prints "Success" although ok() accepts only
// zero. For RESOURCE_NOT_DEFINED with "no lexicon", the short form is "*** Error status
// vrella::RESOURCE_NOT_DEFINED: no lexicon ***" and a newline.
std::ostream& Res::Print(std::ostream& os, bool verbose) const {
  os << "*** " << (code_ < 0 ? "Error" : "Success") << " status "
     << (verbose ? ErrorCodeToLongString(code_) : ErrorCodeToString(code_));
  if (error_data_ != nullptr) {
    os << ": "
       << (error_data_->message.empty() ? "<no msg>" : error_data_->message);
  }
  return os << " ***\n";
}

std::string Res::ToString() const {
  std::ostringstream os;
  Print(os, false);
  return os.str();
}

std::string Res::ToLongString() const {
  std::ostringstream os;
  Print(os, true);
  return os.str();
}

// The text already ends in a newline, so callers need not add one.
std::ostream& operator<<(std::ostream& os, const Res& r) {
  return r.Print(os, false);
}
