// A host that loads and unloads bundles in turn, the way an application loads a plug-in for a
// while and lets it go: `bundle-reloader [--call <function>] <rounds> <bundle>...`. With
// --call it calls the bundle's function of that name (no arguments, no result) each time it
// has loaded it. It prints one line per step, and whether the bundle's code was really
// unmapped, so that a test can tell a bundle that stayed resident from one loaded afresh.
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

bool cycle(const std::string& path, const char* function) {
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
  if (function) {
    RefPtr<const __CFString> name =
        adopt(CFStringCreateWithCString(nullptr, function, kCFStringEncodingUTF8));
    auto call = reinterpret_cast<void (*)()>(CFBundleGetFunctionPointerForName(bundle.get(), name.get()));
    if (!call) {
      std::printf("no %s in %s\n", function, path.c_str());
      return false;
    }
    call();
  }
  CFBundleUnloadExecutable(bundle.get());
  std::printf("%s %s\n", isMapped(executableOf(path)) ? "resident" : "unloaded", path.c_str());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const char* function = nullptr;
  if (argc > 2 && std::string(argv[1]) == "--call") {
    function = argv[2];
    first = 3;
  }
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: %s [--call <function>] <rounds> <bundle>...\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[first]);
  for (int round = 0; round < rounds; ++round) {
    for (int bundle = first + 1; bundle < argc; ++bundle) {
      if (!cycle(argv[bundle], function)) return 1;
    }
  }
  return 0;
}
