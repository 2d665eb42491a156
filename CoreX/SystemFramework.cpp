/*
 * Reaches getcwd, chdir and mprotect through function pointers looked up by name in
 * System.framework. All three lookups go through one shared bundle wrapper under one mutex. Each
 * wrapper returns the failing value of the call it stands for (null or -1) when the framework or
 * the symbol cannot be had, and functionNamed sets errno to ENOSYS in that case.
 */
#include "SystemFramework.h"

#include <cerrno>
#include <mutex>

#include "CoreMachDebug.h"
#include "T_CFBaseDLL.h"

namespace SystemFramework {

static T_CFBaseDLL<I_CFBundleDLL> sSystemFramework(CFSTR("System.framework"));
static std::mutex sSystemFrameworkLock;

// The function of that name in System.framework, loading the framework first; null (with
// errno ENOSYS) when either cannot be had.
static void* functionNamed(CFStringRef name) {
  // The lock covers both the load and the symbol lookup, so the shared wrapper is used by only one
  // thread at a time.
  std::lock_guard<std::mutex> lock(sSystemFrameworkLock);
  void* function =
      sSystemFramework.LoadSystemFramework() ? sSystemFramework.FunctionPointerForName(name) : nullptr;
  if (!function) errno = ENOSYS;
  return function;
}

char* getcwd(char* buffer, size_t size) {
  auto function = reinterpret_cast<char* (*)(char*, size_t)>(functionNamed(CFSTR("getcwd")));
  return function ? function(buffer, size) : nullptr;
}

int chdir(const char* in_utf8_path_string) {
  // A null path is reported and returns -1 before any lookup, so errno is not set here in that
  // case.
  if (!VERIFY(in_utf8_path_string)) return -1;
  auto function = reinterpret_cast<int (*)(const char*)>(functionNamed(CFSTR("chdir")));
  return function ? function(in_utf8_path_string) : -1;
}

int mprotect(void* address, size_t length, int protection) {
  auto function = reinterpret_cast<int (*)(void*, size_t, int)>(functionNamed(CFSTR("mprotect")));
  return function ? function(address, length, protection) : -1;
}

}  // namespace SystemFramework
