/*
 * Works out where a bundle's Info.plist, resources and executable lie from its folder alone,
 * testing paths with stat. forFolder picks one of three shapes (a Contents subfolder, a .framework
 * folder or a flat folder) and fills the derived paths. forMainProgram applies it to the .app
 * around the running program, found through /proc/self/exe, or else treats the program's folder as
 * flat and pins the executable to the program itself. executablePath then resolves an executable
 * name inside the chosen shape.
 */
#include "backend/CFBundleLayout.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CFBundlePaths {

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// "a/b" gives "a", "/a" gives "/", and a path with no slash gives ".".
std::string parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// False when any '/'-separated component is exactly "..": "a/../b" fails while "a..b" passes; the
// loop also visits the empty component after a trailing slash.
bool staysInside(const std::string& relativePath) {
  size_t start = 0;
  while (start <= relativePath.size()) {
    size_t end = relativePath.find('/', start);
    if (end == std::string::npos) end = relativePath.size();
    if (relativePath.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace CFBundlePaths

// Keeps a lone "/" so the root stays a path.
static std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool CFBundleLayout::forFolder(const std::string& folder, CFBundleLayout& layout) {
  if (folder.empty() || !CFBundlePaths::isFolder(folder)) return false;
  // Reset first so nothing from a previous use of the layout, such as fixedExecutablePath, carries
  // over.
  layout = CFBundleLayout();
  layout.path = withoutTrailingSlashes(folder);
  const std::string contents = layout.path + "/Contents";
  if (CFBundlePaths::isFolder(contents)) {
    layout.kind = Kind::Contents;
    layout.contentsPath = contents;
    layout.infoPlistPath = contents + "/Info.plist";
    layout.resourcesPath = contents + "/Resources";
  } else if (layout.extension() == "framework") {
    layout.kind = Kind::Framework;
    layout.contentsPath = layout.path;
    layout.resourcesPath = layout.path + "/Resources";
    layout.infoPlistPath = layout.resourcesPath + "/Info.plist";
  } else {
    layout.kind = Kind::Flat;
    layout.contentsPath = layout.path;
    layout.infoPlistPath = layout.path + "/Info.plist";
    layout.resourcesPath = layout.path;
  }
  return true;
}

static std::string runningProgramPath() {
  char buffer[PATH_MAX];
  // readlink does not NUL-terminate, so the returned length bounds the string; failure gives an
  // empty path.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

CFBundleLayout CFBundleLayout::forMainProgram() {
  const std::string program = runningProgramPath();
  const std::string folder = CFBundlePaths::parent(program);
  const std::string contents = CFBundlePaths::parent(folder);
  const std::string app = CFBundlePaths::parent(contents);
  CFBundleLayout layout;
  // Example: /opt/Foo.app/Contents/MacOS/Foo gives app /opt/Foo.app; the size check refuses a
  // folder named just ".app".
  if (CFBundlePaths::lastComponent(folder) == "MacOS" &&
      CFBundlePaths::lastComponent(contents) == "Contents" && CFBundlePaths::lastComponent(app).size() > 4 &&
      CFBundlePaths::lastComponent(app).ends_with(".app") && forFolder(app, layout)) {
    return layout;
  }
  // A folder that forFolder rejects still gets its path; any kind forFolder chose is overwritten
  // below.
  if (!forFolder(folder, layout)) layout.path = folder;
  // A program outside an .app is its folder's executable whatever the folder is named.
  layout.kind = Kind::Flat;
  layout.contentsPath = layout.path;
  layout.infoPlistPath = layout.path + "/Info.plist";
  layout.resourcesPath = layout.path;
  layout.fixedExecutablePath = program;
  return layout;
}

std::string CFBundleLayout::baseName() const {
  std::string name = CFBundlePaths::lastComponent(path);
  size_t dot = name.find_last_of('.');
  // "a.b.c" gives "a.b"; a leading dot, as in ".hidden", is not taken as an extension separator.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string CFBundleLayout::extension() const {
  std::string name = CFBundlePaths::lastComponent(path);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string CFBundleLayout::executablePath(const std::string& executableName) const {
  if (!fixedExecutablePath.empty()) return fixedExecutablePath;
  const std::string name = executableName.empty() ? baseName() : executableName;
  // Names with a '/' or equal to ".." could point outside the bundle, so they give no path.
  if (name.empty() || name.find('/') != std::string::npos || name == "..") return {};
  switch (kind) {
    case Kind::Contents: {
      std::string candidate = contentsPath + "/MacOS/" + name;
      return CFBundlePaths::exists(candidate) ? candidate : std::string();
    }
    case Kind::Framework:
      // Tried in this order; the first existing non-folder wins.
      for (const char* folder : {"/", "/Versions/Current/", "/Versions/A/"}) {
        std::string candidate = path + folder + name;
        if (CFBundlePaths::exists(candidate) && !CFBundlePaths::isFolder(candidate)) return candidate;
      }
      return {};
    case Kind::Flat: {
      std::string candidate = path + "/" + name;
      return CFBundlePaths::exists(candidate) && !CFBundlePaths::isFolder(candidate) ? candidate
                                                                                     : std::string();
    }
  }
  return {};
}
