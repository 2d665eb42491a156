/*
 * Opens a folder by walking its path from "/" one component at a time. Each step opens the next
 * name relative to the descriptor of the folder before it, with O_NOFOLLOW. Each folder opened is
 * checked by distrust before the walk goes deeper, and the last descriptor is the only one left
 * open. When create is set, missing folders at or below the root are made on the way down.
 */
#include "SafeFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Empty components are dropped, so "/a//b/" gives {"a", "b"}. The bound start <= size lets the
// last component, which has no slash after it, be taken as well.
std::vector<std::string> componentsOf(const std::string& path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) components.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return components;
}

// Why the folder at `shown` may not be trusted, or empty.
std::string distrust(const struct stat& info, const std::string& shown, bool mayBeShared) {
  if (!S_ISDIR(info.st_mode)) return shown + " is not a folder";
  // The folder's owner may be the effective user as well as root.
  if (info.st_uid != 0 && info.st_uid != geteuid())
    return shown + " belongs to uid " + std::to_string(info.st_uid) + ", not root";
  const bool sharedWritable = info.st_mode & (S_IWGRP | S_IWOTH);
  // The sticky bit excuses group or other write access only for a folder allowed to be shared.
  if (sharedWritable && !(mayBeShared && (info.st_mode & S_ISVTX)))
    return shown + " may be written by users other than root";
  return {};
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

namespace SafeFolders {

int openFolder(const std::string& root, const std::string& relative, bool create, std::string* refusal) {
  const std::vector<std::string> above = componentsOf(root);
  std::vector<std::string> path = above;
  for (const std::string& name : componentsOf(relative)) path.push_back(name);
  for (const std::string& name : path) {
    // Paths holding . or .. are refused before anything is opened, so the walk cannot step back
    // above the root.
    if (name == "." || name == "..") {
      *refusal = "the path " + joined(root, relative) + " has a . or .. component";
      return -1;
    }
  }

  int folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string shown = "/";
  for (size_t index = 0;; ++index) {
    struct stat info;
    if (folder < 0 || fstat(folder, &info) != 0) {
      *refusal = "cannot open " + shown + " (" + strerror(errno) + ")";
      if (folder >= 0) close(folder);
      return -1;
    }
    // Every folder down to the root's parent may be a shared one; the root and below may not.
    const std::string why = distrust(info, shown, index < above.size());
    if (!why.empty()) {
      *refusal = why;
      close(folder);
      return -1;
    }
    // The descriptor is returned only after the last folder has itself passed the check.
    if (index == path.size()) return folder;

    const std::string& name = path[index];
    shown = joined(shown, name);
    // A failed mkdirat, such as on a folder that already exists, is ignored; the openat below
    // decides whether the walk goes on.
    if (create && index >= above.size() && mkdirat(folder, name.c_str(), 0755) == 0) {
      // The umask must not decide the folder's mode.
      fchmodat(folder, name.c_str(), 0755, 0);
    }
    const int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno is saved before close, which could change it.
    const int error = errno;
    close(folder);
    if (next < 0) {
      struct stat entry;
      // With O_NOFOLLOW a link gives ELOOP, but some systems give ENOTDIR instead, so lstat tells
      // a link apart from a plain file.
      const bool isLink =
          error == ELOOP || (error == ENOTDIR && lstat(shown.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode));
      *refusal =
          isLink ? shown + " is a symbolic link" : "cannot open " + shown + " (" + strerror(error) + ")";
      return -1;
    }
    folder = next;
  }
}

}  // namespace SafeFolders
