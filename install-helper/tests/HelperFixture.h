#pragma once
// The install helper as a program: an application bundle in a temporary folder ships it and a
// payload, and every install location lies under the temporary system root. The helper's log
// is read back per process, in order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TemporaryRoot.h"

namespace installhelpertest {

namespace fs = std::filesystem;
using moxicam::test::ChildResult;

// The lines the helper writes for a user, as against its log records.
inline bool isUserLine(const std::string& line) { return line.rfind("MoxicamInstallHelper: ", 0) == 0; }

// One NSLog record: the process that wrote it and its text (continuation lines included).
struct LogRecord {
  int pid;
  std::string text;
};

inline std::vector<LogRecord> recordsOf(const std::string& log) {
  static const std::regex prefix(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \S+\[(\d+):[0-9a-f]+\] (.*)$)");
  std::vector<LogRecord> records;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (isUserLine(line)) continue;
    if (std::regex_match(line, match, prefix)) {
      records.push_back({std::stoi(match[1]), match[2]});
    } else if (!records.empty()) {
      records.back().text += "\n" + line;
    }
  }
  return records;
}

// The texts of each process, in the order the processes began to log.
inline std::vector<std::vector<std::string>> textsByProcess(const std::string& log) {
  std::vector<int> pids;
  std::map<int, std::vector<std::string>> texts;
  for (const LogRecord& record : recordsOf(log)) {
    if (!texts.count(record.pid)) pids.push_back(record.pid);
    texts[record.pid].push_back(record.text);
  }
  std::vector<std::vector<std::string>> result;
  for (int pid : pids) result.push_back(texts[pid]);
  return result;
}

// Expects the texts to begin with the expected ones, in order, each compared as a prefix.
inline void expectTexts(const std::vector<std::string>& texts, const std::vector<std::string>& expected,
                        const std::string& log) {
  ASSERT_EQ(texts.size(), expected.size()) << log;
  for (size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(texts[index].compare(0, expected[index].size(), expected[index]), 0)
        << "line " << index << ": " << texts[index] << "\nexpected: " << expected[index];
  }
}

// Every path below a folder with its mode, for telling that nothing was touched.
inline std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info;
    lstat(entry.path().c_str(), &info);
    entries[entry.path()] = std::to_string(info.st_mode) + ":" + std::to_string(info.st_size);
  }
  return entries;
}

class MoxicamInstallHelper : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "installing hands files to root";
    // In the root's Applications folder, as an installed application's helper; a copy of the
    // products' helper finds the frameworks through the search list the test gives it.
    mApp = mRoot.root() + "/Applications/Moxicam.app";
    mHelper = mApp + "/Contents/Helpers/MoxicamInstallHelper";
    fs::create_directories(mApp + "/Contents/Helpers");
    fs::copy_file(INSTALL_HELPER_PATH, mHelper);
    fs::permissions(mHelper, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    mPayload = mApp + "/Contents/PlugIns/Test.driver";
    writePayloadFile("Contents/Info.plist", "<plist/>", 0600);
    writePayloadFile("Contents/MacOS/Test", "code", 0700);
    writePayloadFile("Contents/Resources/Sound.wav", "RIFF", 0640);
    mOutside = mRoot.root() + "/Applications/outside/Evil.driver";
    fs::create_directories(mOutside);
  }

  void writePayloadFile(const std::string& relative, const std::string& contents, int mode) {
    const std::string path =
        mRoot.writeFile("root/Applications/Moxicam.app/Contents/PlugIns/Test.driver/" + relative, contents);
    chmod(path.c_str(), mode_t(mode));
  }

  // With the log on standard error, where the tests read it.
  ChildResult run(std::vector<std::string> arguments, const char* authorization = "granted") {
    arguments.insert(arguments.begin(), "--verbose");
    return moxicam::test::runChild(mHelper, arguments,
                                   {{"MOXICAM_AUTHORIZATION", authorization},
                                    {"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}});
  }
  // The unprivileged start, as the application makes it.
  ChildResult start(const std::string& command, const std::string& location, const std::string& payload,
                    const char* authorization = "granted") {
    return run({mHelper, command, location, payload}, authorization);
  }
  // The privileged copy's command line as given: it keeps its log on standard error without
  // --verbose, which its own form does not take.
  ChildResult runPrivileged(const std::vector<std::string>& arguments) {
    return moxicam::test::runChild(mHelper, arguments,
                                   {{"LD_LIBRARY_PATH", moxicam::test::platformLibraryPath()}});
  }
  // The privileged start, under the temporary root as the unprivileged start names it.
  ChildResult startPrivileged(const std::string& command, const std::string& location,
                              const std::string& payload) {
    return runPrivileged({mHelper, "--self-repair", command, location, payload, "--root=" + mRoot.root()});
  }

  std::vector<std::string> privilegedTexts(const std::string& command, const std::string& location,
                                           const std::string& destination) {
    return {"MoxicamInstallHelper started BUILD ",
            "MoxicamInstallHelper (argc > ARGUMENT_COUNT)",
            "MoxicamInstallHelper argv0:" + mHelper + " ",
            "MoxicamInstallHelper argv1:" + mHelper + " ",
            "MoxicamInstallHelper argv2:--self-repair ",
            "MoxicamInstallHelper command:" + command + " ",
            "MoxicamInstallHelper location:" + location + " ",
            "MoxicamInstallHelper payload:" + mPayload + " ",
            "MoxicamInstallHelper destination:" + destination + " ",
            "MoxicamInstallHelper executing " + command};
  }

  moxicam::test::TemporaryRoot mRoot;
  std::string mApp;
  std::string mHelper;
  std::string mPayload;
  std::string mOutside;  // a payload beside the application, not in it
};

inline const std::vector<std::string> kUnprivilegedTexts = {
    "MoxicamInstallHelper started BUILD ", "MoxicamInstallHelper (argc == ARGUMENT_COUNT)",
    "MoxicamInstallHelper executing self-repair", "MoxicamInstallHelper called AEWP",
    "MoxicamInstallHelper exiting"};

}  // namespace installhelpertest
