// What the product tests read of an object file: whether it is ELF, and the folders it searches
// for its libraries, as readelf shows them.
#pragma once

#include <ChildProcess.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace moxicam::test {

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

inline bool isELF(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  char magic[4] = {};
  file.read(magic, sizeof magic);
  return file && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// The RUNPATH and RPATH folders of a shared object or program.
inline std::vector<std::string> runPaths(const std::string& readelf, const std::filesystem::path& object) {
  const auto result = runChild(readelf, {"-d", object.string()}, {}, std::chrono::seconds(30));
  std::vector<std::string> paths;
  for (const std::string& line : linesOf(result.out)) {
    const size_t open = line.find("path: [");
    if (open == std::string::npos) continue;
    std::istringstream list(line.substr(open + 7, line.rfind(']') - open - 7));
    for (std::string path; std::getline(list, path, ':');) paths.push_back(path);
  }
  return paths;
}

}  // namespace moxicam::test
