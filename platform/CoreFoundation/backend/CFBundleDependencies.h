#pragma once
// A bundle's executable names the platform's frameworks it links by their names alone, as the
// platform's loader knows them (CoreFoundation, IOKit, libdispatch.so). A bundle may lie in any
// domain of any root, far from the frameworks, and searches no folder outside itself: before it
// is loaded, each framework or platform library that it names and that the process has not
// loaded yet is loaded from the running platform, the system root whose CoreFoundation this
// process runs. The bundle's own load then finds each of them loaded, by name.
#include <string>
#include <vector>

namespace CFBundleDependencies {

// The libraries that an executable names as its dependencies (DT_NEEDED), in order; empty when
// it is no 64-bit ELF file or its headers point outside it.
std::vector<std::string> neededLibraries(const std::string& executablePath);

// Loads the running platform's copy of each platform library that the executable needs and
// that the process has not loaded. What is not the platform's is left to the loader's search.
void loadPlatformLibraries(const std::string& executablePath);

}  // namespace CFBundleDependencies
