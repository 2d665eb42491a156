/*
 * Checks an install request before anything privileged happens. It finds the helper's own path and
 * the application bundle around it, and it validates the install root and the tool path. In
 * destination it resolves the location under the root's file manager, then checks the payload's
 * name, where it really lies and what kind of entry it is. Finally it reopens the payload from "/"
 * with O_NOFOLLOW at every step. Each check gives null or a refusal text, and only a payload that
 * passed them all is handed on as an open CheckedPayload.
 */
#include "InstallRequest.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "AuthDittoTool.h"
#include "PrintableText.h"

namespace {

// The result is empty for a null path or when realpath fails, such as for a missing entry.
std::string resolved(const char* path) {
  char buffer[PATH_MAX];
  return path && realpath(path, buffer) ? std::string(buffer) : std::string();
}

// For example, "a/b" gives "a", "/a" gives "/" and "a" gives ".".
std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isInside(const std::string& path, const std::string& folder) {
  // A folder is not inside itself. "/ab" is not inside "/a" either, because the prefix carries a
  // trailing slash; "/" already ends in one.
  if (path.empty() || folder.empty() || path == folder) return false;
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

NSString* stringOf(const std::string& text) { return NSString::stringWithUTF8String(text.c_str()); }

bool hasDotComponent(const std::string& path) {
  // Using <= means the last component, after the final slash, is checked too. Empty components
  // from doubled or trailing slashes are neither "." nor "..", so they pass.
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string name = path.substr(start, slash - start);
    if (name == "." || name == "..") return true;
    start = slash + 1;
  }
  return false;
}

// The kinds of loadable bundle that the install locations take.
constexpr std::array<const char*, 5> kPlugInExtensions = {".plugin", ".driver", ".component", ".bundle",
                                                          ".kext"};

bool hasPlugInName(const std::string& path) {
  // With no slash, npos + 1 wraps to 0, so the whole path is the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  for (const char* extension : kPlugInExtensions) {
    const std::string suffix = extension;
    // A name that is only the extension, such as ".kext", does not count.
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  }
  return false;
}

// The one location that takes files: compositions are documents, not bundles.
constexpr const char* kCompositionsLocation = "Library.Compositions";
constexpr const char* kCompositionExtension = ".qtz";

bool hasCompositionName(const std::string& path) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return name.size() > std::strlen(kCompositionExtension) && name.ends_with(kCompositionExtension);
}

bool isLink(const std::string& path) {
  struct stat info;
  // lstat looks at the link itself, not its target, and a missing path is not a link.
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The folder at `path`, a path without links (one that realpath gave), reached one folder at a
// time from "/" without following any: -1 when a link stands anywhere on the way now.
int openFolderWithoutLinks(const std::string& path) {
  // Each component is opened relative to the last with O_NOFOLLOW. For "/" itself the loop never
  // runs and the root's descriptor is returned.
  int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (size_t start = 1; folder >= 0 && start < path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const int next = openat(folder, path.substr(start, slash - start).c_str(),
                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The previous folder is closed even when the next open fails. On failure nothing is left
    // open, and -1 ends the loop.
    close(folder);
    folder = next;
    start = slash + 1;
  }
  return folder;
}

// The bundle `name` of the open folder, if it is a real folder with its information property
// list inside, open for reading; else -1.
int openBundleFolder(int parent, const std::string& name) {
  const int bundle = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (bundle < 0) return -1;
  // Contents is opened only to look inside it. Info.plist must itself be a regular file, not a
  // link, which AT_SYMLINK_NOFOLLOW ensures.
  const int contents = openat(bundle, "Contents", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  const bool hasInfo = contents >= 0 && fstatat(contents, "Info.plist", &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISREG(info.st_mode);
  if (contents >= 0) close(contents);
  // The bundle stays open for reading and becomes the payload's handle; Contents is closed either
  // way.
  if (hasInfo) return bundle;
  close(bundle);
  return -1;
}

// The regular file `name` of the open folder, open for reading; else -1.
int openRegularFile(int parent, const std::string& name) {
  // O_NONBLOCK keeps the open from waiting on a FIFO. The type is then checked on the descriptor,
  // so the entry checked is the one kept open.
  const int file = openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  struct stat info;
  if (file >= 0 && fstat(file, &info) == 0 && S_ISREG(info.st_mode)) return file;
  if (file >= 0) close(file);
  return -1;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Falls back to the text as written when the path cannot be resolved, such as for a root not yet
// made, so it can still be compared.
std::string resolvedOrAsWritten(const std::string& path) {
  const std::string real = resolved(path.c_str());
  return real.empty() ? withoutTrailingSlashes(path) : real;
}

}  // namespace

namespace InstallRequest {

std::string selfPath() { return resolved("/proc/self/exe"); }

std::string applicationBundleOfTool(const std::string& toolPath) {
  // Walks up from the tool's folder, stopping before "/" and ".". For example,
  // "/A/B.app/Contents/MacOS/tool" passes "MacOS" and "Contents" and returns "/A/B.app". A folder
  // named only ".app" does not count.
  for (std::string folder = parentOf(toolPath); folder != "/" && folder != "."; folder = parentOf(folder)) {
    const std::string name = folder.substr(folder.find_last_of('/') + 1);
    if (name.size() > 4 && name.ends_with(".app")) return folder;
  }
  return parentOf(toolPath);
}

std::vector<std::string> payloadFolders(const std::string& applicationBundle) {
  // A folder not ending in ".app" is itself the single payload folder.
  if (!applicationBundle.ends_with(".app")) return {applicationBundle};
  return {applicationBundle + "/Contents/PlugIns", applicationBundle + "/Contents/Resources",
          applicationBundle + "/Contents/Helpers"};
}

std::string requestedRoot(const char* explicitRoot) {
  // An explicit root wins over the environment even when it is empty. An empty environment value
  // counts as unset.
  if (explicitRoot) return explicitRoot;
  const char* environment = getenv("MOXICAM_ROOT");
  return environment && *environment ? environment : "/";
}

std::string normalizedRoot(const std::string& root) { return withoutTrailingSlashes(root); }

bool isCallersOwnRoot(const std::string& root) {
  struct stat info;
  // This is never true when running as root. Because lstat does not follow a final link, a link to
  // the caller's folder fails S_ISDIR.
  if (geteuid() == 0 || lstat(root.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

NSString* refusalOfRoot(const std::string& root, const std::string& applicationBundle) {
  // These checks run on the text as given, before anything is resolved.
  if (root.empty() || root[0] != '/' || hasDotComponent(root)) {
    return NSString::stringWithFormat(NSSTR("the install root %s is not an absolute path without . or .."),
                                      root.c_str());
  }
  // Both sides are resolved where they exist, so a link or a doubled slash cannot hide that the
  // root lies in the bundle.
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
  // Comparing resolved paths lets a tool path written through links or relative segments still
  // match. An empty selfPath refuses every tool path.
  if (!selfPath.empty() && resolved(toolPath) == selfPath) return nullptr;
  return NSString::stringWithFormat(NSSTR("the tool path %s is not this helper (%s)"),
                                    toolPath ? toolPath : "(NULL)", selfPath.c_str());
}

NSString* destination(NSString* location, NSString* payload, const std::string& applicationBundle,
                      const std::string& root, NSString** refusal, CheckedPayload* checked) {
  *refusal = nullptr;
  // The root's folders, named without touching the environment, which is the caller's.
  RefPtr<NSFileManager> files = adopt(NSFileManager::alloc()->initWithSystemRoot(stringOf(root)));
  // A null file manager is reported as a root that is not absolute.
  if (!files) {
    *refusal = NSString::stringWithFormat(NSSTR("the install root %s is not an absolute path"), root.c_str());
    return nullptr;
  }
  // A name that would print as more than one line, or move a terminal's cursor, is nobody's plug-in.
  if (payload && hasControlCharacter(payload->UTF8String())) {
    *refusal =
        NSString::stringWithFormat(NSSTR("the payload %@ has a control character in its name"), payload);
    return nullptr;
  }
  // An unknown location is refused before the payload is looked at on disk.
  if (!AuthDittoTool::locationPathWithLocationName(location, files.get())) {
    *refusal = NSString::stringWithFormat(NSSTR("no install location is named %@"), location);
    return nullptr;
  }
  // A null destination is reported as a payload without a final file name.
  NSString* result = AuthDittoTool::destinationWithLocationName_sourcePath(location, payload, files.get());
  if (!result) {
    *refusal = NSString::stringWithFormat(NSSTR("the payload %@ does not end in a file name"), payload);
    return nullptr;
  }
  // realpath resolves every link, so the real parent can be compared below with the real payload
  // folders.
  const std::string source = resolved(payload ? payload->UTF8String() : nullptr);
  if (source.empty()) {
    *refusal = NSString::stringWithFormat(NSSTR("the payload %@ does not exist"), payload);
    return nullptr;
  }
  std::vector<std::string> folders = payloadFolders(applicationBundle);
  // The payload folders are resolved too. One that is missing becomes "", and parentOf of a real
  // path is never "", so it matches nothing.
  for (std::string& folder : folders) folder = resolved(folder.c_str());
  // Only a direct child counts. A payload in a subfolder of PlugIns has another parent and is
  // refused.
  if (std::find(folders.begin(), folders.end(), parentOf(source)) == folders.end()) {
    *refusal = NSString::stringWithFormat(NSSTR("the payload %@ is not inside the application bundle %@"),
                                          payload, stringOf(applicationBundle));
    return nullptr;
  }
  // The name as given must be the bundle's own: a link there would install under its name
  // what it points to.
  const std::string written = withoutTrailingSlashes(payload->UTF8String());
  // The name is taken from the resolved path, so trailing slashes in the written path do not
  // affect it.
  const std::string name = source.substr(source.find_last_of('/') + 1);
  const bool takesFiles = location->isEqualToString(NSString::stringWithUTF8String(kCompositionsLocation));
  // A payload written as a link is refused outright. Otherwise its real parent is reopened from
  // "/" without following any link.
  const int parent = isLink(written) ? -1 : openFolderWithoutLinks(parentOf(source));
  int opened = -1;
  // A plug-in name is opened as a bundle folder. At the compositions location a .qtz name is
  // opened as a plain file instead. Any other name leaves opened at -1.
  if (parent >= 0 && hasPlugInName(source)) opened = openBundleFolder(parent, name);
  if (parent >= 0 && takesFiles && hasCompositionName(source)) opened = openRegularFile(parent, name);
  if (parent >= 0) close(parent);
  // Every failure on this road ends in the same refusal: a written link, a link on the way, a
  // wrong name, a missing Info.plist or the wrong kind of entry.
  if (opened < 0) {
    *refusal = NSString::stringWithFormat(
        takesFiles
            ? NSSTR("the payload %@ is neither a plug-in bundle (a .plugin, .driver, .component, .bundle "
                    "or .kext folder holding Contents/Info.plist) nor a composition file (.qtz)")
            : NSSTR("the payload %@ is not a plug-in bundle (a .plugin, .driver, .component, .bundle or "
                    ".kext folder holding Contents/Info.plist)"),
        payload);
    return nullptr;
  }
  // Without `checked` the checks still run but nothing is held, so the descriptor is closed.
  if (checked) {
    *checked = CheckedPayload(opened, source);
  } else {
    close(opened);
  }
  return result;
}

}  // namespace InstallRequest
