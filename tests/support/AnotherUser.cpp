#include "AnotherUser.h"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace moxicam::test {

namespace {

// Whether the other user, being neither owner nor group, may reach `path` and has the
// permissions `wanted` (bits of others) on it.
bool othersMay(const fs::path& path, mode_t wanted) {
  std::error_code error;
  const fs::path target = fs::canonical(path, error);
  if (error) return false;
  struct stat info;
  fs::path walked = target.root_path();
  for (const fs::path& part : target.relative_path()) {
    if (stat(walked.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
    walked /= part;
  }
  return stat(walked.c_str(), &info) == 0 && (info.st_mode & wanted) == wanted;
}

// The libraries that `program` loads, as the loader finds them with the products' libraries on
// its search list (a program copied out of the products finds them there).
std::vector<fs::path> librariesOf(const std::string& program) {
  const ChildResult listed =
      runChild("/usr/bin/ldd", {program}, {{"LD_LIBRARY_PATH", platformLibraryPath()}});
  std::vector<fs::path> libraries;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t arrow = line.find(" => /");
    if (arrow == std::string::npos) continue;
    const size_t start = arrow + 4, end = line.rfind(" (");
    libraries.emplace_back(
        line.substr(start, end == std::string::npos || end < start ? std::string::npos : end - start));
  }
  return libraries;
}

// The program as the other user runs it, with the search list of the libraries copied for it
// (empty when nothing was copied).
struct Runnable {
  std::string program;
  std::string libraryPath;
};

// The sanitizer settings that name a suppressions file: a sanitized program run as the other
// user ends at start when it cannot read the file.
constexpr const char* kSanitizerSettings[] = {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS",
                                              "UBSAN_OPTIONS"};

// The suppressions file that a sanitizer setting names, empty for none.
std::string suppressionsOf(const std::string& setting) {
  const std::string key = "suppressions=";
  for (size_t at = 0; at < setting.size();) {
    const size_t end = std::min(setting.find(':', at), setting.size());
    if (setting.compare(at, key.size(), key) == 0)
      return setting.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return {};
}

// The copies of this process, made once each, in one folder that the other user may read and
// enter and only this user may change; removed at exit.
class Copies {
 public:
  static Copies& shared() {
    static Copies copies;
    return copies;
  }
  ~Copies() {
    std::error_code error;
    if (!mFolder.empty() && getpid() == mOwner) fs::remove_all(mFolder, error);
  }

  // The sanitizer settings for the other user: each that names a suppressions file the other
  // user cannot read names a copy of it instead. Empty when none has to change.
  std::vector<std::string> sanitizerSettings() {
    std::lock_guard<std::mutex> guard(mLock);
    std::vector<std::string> settings;
    for (const char* name : kSanitizerSettings) {
      const char* value = getenv(name);
      if (!value) continue;
      std::string setting = value;
      const std::string file = suppressionsOf(setting);
      if (file.empty() || othersMay(file, S_IROTH) || !makeFolder()) continue;
      const fs::path copied = mFolder / (std::string(name) + "." + fs::path(file).filename().string());
      copy(file, copied, 0644);
      setting.replace(setting.find("suppressions=" + file) + 13, file.size(), copied.string());
      settings.push_back(std::string(name) + "=" + setting);
    }
    return settings;
  }

  Runnable runnable(const std::string& program) {
    std::lock_guard<std::mutex> guard(mLock);
    if (auto known = mRunnables.find(program); known != mRunnables.end()) return known->second;
    Runnable runnable{program, {}};
    std::vector<fs::path> unreachable;
    for (const fs::path& library : librariesOf(program))
      if (!othersMay(library, S_IROTH)) unreachable.push_back(library);
    const bool programUnreachable = !othersMay(program, S_IXOTH);
    if ((programUnreachable || !unreachable.empty()) && makeFolder()) {
      for (const fs::path& library : unreachable) copy(library, mFolder / "lib" / library.filename(), 0644);
      if (programUnreachable) {
        const fs::path copied = mFolder / std::to_string(mRunnables.size()) / fs::path(program).filename();
        copy(program, copied, 0755);
        runnable.program = copied.string();
      }
      // The products' own folders stay on the list, behind the copies, for what the other user
      // can reach there.
      runnable.libraryPath = (mFolder / "lib").string() + ":" + platformLibraryPath();
    }
    mRunnables[program] = runnable;
    return runnable;
  }

 private:
  Copies() : mOwner(getpid()) {}

  bool makeFolder() {
    if (!mFolder.empty()) return true;
    std::string pattern = (fs::temp_directory_path() / "moxicam-other-user-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    mFolder = pattern;
    chmod(mFolder.c_str(), 0755);
    std::error_code error;
    fs::create_directory(mFolder / "lib", error);
    chmod((mFolder / "lib").c_str(), 0755);
    return true;
  }

  void copy(const fs::path& from, const fs::path& to, mode_t mode) {
    std::error_code error;
    if (fs::exists(to, error)) return;
    fs::create_directories(to.parent_path(), error);
    chmod(to.parent_path().c_str(), 0755);
    fs::copy_file(from, to, error);
    chmod(to.c_str(), mode);
  }

  std::mutex mLock;
  pid_t mOwner;
  fs::path mFolder;
  std::map<std::string, Runnable> mRunnables;
};

}  // namespace

std::string whyNoOtherUser() {
  if (geteuid() != 0) return "runs only as root, which can start a process as another user";
  if (access(kSwitchUser, X_OK) != 0) return std::string("needs ") + kSwitchUser;
  if (!getpwnam(kOtherUser) || !getgrnam(kOtherGroup)) return "needs the user nobody and the group nogroup";
  return {};
}

bool otherUserTestsMustRun() {
  const char* ci = getenv("CI");
  return geteuid() == 0 && ci && *ci && std::string(ci) != "0" && std::string(ci) != "false";
}

uid_t otherUserID() {
  const passwd* entry = getpwnam(kOtherUser);
  return entry ? entry->pw_uid : uid_t(-1);
}

gid_t otherGroupID() {
  const group* entry = getgrnam(kOtherGroup);
  return entry ? entry->gr_gid : gid_t(-1);
}

std::vector<std::string> asOtherUser(const std::string& program, std::vector<std::string> arguments) {
  const Runnable runnable = Copies::shared().runnable(program);
  std::vector<std::string> words = {std::string("--reuid=") + kOtherUser,
                                    std::string("--regid=") + kOtherGroup, "--clear-groups", "--"};
  if (!runnable.libraryPath.empty()) {
    words.push_back("/usr/bin/env");
    words.push_back("LD_LIBRARY_PATH=" + runnable.libraryPath);
  }
  const std::vector<std::string> settings = Copies::shared().sanitizerSettings();
  if (!settings.empty()) {
    if (runnable.libraryPath.empty()) words.push_back("/usr/bin/env");
    words.insert(words.end(), settings.begin(), settings.end());
  }
  words.push_back(runnable.program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

std::string whyOtherUserCannotRun(const std::string& program, const std::vector<std::string>& arguments) {
  if (std::string why = whyNoOtherUser(); !why.empty()) return why;
  const ChildResult run = runChild(kSwitchUser, asOtherUser(program, arguments));
  if (run.exitCode == 0) return {};
  return "needs the user nobody to be able to run " + program + " (it exited with " +
         std::to_string(run.exitCode) + ": " + run.err + ")";
}

void letOtherUsersThrough(const TemporaryRoot& root) {
  chmod(root.path().c_str(), 0755);
  chmod(root.root().c_str(), 0755);
  chmod(root.home().c_str(), 0755);
}

std::string otherUsersHome(const TemporaryRoot& root) {
  const std::string home = root.path() + "/other-home";
  if (mkdir(home.c_str(), 0700) == 0 && chown(home.c_str(), otherUserID(), otherGroupID()) != 0) return {};
  return home;
}

std::string asOtherUsersPath(const TemporaryRoot& root, const std::string& path) {
  if (path.rfind(root.home() + "/", 0) != 0) return {};
  return otherUsersHome(root) + path.substr(root.home().size());
}

}  // namespace moxicam::test
