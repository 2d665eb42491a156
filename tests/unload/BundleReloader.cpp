// A host that loads and unloads bundles in turn, the way an application loads a plug-in for a
// while and lets it go: `bundle-reloader <rounds> <bundle>...`. It prints one line per step,
// and whether the bundle's code was really unmapped, so that a test can tell a bundle that
// stayed resident from one that was loaded afresh.
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>
#include <dlfcn.h>
#include <objc/RefPtr.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string executableOf(const std::string& bundle) {
  const std::string name = bundle.substr(bundle.find_last_of('/') + 1);
  return bundle + "/Contents/MacOS/" + name.substr(0, name.rfind('.'));
}

bool isMapped(const std::string& executable) {
  void* handle = dlopen(executable.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

bool cycle(const std::string& path) {
  RefPtr<const __CFURL> url = adopt(CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8*>(path.c_str()), CFIndex(path.size()), true));
  RefPtr<__CFBundle> bundle = adopt(CFBundleCreate(nullptr, url.get()));
  CFErrorRef error = nullptr;
  if (!bundle || !CFBundleLoadExecutableAndReturnError(bundle.get(), &error)) {
    std::printf("cannot load %s\n", path.c_str());
    if (error) CFRelease(error);
    return false;
  }
  std::printf("loaded %s\n", path.c_str());
  std::fflush(stdout);
  CFBundleUnloadExecutable(bundle.get());
  std::printf("%s %s\n", isMapped(executableOf(path)) ? "resident" : "unloaded", path.c_str());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <rounds> <bundle>...\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  for (int round = 0; round < rounds; ++round) {
    for (int bundle = 2; bundle < argc; ++bundle) {
      if (!cycle(argv[bundle])) return 1;
    }
  }
  return 0;
}
