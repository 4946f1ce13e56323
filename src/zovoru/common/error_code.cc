/*
 * A hash map from code to entry sits behind every function here: registration fills it, and the
 * two lookups read it through one shared formatter. The map takes no lock, so registrations must
 * be finished before other threads look codes up. A refused registration ends the process, so a
 * code keeps its first meaning for good.
 */
#include "zovoru/common/error_code.h"

#include <string>
#include <unordered_map>

#include "base/logging.h"
#include "strings/stringprintf.h"

namespace {

// Keyed by the code itself; the code is its own hash.
struct CodeHash {
  size_t operator()(int code) const { return static_cast<size_t>(code); }
};
typedef std::unordered_map<int, ErrorCode, CodeHash> ErrorCodeRegistry;

// Created once, on first use, and never destroyed: static initialisers of
// other files may register codes in any order, and lookups may still come
// while the process shuts down.
ErrorCodeRegistry* GetRegistry() {
  static ErrorCodeRegistry* const registry = [] {
    ErrorCodeRegistry* r = new ErrorCodeRegistry;
    // Inserted directly, because RegisterErrorCode refuses 0.
    r->emplace(0, ErrorCode("", "SUCCESS", 0, "operation successful"));
    return r;
  }();
  return registry;
}

std::string FormatErrorCode(const ErrorCodeRegistry& registry, int code,
                            bool long_form) {
  const auto it = registry.find(code);
  if (it == registry.end()) return StringPrintf("%d", code);
  const ErrorCode& entry = it->second;
  // Returns before the message is considered, so 0 reads "SUCCESS" in the long form too.
  if (entry.space.empty()) return entry.name;
  std::string result = entry.space + "::" + entry.name;
  if (long_form && !entry.message.empty()) {
    result += " (" + entry.message + ")";
  }
  return result;
}

}  // namespace

void RegisterErrorCode(const char* space, const char* name, int code,
                       const char* message) {
  ErrorCodeRegistry* registry = GetRegistry();
  // Built before the checks so that both fatal messages can print it with operator<<. That
  // operator ends with a newline, so the duplicate message breaks right after this entry.
  const ErrorCode entry(space, name, code, message);
  CHECK(code < 0) << "; cannot register non-negative error code " << entry;
  const auto it = registry->find(code);
  if (it != registry->end()) {
    LOG(FATAL) << "; cannot register error code " << entry
               << " because an error with the same "
               << "code already exists: " << it->second;
  }
  registry->emplace(code, entry);
}

std::string ErrorCodeToString(int code) {
  return FormatErrorCode(*GetRegistry(), code, false);
}

std::string ErrorCodeToLongString(int code) {
  return FormatErrorCode(*GetRegistry(), code, true);
}

std::ostream& operator<<(std::ostream& os, const ErrorCode& error_code) {
  os << error_code.space << "::" << error_code.name << " (" << error_code.code
     << ")";
  if (!error_code.message.empty()) os << ": " << error_code.message;
  return os << std::endl;
}
