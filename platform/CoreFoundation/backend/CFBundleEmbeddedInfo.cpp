/*
 * Extracts the property list text embedded in a 64-bit ELF program's __info_plist section, found
 * through the section-name table; trailing NULs are dropped, and any read failure or a missing
 * section gives an empty string.
 */
#include "CFBundleEmbeddedInfo.h"

#include "CFElfFile.h"

namespace {

// Nobody embeds a property list this large; a size beyond it is a damaged header.
constexpr uint64_t kLargestEmbeddedSection = 1 << 20;

}  // namespace

namespace CFBundleEmbeddedInfo {

std::string read(const std::string& programPath) {
  const CFElfFile file(programPath);
  Elf64_Shdr namesSection;
  std::string names;
  if (!file.readSectionHeader(file.sectionNamesIndex(), namesSection) ||
      !file.readSection(namesSection, kLargestEmbeddedSection, names)) {
    return {};
  }
  const std::string wanted("__info_plist");
  for (uint64_t index = 1; index < file.sectionCount(); ++index) {
    Elf64_Shdr section;
    if (!file.readSectionHeader(index, section)) return {};
    if (section.sh_name >= names.size() ||
        names.compare(section.sh_name, wanted.size() + 1, wanted.c_str(), wanted.size() + 1) != 0) {
      continue;
    }
    std::string bytes;
    if (!file.readSection(section, kLargestEmbeddedSection, bytes)) return {};
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    return bytes;
  }
  return {};
}

}  // namespace CFBundleEmbeddedInfo
