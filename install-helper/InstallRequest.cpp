#include "InstallRequest.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "AuthDittoTool.h"

namespace {

std::string resolved(const char* path) {
  char buffer[PATH_MAX];
  return path && realpath(path, buffer) ? std::string(buffer) : std::string();
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isInside(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty() || path == folder) return false;
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

NSString* stringOf(const std::string& text) { return NSString::stringWithUTF8String(text.c_str()); }

bool hasDotComponent(const std::string& path) {
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string name = path.substr(start, slash - start);
    if (name == "." || name == "..") return true;
    start = slash + 1;
  }
  return false;
}

// A bundle is a real folder (not a link to one) with its information property list inside.
bool isBundleFolder(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return lstat((path + "/Contents/Info.plist").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string resolvedOrAsWritten(const std::string& path) {
  const std::string real = resolved(path.c_str());
  return real.empty() ? withoutTrailingSlashes(path) : real;
}

}  // namespace

namespace InstallRequest {

std::string selfPath() { return resolved("/proc/self/exe"); }

std::string applicationBundleOfTool(const std::string& toolPath) {
  for (std::string folder = parentOf(toolPath); folder != "/" && folder != "."; folder = parentOf(folder)) {
    const std::string name = folder.substr(folder.find_last_of('/') + 1);
    if (name.size() > 4 && name.ends_with(".app")) return folder;
  }
  return parentOf(toolPath);
}

std::vector<std::string> payloadFolders(const std::string& applicationBundle) {
  if (!applicationBundle.ends_with(".app")) return {applicationBundle};
  return {applicationBundle + "/Contents/PlugIns", applicationBundle + "/Contents/Resources",
          applicationBundle + "/Contents/Helpers"};
}

std::string requestedRoot(const char* explicitRoot) {
  if (explicitRoot) return explicitRoot;
  const char* environment = getenv("MOXICAM_ROOT");
  return environment && *environment ? environment : "/";
}

std::string normalizedRoot(const std::string& root) { return withoutTrailingSlashes(root); }

NSString* refusalOfRoot(const std::string& root, const std::string& applicationBundle) {
  if (root.empty() || root[0] != '/' || hasDotComponent(root)) {
    return NSString::stringWithFormat(NSSTR("the install root %s is not an absolute path without . or .."),
                                      root.c_str());
  }
  const std::string bundle = resolvedOrAsWritten(applicationBundle);
  const std::string target = resolvedOrAsWritten(root);
  // The build's products are a system root themselves; an application bundle never is one.
  const bool insideBundle =
      isInside(target, bundle) || (applicationBundle.ends_with(".app") && target == bundle);
  if (insideBundle) {
    return NSString::stringWithFormat(NSSTR("the install root %s is inside the helper's own bundle %s"),
                                      root.c_str(), applicationBundle.c_str());
  }
  return nullptr;
}

NSString* refusalOfToolPath(const char* toolPath, const std::string& selfPath) {
  if (!selfPath.empty() && resolved(toolPath) == selfPath) return nullptr;
  return NSString::stringWithFormat(NSSTR("the tool path %s is not this helper (%s)"),
                                    toolPath ? toolPath : "(NULL)", selfPath.c_str());
}

NSString* destination(NSString* location, NSString* payload, const std::string& applicationBundle,
                      NSString** refusal) {
  *refusal = nullptr;
  if (!AuthDittoTool::locationPathWithLocationName(location)) {
    *refusal = NSString::stringWithFormat(NSSTR("no install location is named %@"), location);
    return nullptr;
  }
  NSString* result = AuthDittoTool::destinationWithLocationName_sourcePath(location, payload);
  if (!result) {
    *refusal = NSString::stringWithFormat(NSSTR("the payload %@ does not end in a file name"), payload);
    return nullptr;
  }
  const std::string source = resolved(payload ? payload->UTF8String() : nullptr);
  if (source.empty()) {
    *refusal = NSString::stringWithFormat(NSSTR("the payload %@ does not exist"), payload);
    return nullptr;
  }
  std::vector<std::string> folders = payloadFolders(applicationBundle);
  for (std::string& folder : folders) folder = resolved(folder.c_str());
  if (std::find(folders.begin(), folders.end(), parentOf(source)) == folders.end()) {
    *refusal = NSString::stringWithFormat(NSSTR("the payload %@ is not inside the application bundle %@"),
                                          payload, stringOf(applicationBundle));
    return nullptr;
  }
  if (!isBundleFolder(withoutTrailingSlashes(payload->UTF8String()))) {
    *refusal = NSString::stringWithFormat(
        NSSTR("the payload %@ is not a plug-in bundle (a folder holding Contents/Info.plist)"), payload);
    return nullptr;
  }
  return result;
}

NSString* resolvedPayload(NSString* payload) {
  return stringOf(resolved(payload ? payload->UTF8String() : nullptr));
}

}  // namespace InstallRequest
