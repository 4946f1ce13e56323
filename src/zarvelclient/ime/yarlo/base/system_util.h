// Questions about the analyzer's host (fixed answers on this platform) and
// the table of singleton clean-up functions.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_SYSTEM_UTIL_H_
#define ZARVELCLIENT_IME_YARLO_BASE_SYSTEM_UTIL_H_

#include <string>

#include "base/integral_types.h"

namespace yarlo {

class SystemUtil {
 public:
  static std::string GetUserDirectory();
  static void SetUserDirectory(const std::string& path);
  static std::string GetServerDirectory();
  static std::string GetServerPath();
  static std::string GetRendererPath();
  static std::string GetToolPath();
  static std::string GetDocumentDirectory();
  static std::string GetCrashReportDirectory();
  static std::string GetUserNameAsString();
  static std::string GetUserIdAsString();
  static std::string GetDisplayNameAsString();
  static std::string GetOsName();
  static bool IsLittleEndian();
  static bool GetHostFlag();
  static void SetHostFlagMode(uint32 mode);

 private:
  SystemUtil() = delete;
};

// Up to 256 clean-up functions, run last registered first by RunAll.
class SingletonCleanup {
 public:
  // Registers the function; a 257th registration exits the process with
  // status -1.
  static void Register(void (*function)());
  static void RunAll();
  static uint32 count();

 private:
  SingletonCleanup() = delete;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_SYSTEM_UTIL_H_
