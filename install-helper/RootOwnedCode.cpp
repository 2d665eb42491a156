#include "RootOwnedCode.h"

#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

#include "ChangeableByOthers.h"

namespace {

int addLoadedFile(dl_phdr_info* info, size_t, void* files) {
  // The executable has no name here and the kernel's shared page no path.
  if (info->dlpi_name && info->dlpi_name[0] == '/')
    static_cast<std::vector<std::string>*>(files)->push_back(info->dlpi_name);
  return 0;
}

// Why the file at `path`, or a folder above it, may be changed by someone other than root.
std::string whyNotRootOwned(const std::string& path) {
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) return "cannot find " + path;
  const std::string file = real;
  std::vector<std::string> steps = {"/"};
  for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
    steps.push_back(file.substr(0, slash));
  steps.push_back(file);
  for (const std::string& step : steps) {
    struct stat info;
    if (lstat(step.c_str(), &info) != 0) return "cannot look at " + step;
    if (S_ISLNK(info.st_mode)) return step + " is a symbolic link";
    std::string why = whyOthersMayChange(info, step, 0);
    if (!why.empty()) return why;
  }
  return {};
}

}  // namespace

std::string whyCodeIsNotRootOwned() {
  std::vector<std::string> files = {"/proc/self/exe"};
  dl_iterate_phdr(addLoadedFile, &files);
  for (const std::string& file : files) {
    std::string why = whyNotRootOwned(file);
    if (!why.empty()) return why;
  }
  return {};
}
