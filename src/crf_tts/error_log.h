// ErrorLog: the error text that the CRF feature index, option set, model
// and tagger each carry. Failed checks append "source(line) [condition] "
// and a detail; nothing clears the text, so messages accumulate in order,
// with nothing between them.
#ifndef CRF_TTS_ERROR_LOG_H_
#define CRF_TTS_ERROR_LOG_H_

#include <sstream>
#include <string>

namespace crf_tts {

class ErrorLog {
 public:
  // The stream failed checks write to.
  std::ostream& stream() { return stream_; }

  // Starts one check message: resets the stream's error state (not its
  // text) and writes the source, line and condition.
  std::ostream& Begin(const char* source, int line, const char* condition) {
    stream_.clear();
    stream_ << source << "(" << line << ") [" << condition << "] ";
    return stream_;
  }

  // Everything written so far; valid until the next call or the owner's
  // destruction.
  const char* text() {
    snapshot_ = stream_.str();
    return snapshot_.c_str();
  }

 private:
  std::ostringstream stream_;
  std::string snapshot_;
};

namespace internal {
// Turns a streamed check message into the false result of its function.
struct ReturnFalse {
  bool operator&(std::ostream&) const { return false; }
};
}  // namespace internal

// Sources named in check messages.
constexpr char kTaggerSource[] = "third_party/crf_tts/tagger";
constexpr char kFeatureIndexSource[] = "third_party/crf_tts/feature_index";
constexpr char kParamSource[] = "third_party/crf_tts/param";

}  // namespace crf_tts

// In a function returning bool: when `condition` is false, appends the check
// message (and whatever is streamed after the macro) to `log` and returns
// false.
#define CRF_CHECK_FALSE(log, source, condition) \
  if (condition) {                              \
  } else /* NOLINT */                           \
    return ::crf_tts::internal::ReturnFalse() & \
           (log).Begin(source, __LINE__, #condition)

// The same, with the condition's text given explicitly.
#define CRF_CHECK_FALSE_TEXT(log, source, condition, text) \
  if (condition) {                                         \
  } else /* NOLINT */                                      \
    return ::crf_tts::internal::ReturnFalse() &            \
           (log).Begin(source, __LINE__, text)

#endif  // CRF_TTS_ERROR_LOG_H_
