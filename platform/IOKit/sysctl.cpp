// hw.model from the machine's firmware (see MachineIdentity), and the kernel release and build
// of the system that programs expect to run on (kern.osrelease, kern.osversion).
#include <sys/sysctl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "backend/MachineIdentity.h"

int sysctl(const int* name, unsigned int namelen, void* oldp, size_t* oldlenp, const void* newp, size_t) {
  if (newp) {
    errno = EPERM;
    return -1;
  }
  if (!name || namelen != 2 || name[0] != CTL_HW || name[1] != HW_MODEL || !oldlenp) {
    errno = ENOENT;
    return -1;
  }
  std::string model = IOKitPlatform::machineModel();
  size_t size = model.size() + 1;
  if (oldp) {
    if (*oldlenp < size) {
      *oldlenp = size;
      errno = ENOMEM;
      return -1;
    }
    memcpy(oldp, model.c_str(), size);
  }
  *oldlenp = size;
  return 0;
}

namespace {

int copyString(const char* value, void* oldp, size_t* oldlenp) {
  if (!oldlenp) {
    errno = ENOENT;
    return -1;
  }
  const size_t size = strlen(value) + 1;
  if (oldp) {
    if (*oldlenp < size) {
      *oldlenp = size;
      errno = ENOMEM;
      return -1;
    }
    memcpy(oldp, value, size);
  }
  *oldlenp = size;
  return 0;
}

}  // namespace

int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, const void* newp, size_t newlen) {
  // The release of the last system the programs were made for (macOS 10.15.7).
  static const struct {
    const char* name;
    const char* value;
  } kStrings[] = {{"kern.osrelease", "19.6.0"}, {"kern.osversion", "19H2"}};
  for (const auto& entry : kStrings) {
    if (!name || strcmp(name, entry.name) != 0) continue;
    if (newp) {
      errno = EPERM;
      return -1;
    }
    return copyString(entry.value, oldp, oldlenp);
  }
  if (!name || strcmp(name, "hw.model") != 0) {
    errno = ENOENT;
    return -1;
  }
  const int mib[2] = {CTL_HW, HW_MODEL};
  return sysctl(mib, 2, oldp, oldlenp, newp, newlen);
}
