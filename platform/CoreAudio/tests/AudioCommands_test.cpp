// The audio programs a user runs, as a user meets them: the arguments each takes or refuses
// (exit status and first line), and what the audio server says about itself as it starts and
// scans again: its devices, a plug-in folder that gives none, and where its log goes.
#include <CFPlatform/CFPlatformUserFolder.h>
#include <ChildProcess.h>
#include <PollUntil.h>
#include <RunningChild.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using moxicam::test::ChildResult;
using moxicam::test::runChild;
using moxicam::test::RunningChild;

namespace {

struct Case {
  std::vector<std::string> arguments;
  int status;
  std::string firstLine;  // of standard output for status 0, of standard error otherwise
};

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

void RunTable(const std::string& program, const std::vector<Case>& cases) {
  for (const Case& each : cases) {
    std::string shown;
    for (const std::string& argument : each.arguments) shown += " " + argument;
    const ChildResult result = runChild(program, each.arguments);
    EXPECT_EQ(result.exitCode, each.status) << shown << "\n" << result.out << result.err;
    EXPECT_EQ(FirstLine(each.status == 0 ? result.out : result.err), each.firstLine) << shown;
  }
}

std::string Server() { return moxicam::test::productsPath() + "/usr/bin/moxicam-audiod"; }
std::string Host() { return moxicam::test::productsPath() + "/usr/bin/audio-host"; }

TEST(AudioCommands, TheServerTakesItsArgumentsTheWayLinuxCommandsDo) {
  RunTable(
      Server(),
      {
          {{"--help"},
           0,
           "usage: moxicam-audiod [--plugins FOLDER] [--log-to-stderr] [--simulated-device SPEC]..."},
          {{"-h"},
           0,
           "usage: moxicam-audiod [--plugins FOLDER] [--log-to-stderr] [--simulated-device SPEC]..."},
          {{"--version"}, 0, "moxicam-audiod 1.0"},
          {{"--bogus"},
           2,
           "moxicam-audiod: unknown option --bogus (it takes --plugins, --log-to-stderr, --simulated-device, "
           "--no-alsa, --alsa-device)"},
          {{"extra"},
           2,
           "moxicam-audiod: unexpected argument \"extra\" (it takes --plugins, --log-to-stderr, "
           "--simulated-device, --no-alsa, --alsa-device)"},
          {{"--plugins"}, 2, "moxicam-audiod: --plugins needs a value: a folder"},
          {{"--plugins="}, 2, "moxicam-audiod: --plugins needs a folder"},
          {{"--no-alsa=yes"}, 2, "moxicam-audiod: --no-alsa takes no value"},
          {{"--simulated-device=name=A,uid=a,in=99"},
           2,
           "moxicam-audiod: --simulated-device: in must be a whole number from 0 to 16 (not '99')"},
          {{"--simulated-device", "name=A,uid=a,rate=fast"},
           2,
           "moxicam-audiod: --simulated-device: rate must be a number from 1000 to 768000 (not 'fast')"},
          {{"--simulated-device", "name=A,uid=a,colour=red"},
           2,
           "moxicam-audiod: --simulated-device: 'colour' is not a setting (name, uid, in, out, rate, tone, "
           "amplitude, scalar, safety)"},
          {{"--simulated-device", "name=A"},
           2,
           "moxicam-audiod: --simulated-device: a simulated device needs a name and a uid"},
          {{"--simulated-device", "name=A,uid=same", "--simulated-device", "name=B,uid=same"},
           2,
           "moxicam-audiod: --simulated-device: the uid same is given to two devices"},
      });
}

TEST(AudioCommands, TheHostTakesItsArgumentsTheWayLinuxCommandsDo) {
  const moxicam::test::TemporaryRoot root;
  const std::string notWave = root.writeFile("notes.wav", "not a sound\n");
  // Where it looked, which another root (MOXICAM_ROOT) moves.
  const std::string noServer = "audio-host: no audio server answers in " +
                               CFPlatform::userFolderPath("CoreAudio") +
                               " (start moxicam-audiod, or set MOXICAM_ROOT to the root of the one running)";
  // A folder that exists and that nobody, root neither, may write into, with the system's reason.
  const std::string unwritable = access("/proc/self", W_OK | X_OK) == 0 ? "" : std::strerror(errno);
  ASSERT_FALSE(unwritable.empty());
  RunTable(
      Host(),
      {
          {{"--help"}, 0, "usage: audio-host list"},
          {{"-h"}, 0, "usage: audio-host list"},
          {{"--version"}, 0, "audio-host 1.0"},
          {{}, 2, "audio-host: a command is needed: list, play or record"},
          {{"dance"}, 2, "audio-host: unknown command 'dance' (list, play, record)"},
          {{"list", "--seconds=1"}, 2, "audio-host: unknown option --seconds (it takes no option here)"},
          {{"list", "--frobnicate"}, 2, "audio-host: unknown option --frobnicate (it takes no option here)"},
          {{"play", "--tone", "440"}, 2, "audio-host: play needs --device UID"},
          {{"play", "--device", "x"}, 2, "audio-host: play needs one of --tone HZ and --wav FILE"},
          {{"play", "--device=x", "--tone=0"},
           2,
           "audio-host: --tone \"0\" is not allowed: it takes a number of Hz from 1 to 20000"},
          {{"play", "--device=x", "--tone"},
           2,
           "audio-host: --tone needs a value: a number of Hz from 1 to 20000"},
          {{"play", "--device=x", "--out=a.wav", "--tone=440"},
           2,
           "audio-host: unknown option --out (it takes --device, --tone, --wav, --seconds)"},
          {{"record", "--device", "x", "--out", "a.wav"}, 2, "audio-host: record needs --seconds S"},
          {{"record", "--device", "x", "--out", "a.wav", "--seconds", "-1"},
           2,
           "audio-host: --seconds \"-1\" is not allowed: it takes a number of seconds from 0.01 to 3600"},
          {{"record", "--device", "x", "--seconds", "1"}, 2, "audio-host: record needs --out FILE.wav"},
          // An output that cannot be written is refused before anything is recorded (here, before
          // the server is asked for the device).
          {{"record", "--device=x", "--seconds=1", "--out=" + root.path() + "/missing/x.wav"},
           2,
           "audio-host: --out \"" + root.path() + "/missing/x.wav\" is not allowed: there is no folder " +
               root.path() + "/missing"},
          {{"record", "--device=x", "--seconds=1", "--out", notWave + "/x.wav"},
           2,
           "audio-host: --out \"" + notWave + "/x.wav\" is not allowed: " + notWave + " is not a folder"},
          {{"record", "--device=x", "--seconds=1", "--out", "/proc/self/x.wav"},
           2,
           "audio-host: --out \"/proc/self/x.wav\" is not allowed: the folder /proc/self cannot be written "
           "(" +
               unwritable + ")"},
          {{"record", "--device=x", "--seconds=1", "--out", root.path()},
           2,
           "audio-host: --out \"" + root.path() + "\" is not allowed: it names a folder, not a file"},
          {{"record", "--device=x", "--seconds=1", "--out", "/dev/null"},
           2,
           "audio-host: --out \"/dev/null\" is not allowed: what is there is not a regular file"},
          // Arguments understood, the job not done: exit 1 and the reason.
          {{"list"}, 1, noServer},
          {{"record", "--device=x", "--seconds=1", "--out", notWave}, 1, noServer},
          {{"play", "--device", "x", "--wav", notWave}, 1, "audio-host: " + notWave + " is not a WAV file"},
      });
}

// The server's standard output and error as one stream, line by line.
std::unique_ptr<RunningChild> StartServer(const std::vector<std::string>& arguments) {
  std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" 2>&1", Server()};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  return std::make_unique<RunningChild>("/bin/sh", shell);
}

bool Says(RunningChild& server, const std::string& text) {
  return server.lineWhere([&](const std::string& line) { return line.find(text) != std::string::npos; })
      .has_value();
}

TEST(AudioCommands, TheServerSaysWhatItServesAndWhatItLacks) {
  const moxicam::test::TemporaryRoot root;
  const std::string device = "--simulated-device=name=Sim,uid=sim-1,in=1,out=2,rate=48000";
  {
    auto server = StartServer({"--plugins=/nonexistent", "--no-alsa", device});
    EXPECT_TRUE(
        Says(*server,
             "moxicam-audiod: warning: the plug-in folder /nonexistent does not exist; it gives no device"));
    EXPECT_TRUE(Says(*server, "moxicam-audiod: serving 1 device"));
    EXPECT_TRUE(Says(*server, "  Sim (sim-1): 1 in, 2 out, 48000 Hz"));
    // A scan again says what it serves again.
    server->signal(SIGHUP);
    EXPECT_TRUE(Says(*server, "moxicam-audiod: scanned /nonexistent again"));
    EXPECT_TRUE(Says(*server, "moxicam-audiod: serving 1 device"));
    server->stop(SIGTERM);
  }
  {
    const std::string empty = root.path() + "/EmptyHAL";
    std::filesystem::create_directories(empty);
    auto server = StartServer({"--plugins", empty, "--no-alsa", "--log-to-stderr", device});
    EXPECT_TRUE(Says(*server, "moxicam-audiod: the log goes to standard error and "));
    EXPECT_TRUE(
        Says(*server, "moxicam-audiod: warning: the plug-in folder " + empty + " holds no .driver bundle"));
    // The log's own lines show here.
    EXPECT_TRUE(Says(*server, "]: serving 1 device"));
    server->stop(SIGTERM);
  }
}

// A driver bundle copied into the root's plug-in folder whose code cannot be loaded is named
// with the loader's own message, and the whole copy beside it still serves its device.
TEST(AudioCommands, TheServerNamesADriverCopyThatCannotBeLoadedWithTheLoadersMessage) {
  const moxicam::test::TemporaryRoot root;
  const std::filesystem::path plugIns = root.root() + "/Library/Audio/Plug-Ins/HAL";
  std::filesystem::create_directories(plugIns);
  for (const char* driver : {"MoxicamAudioIO.driver", "MoxicamAudioOUT.driver"})
    std::filesystem::copy(moxicam::test::productsPath() + "/" + driver, plugIns / driver,
                          std::filesystem::copy_options::recursive);
  std::filesystem::resize_file(plugIns / "MoxicamAudioOUT.driver/Contents/MacOS/MoxicamAudioOUT", 16);

  auto server = StartServer({"--no-alsa"});
  const std::optional<std::string> told = server->lineWhere([&](const std::string& line) {
    return line.rfind(
               "moxicam-audiod: " + (plugIns / "MoxicamAudioOUT.driver").string() + ": cannot be loaded: ",
               0) == 0;
  });
  ASSERT_TRUE(told.has_value());
  EXPECT_NE(told->find("MoxicamAudioOUT: file too short"), std::string::npos) << *told;
  EXPECT_TRUE(Says(*server, "moxicam-audiod: serving 1 device"));
  EXPECT_TRUE(Says(*server, "  Moxicam:I/O:2"));
  server->stop(SIGTERM);
}

// The driver traces each client it is told of, a developer's aid: that goes to the server's log
// (where no system log listens, a file in the user's Logs folder), and to the terminal only with
// --log-to-stderr, while what the server serves stays on the terminal.
TEST(AudioCommands, TheDriversTracingGoesToTheLogAndNotToTheTerminalUnlessAsked) {
  const moxicam::test::TemporaryRoot root;
  const std::string plugIns = root.path() + "/HAL";
  std::filesystem::create_directories(plugIns);
  std::filesystem::create_symlink(moxicam::test::productsPath() + "/MoxicamAudioIO.driver",
                                  plugIns + "/MoxicamAudioIO.driver");
  const std::string logFile = root.home() + "/Library/Logs/moxicam-audiod.log";
  const std::string tracing = "AddDeviceClient";
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "with --log-to-stderr" : "without --log-to-stderr");
    std::vector<std::string> arguments = {"--plugins", plugIns, "--no-alsa"};
    if (asked) arguments.push_back("--log-to-stderr");
    auto server = StartServer(arguments);
    const std::optional<std::string> where = server->lineWhere(
        [](const std::string& line) { return line.find("the log goes to") != std::string::npos; });
    ASSERT_TRUE(where.has_value());
    const bool toFile = where->find(logFile) != std::string::npos;
    EXPECT_TRUE(Says(*server, "moxicam-audiod: serving 1 device"));
    EXPECT_TRUE(Says(*server, "  Moxicam:I/O:2"));

    // A client: the driver is told of it before the client has its answers.
    const ChildResult listed = runChild(Host(), {"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    if (asked) {
      EXPECT_TRUE(Says(*server, tracing));
    }
    if (toFile) {
      EXPECT_TRUE(moxicam::test::pollUntil(
          [&] { return moxicam::test::readFile(logFile).find(tracing) != std::string::npos; }));
    }
    server->signal(SIGTERM);
    EXPECT_EQ(server->wait(), 0);
    bool traced = false;
    for (const std::string& line : server->lines())
      traced = traced || line.find(tracing) != std::string::npos;
    EXPECT_EQ(traced, asked);
  }
}

}  // namespace
