#include "CFBundleDependencies.h"

#include <dlfcn.h>

#include <filesystem>

#include "CFElfFile.h"

namespace fs = std::filesystem;

namespace {

// Dynamic sections and their names are small; a size beyond this is a damaged header.
constexpr uint64_t kLargestDynamicSection = 16 << 20;

// The folders of the running platform: the frameworks folder that holds this CoreFoundation
// (<root>/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation) and
// the root's usr/lib. Empty when CoreFoundation does not lie in a frameworks folder.
struct PlatformFolders {
  fs::path frameworks;
  fs::path libraries;
};

PlatformFolders findPlatformFolders() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&CFBundleDependencies::loadPlatformLibraries), &info) ||
      !info.dli_fname)
    return {};
  std::error_code error;
  const fs::path self = fs::canonical(info.dli_fname, error);
  if (error) return {};
  const fs::path frameworks = self.parent_path().parent_path().parent_path().parent_path();
  if (frameworks.filename() != "Frameworks") return {};
  const fs::path root = frameworks.parent_path().parent_path().parent_path();
  return {frameworks, root / "usr/lib"};
}

const PlatformFolders& platformFolders() {
  static const PlatformFolders folders = findPlatformFolders();
  return folders;
}

bool isLoaded(const std::string& name) {
  void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

}  // namespace

namespace CFBundleDependencies {

std::vector<std::string> neededLibraries(const std::string& executablePath) {
  const CFElfFile file(executablePath);
  for (uint64_t index = 1; index < file.sectionCount(); ++index) {
    Elf64_Shdr dynamic, strings;
    if (!file.readSectionHeader(index, dynamic)) return {};
    if (dynamic.sh_type != SHT_DYNAMIC) continue;
    std::string entries, names;
    if (!file.readSection(dynamic, kLargestDynamicSection, entries) ||
        !file.readSectionHeader(dynamic.sh_link, strings) || strings.sh_type != SHT_STRTAB ||
        !file.readSection(strings, kLargestDynamicSection, names)) {
      return {};
    }
    std::vector<std::string> needed;
    for (size_t at = 0; at + sizeof(Elf64_Dyn) <= entries.size(); at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      entries.copy(reinterpret_cast<char*>(&entry), sizeof entry, at);
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= names.size()) continue;
      needed.emplace_back(names.c_str() + entry.d_un.d_val);
    }
    return needed;
  }
  return {};
}

void loadPlatformLibraries(const std::string& executablePath) {
  const PlatformFolders& folders = platformFolders();
  if (folders.frameworks.empty()) return;
  for (const std::string& name : neededLibraries(executablePath)) {
    // A name with a folder in it is a path of its own, and the platform's names have none.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." || isLoaded(name))
      continue;
    std::error_code error;
    for (const fs::path& candidate :
         {folders.frameworks / (name + ".framework") / "Versions/A" / name, folders.libraries / name}) {
      if (!fs::is_regular_file(candidate, error)) continue;
      // Platform libraries stay loaded for the life of the process, as the platform's do.
      dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      break;
    }
  }
}

}  // namespace CFBundleDependencies
