#include "zarvelclient/ime/yarlo/base/system_util.h"

#include <cstdlib>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/file_util.h"
#include "zarvelclient/ime/yarlo/base/mutex.h"

namespace yarlo {
namespace {

constexpr char kProgramDirectory[] = "/usr/lib/yarlo";

constexpr uint32 kMaxCleanups = 256;
uint32 cleanup_count = 0;
void (*cleanups[kMaxCleanups])();

uint32 host_flag_mode = 0;

OnceState user_directory_once = {0, 0};
std::string* user_directory = nullptr;

void DeleteUserDirectory() {
  delete user_directory;
  user_directory = nullptr;
  ResetOnce(&user_directory_once);
}

void CreateUserDirectory() {
  SingletonCleanup::Register(&DeleteUserDirectory);
  user_directory = new std::string("/");
}

std::string* UserDirectory() {
  CallOnce(&user_directory_once, &CreateUserDirectory);
  return user_directory;
}

std::string InProgramDirectory(const char* name) {
  const std::string dir = SystemUtil::GetServerDirectory();
  if (dir.empty()) return "";
  return FileUtil::JoinPath(dir, name);
}

void CheckMode(uint32 mode) {
  if (mode > 2) {
    LOG(FATAL) << "Unexpected mode specified.  mode = " << mode;
  }
}

}  // namespace

std::string SystemUtil::GetUserDirectory() { return *UserDirectory(); }

void SystemUtil::SetUserDirectory(const std::string& path) {
  *UserDirectory() = path;
}

std::string SystemUtil::GetServerDirectory() { return kProgramDirectory; }
std::string SystemUtil::GetServerPath() {
  return InProgramDirectory("yarlo_server");
}
std::string SystemUtil::GetRendererPath() {
  return InProgramDirectory("yarlo_renderer");
}
std::string SystemUtil::GetToolPath() {
  return InProgramDirectory("yarlo_tool");
}
std::string SystemUtil::GetDocumentDirectory() {
  return FileUtil::JoinPath(GetServerDirectory(), "documents");
}
std::string SystemUtil::GetCrashReportDirectory() {
  return FileUtil::JoinPath(GetUserDirectory(), "CrashReports");
}

std::string SystemUtil::GetUserNameAsString() {
  LOG(ERROR) << "SystemUtil::GetUserNameAsString() is not implemented in "
                "Vesk.";
  return "username";
}

std::string SystemUtil::GetUserIdAsString() { return GetUserNameAsString(); }

std::string SystemUtil::GetDisplayNameAsString() {
  const char* display = std::getenv("DISPLAY");
  return display == nullptr ? "" : display;
}

std::string SystemUtil::GetOsName() { return "Linux"; }

bool SystemUtil::IsLittleEndian() {
  const uint32 one = 1;
  return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

bool SystemUtil::GetHostFlag() {
  CheckMode(host_flag_mode);
  return host_flag_mode == 2;
}

void SystemUtil::SetHostFlagMode(uint32 mode) {
  host_flag_mode = mode;
  CheckMode(mode);
}

void SingletonCleanup::Register(void (*function)()) {
  if (cleanup_count >= kMaxCleanups) std::exit(-1);
  cleanups[cleanup_count++] = function;
}

void SingletonCleanup::RunAll() {
  for (uint32 i = cleanup_count; i-- > 0;) cleanups[i]();
  cleanup_count = 0;
}

uint32 SingletonCleanup::count() { return cleanup_count; }

}  // namespace yarlo
