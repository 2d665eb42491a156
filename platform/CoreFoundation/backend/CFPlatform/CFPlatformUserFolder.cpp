#include <CFPlatform/CFPlatformRoot.h>
#include <CFPlatform/CFPlatformUserFolder.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The user's own runtime folder, when the environment names one that is the user's alone (a
// link to one is not: whoever may write where the link lies could point it elsewhere).
std::string ownRuntimeFolder() {
  const char* folder = getenv("XDG_RUNTIME_DIR");
  if (!folder || folder[0] != '/') return {};
  struct stat status;
  if (lstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
      (status.st_mode & 077) != 0)
    return {};
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Every runtime folder (system root) has its own registries in the user's folder too.
std::string keyOf(const std::string& runtime) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : runtime) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char key[17];
  snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
  return key;
}

std::string userFolderPath(const std::string& kind, const std::string& own) {
  const std::string runtime = CFPlatform::runtimePath();
  if (own.empty()) return runtime + "/" + kind + "." + std::to_string(geteuid());
  return own + "/moxicam/" + keyOf(runtime) + "/" + kind;
}

}  // namespace

const char* _CFPlatformUserFolderPath(const char* kind) {
  thread_local std::string path;
  path = userFolderPath(kind ? kind : "", ownRuntimeFolder());
  return path.c_str();
}

Boolean _CFPlatformMakeUserFolder(const char* kind) {
  const std::string own = ownRuntimeFolder();
  const std::string path = userFolderPath(kind ? kind : "", own);
  if (own.empty()) {
    // The runtime folder holds every user's folder: like /tmp, anyone may add to it and nobody
    // may remove another's entry.
    const std::string runtime = CFPlatform::runtimePath();
    const size_t parent = runtime.rfind('/');
    if (parent != std::string::npos && parent > 0) CFPlatform::makeFolders(runtime.substr(0, parent));
    if (mkdir(runtime.c_str(), 01777) == 0) chmod(runtime.c_str(), 01777);
  } else {
    const std::string registries = own + "/moxicam";
    mkdir(registries.c_str(), 0700);
    mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
