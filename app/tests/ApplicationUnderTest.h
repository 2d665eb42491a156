#pragma once
// The application as users run it, in a process of its own under the test's private root,
// driven through its command lines (the broadcast switch, the installer rows) as a click does.
#include <PollUntil.h>
#include <RunningChild.h>
#include <TemporaryRoot.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace apptest {

using namespace std::chrono_literals;
using moxicam::test::RunningChild;

inline const char* const kCameras = "name=Key Red,pattern=key:FF0000,rate=30";

inline std::string applicationContents() { return moxicam::test::productsPath() + "/Moxicam.app/Contents"; }

class Application {
 public:
  // Where the application's standard error goes: to the test's, or among the lines read (for a
  // test that waits for what the application logs).
  enum class Log { Apart, AmongLines };

  explicit Application(const std::string& cameras = kCameras, Log log = Log::Apart)
      : mProcess(log == Log::AmongLines ? "/bin/sh" : applicationContents() + "/MacOS/Moxicam",
                 log == Log::AmongLines ? std::vector<std::string>{"-c", "exec \"$0\" 2>&1",
                                                                   applicationContents() + "/MacOS/Moxicam"}
                                        : std::vector<std::string>{},
                 {{"MOXICAM_SYNTHETIC_CAMERAS", cameras},
                  {"MOXICAM_APP_COMMANDS", "1"},
                  {"MOXICAM_AUTHORIZATION", "granted"}},
                 RunningChild::Input::Open) {}
  bool running() {
    if (mProcess.lineWhere(
            [](const std::string& line) { return line.find("is running") != std::string::npos; }, 180s))
      return true;
    std::fprintf(stderr, "the application ended with status %d; it said last:\n", mProcess.wait(5s));
    sayLastLines();
    return false;
  }
  // Sends a command and waits until the application says it was done.
  bool command(const std::string& line, std::chrono::milliseconds deadline = 60s) {
    const bool done =
        mProcess.send(line) &&
        mProcess.lineWhere([&](const std::string& said) { return said == "done " + line; }, deadline)
            .has_value();
    if (!done) {
      std::fprintf(stderr, "\"%s\" was not done; the application %s; it said last:\n", line.c_str(),
                   mProcess.isRunning() ? "runs" : "has ended");
      sayLastLines();
    }
    return done;
  }
  // What the installer row of the payload shows for the key ("payloadSystemSummary", ...).
  std::string rowText(const std::string& fileName, const std::string& key) {
    if (!mProcess.send("installer rows")) return {};
    std::string text;
    const std::regex row("row " + fileName + " " + key + " \"(.*)\"");
    mProcess.lineWhere(
        [&](const std::string& line) {
          std::smatch match;
          if (std::regex_match(line, match, row)) text = match[1];
          return line == "done installer rows";
        },
        20s);
    return text;
  }
  // Until the row shows the text (it refreshes once a second).
  bool rowShows(const std::string& fileName, const std::string& key, const std::string& text) {
    return moxicam::test::pollUntil([&] { return rowText(fileName, key) == text; }, 30s, 200ms);
  }
  bool quit() {
    mProcess.signal(SIGTERM);
    return mProcess.wait(60s) == 0;
  }
  RunningChild& process() { return mProcess; }

 private:
  void sayLastLines() {
    const auto& lines = mProcess.lines();
    for (size_t i = lines.size() > 10 ? lines.size() - 10 : 0; i < lines.size(); ++i)
      std::fprintf(stderr, "  %s\n", lines[i].c_str());
  }

  RunningChild mProcess;
};

inline std::string canonical(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? std::string() : resolved.string();
}

}  // namespace apptest
