// Process-wide registry of named error codes.
//
// Error codes are negative 32-bit integers grouped in named spaces. Each code
// is registered once, at start-up, through a static ErrorCodeRegistration
// object:
//
//   static const ErrorCodeRegistration kFileNotFound(
//       "zovoru", "FILE_NOT_FOUND", -76001, "File Not Found Error");
//
// Afterwards the registry is only read: ErrorCodeToString and
// ErrorCodeToLongString turn a bare code back into a readable name. Code 0 is
// always registered as "SUCCESS" (with an empty space).
#ifndef ZOVORU_COMMON_ERROR_CODE_H_
#define ZOVORU_COMMON_ERROR_CODE_H_

#include <ostream>
#include <string>

// One registered code.
struct ErrorCode {
  ErrorCode(const char* space, const char* name, int code, const char* message)
      : space(space), name(name), code(code), message(message) {}

  std::string space;
  std::string name;
  int code;
  std::string message;
};

// Adds an entry. Fatal when the code is not negative or already registered
// (only the code is compared; names may repeat across spaces). Meant to be
// called from static initialisers, before any thread starts.
void RegisterErrorCode(const char* space, const char* name, int code,
                       const char* message);

// "space::NAME"; the name alone when the space is empty ("SUCCESS" for 0);
// the decimal code when it is not registered.
std::string ErrorCodeToString(int code);

// As ErrorCodeToString, followed by " (message)" when the entry has a
// non-empty space and message.
std::string ErrorCodeToLongString(int code);

// "space::NAME (code)", then ": message" when there is one, then a newline
// (the stream is flushed).
std::ostream& operator<<(std::ostream& os, const ErrorCode& error_code);

// A static object of this type registers one code when it is constructed.
class ErrorCodeRegistration {
 public:
  ErrorCodeRegistration(const char* space, const char* name, int code,
                        const char* message) {
    RegisterErrorCode(space, name, code, message);
  }
};

#endif  // ZOVORU_COMMON_ERROR_CODE_H_
