/*
 * Derives a machine UUID and a model name from files a Linux system exposes. platformUUID tries
 * two machine-id files and then the DMI product UUID, in that order, and returns the first value
 * that normalises to the dashed uppercase UUID form. machineModel prefers the DMI product name and
 * falls back to uname's machine field.
 */
#include "backend/MachineIdentity.h"

#include <sys/utsname.h>

#include <cctype>
#include <fstream>

namespace IOKitPlatform {

namespace {

std::string firstLine(const char* path) {
  // A missing or unreadable file leaves the line empty, which every caller treats as "no value".
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// 32 hexadecimal digits, with or without the dashes of the UUID form.
std::string asUUIDText(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == '-') continue;
    if (!isxdigit(static_cast<unsigned char>(c))) return {};
    digits += char(toupper(static_cast<unsigned char>(c)));
  }
  // For example, 32 lowercase hex digits come back as uppercase 8-4-4-4-12 groups; any other
  // length, including empty input, gives an empty string.
  if (digits.size() != 32) return {};
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
         digits.substr(16, 4) + "-" + digits.substr(20);
}

}  // namespace

std::string platformUUID() {
  for (const char* source :
       {"/etc/machine-id", "/var/lib/dbus/machine-id", "/sys/class/dmi/id/product_uuid"}) {
    std::string uuid = asUUIDText(firstLine(source));
    if (!uuid.empty()) return uuid;
  }
  return {};
}

std::string machineModel() {
  std::string product = firstLine("/sys/class/dmi/id/product_name");
  if (!product.empty()) return product;
  utsname names{};
  if (uname(&names) == 0) return names.machine;
  return {};
}

}  // namespace IOKitPlatform
