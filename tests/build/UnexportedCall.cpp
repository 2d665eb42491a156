// Calls a function that CoreFoundation has but keeps inside: linking this must fail.
#include <string>

namespace CFBundleEmbeddedInfo {
std::string read(const std::string& programPath);
}

extern "C" __attribute__((visibility("default"))) size_t BuildUnexportedCall(const char* path) {
  return CFBundleEmbeddedInfo::read(path).size();
}
