// moxicam-audiod: the audio server. It loads the ".driver" bundles of the HAL plug-ins folder
// (<root>/Library/Audio/Plug-Ins/HAL unless told another), serves the client processes of its
// own user (and root) on the socket of the user's "CoreAudio" registry folder, and writes its
// pid to moxicam-audiod.pid there once it serves.
//
//   SIGHUP           scan the plug-in folder again: new bundles are loaded, the devices of
//                    bundles that were removed go away (an installer sends it after an install)
//   SIGTERM, SIGINT  stop
//
// It prints the devices it serves when it starts and after each scan, warns when the plug-in
// folder is missing or holds no driver, and says where its log (and its drivers', their
// developer tracing among it) goes: the system log through /dev/log, or where the machine has
// no system log ~/Library/Logs/moxicam-audiod.log; standard error as well with --log-to-stderr.
//
//   moxicam-audiod [--plugins FOLDER] [--log-to-stderr] [--simulated-device SPEC]...
//                  [--no-alsa] [--alsa-device PCM]...
//
// The machine's sound cards appear as devices too (not with --no-alsa); --alsa-device adds
// any ALSA PCM by its name ("null" takes every frame and gives silence, at its rate).
//
// A simulated device stands for hardware (for tests of clients that play through): SPEC is
// comma-separated settings, name and uid required, each uid given to one device only:
//   name=Mic,uid=sim-mic,in=2,out=0,rate=48000,tone=997,amplitude=0.5,scalar=0.9998,safety=0
//
// Exit status: 0 after a stop by signal (or for --help, --version), 1 when it cannot serve,
// 2 for arguments it does not take.
#include <CommandLine.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HardwareDriver.h"
#include "HostClock.h"
#include "Server.h"
#include "ServerLog.h"
#include "SimulatedDriver.h"
#include "SocketServer.h"
#if MOXICAM_AUDIO_ALSA
#include "AlsaHardware.h"
#endif

using namespace AudioServer;

namespace {

constexpr const char* kUsage =
    "usage: moxicam-audiod [--plugins FOLDER] [--log-to-stderr] [--simulated-device SPEC]...\n"
    "                      [--no-alsa] [--alsa-device PCM]...\n"
    "       moxicam-audiod --help | --version\n"
    "Serves the audio devices of the drivers in FOLDER (default <root>/Library/Audio/Plug-Ins/HAL),\n"
    "of the machine's sound cards and of simulated hardware to client processes.\n"
    "  --plugins FOLDER         the HAL plug-in folder to load .driver bundles from\n"
    "  --log-to-stderr          copy the log (the drivers' tracing among it) to standard error\n"
    "  --simulated-device SPEC  name=NAME,uid=UID[,in=N][,out=N][,rate=HZ][,tone=HZ][,amplitude=A]\n"
    "                           [,scalar=S][,safety=FRAMES]\n"
    "  --no-alsa                leave out the machine's sound cards\n"
    "  --alsa-device PCM        serve an ALSA PCM by name (\"null\" for a silent one)\n"
    "SIGHUP scans FOLDER again; SIGTERM and SIGINT stop the server.\n";

// A number within [low, high] (whole when asked); false for text that is not one.
bool readNumber(const std::string& text, double low, double high, double& value, bool whole) {
  char* end = nullptr;
  errno = 0;
  const double read = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(read)) return false;
  if (read < low || read > high || (whole && read != std::floor(read))) return false;
  value = read;
  return true;
}

// "a whole number from 0 to 16", "a number from 0.1 to 3600": the range a bad value is told.
std::string range(double low, double high, bool whole) {
  auto show = [](double number) {
    std::string text = std::to_string(number);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  };
  return std::string(whole ? "a whole number" : "a number") + " from " + show(low) + " to " + show(high);
}

// Reads a simulated device's settings; false, with the reason, for one that does not parse.
bool parseDevice(const std::string& text, SimulatedDeviceSpec& spec, std::string& error) {
  struct Setting {
    const char* key;
    double low, high;
    bool whole;
  };
  static const Setting kSettings[] = {{"in", 0, 16, true},           {"out", 0, 16, true},
                                      {"rate", 1000, 768000, false}, {"tone", 0, 100000, false},
                                      {"amplitude", 0, 1, false},    {"scalar", 0.5, 2, false},
                                      {"safety", 0, 65536, true}};
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    const size_t equals = item.find('=');
    const std::string key = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : item.substr(equals + 1);
    if (key == "name" || key == "uid") {
      if (value.empty()) {
        error = key + " needs a value";
        return false;
      }
      (key == "name" ? spec.name : spec.uid) = value;
      continue;
    }
    const Setting* setting = nullptr;
    for (const Setting& candidate : kSettings) {
      if (key == candidate.key) setting = &candidate;
    }
    if (!setting) {
      error = "'" + key + "' is not a setting (name, uid, in, out, rate, tone, amplitude, scalar, safety)";
      return false;
    }
    double amount = 0;
    if (!readNumber(value, setting->low, setting->high, amount, setting->whole)) {
      error =
          key + " must be " + range(setting->low, setting->high, setting->whole) + " (not '" + value + "')";
      return false;
    }
    if (key == "in") spec.inputChannels = UInt32(amount);
    if (key == "out") spec.outputChannels = UInt32(amount);
    if (key == "rate") spec.sampleRate = amount;
    if (key == "tone") spec.toneFrequency = amount;
    if (key == "amplitude") spec.toneAmplitude = Float32(amount);
    if (key == "scalar") spec.rateScalar = amount;
    if (key == "safety") spec.safetyOffset = UInt32(amount);
  }
  if (spec.name.empty() || spec.uid.empty()) {
    error = "a simulated device needs a name and a uid";
    return false;
  }
  return true;
}

// Warns when the folder cannot give the server any driver.
void checkPlugInFolder(const std::string& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    std::fprintf(stderr,
                 "moxicam-audiod: warning: the plug-in folder %s does not exist; it gives no device\n",
                 folder.c_str());
    return;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".driver") return;
  }
  std::fprintf(stderr, "moxicam-audiod: warning: the plug-in folder %s holds no .driver bundle\n",
               folder.c_str());
}

void printDevices(const Server& server) {
  const std::vector<std::string> devices = server.deviceDescriptions();
  std::printf("moxicam-audiod: serving %zu device%s\n", devices.size(), devices.size() == 1 ? "" : "s");
  for (const std::string& line : devices) std::printf("  %s\n", line.c_str());
  std::fflush(stdout);
  syslog(LOG_NOTICE, "serving %zu device%s", devices.size(), devices.size() == 1 ? "" : "s");
}

void reportProblems(const Server& server, size_t& told) {
  const std::vector<std::string> problems = server.problems();
  for (; told < problems.size(); ++told) std::fprintf(stderr, "moxicam-audiod: %s\n", problems[told].c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = Server::defaultPlugInFolder();
  bool logToStderr = false, noAlsa = false;
  std::vector<std::string> simulatedSpecs, alsaDevices;
  HostCommandLine::Options reader("moxicam-audiod", kUsage);
  reader.text("--plugins", folder, "a folder");
  reader.flag("--log-to-stderr", logToStderr);
  reader.repeated("--simulated-device", simulatedSpecs, "name=NAME,uid=UID[,SETTING=VALUE...]");
  reader.flag("--no-alsa", noAlsa);
  reader.repeated("--alsa-device", alsaDevices, "an ALSA PCM's name");
  if (auto status = reader.parse(argc, argv, 1)) return *status;
  if (folder.empty()) return reader.mistake("--plugins needs a folder");
  std::vector<SimulatedDeviceSpec> simulatedDevices;
  for (const std::string& text : simulatedSpecs) {
    SimulatedDeviceSpec spec;
    std::string error;
    if (!parseDevice(text, spec, error)) return reader.mistake("--simulated-device: " + error);
    for (const SimulatedDeviceSpec& earlier : simulatedDevices) {
      if (earlier.uid == spec.uid)
        return reader.mistake("--simulated-device: the uid " + spec.uid + " is given to two devices");
    }
    simulatedDevices.push_back(spec);
  }
  const bool alsaCards = !noAlsa;

  // The signals are taken from a descriptor, so no thread of the server is interrupted.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const int signalDescriptor = signalfd(-1, &signals, SFD_CLOEXEC);

  std::fprintf(stderr, "moxicam-audiod: %s\n", ServerLog::start(logToStderr).c_str());
  RealHostClock clock;
  // The built-in drivers outlive the server that calls them.
  SimulatedDriver simulated;
  HardwareDriver machine;
  Server server(clock);
  if (!simulatedDevices.empty()) {
    for (const SimulatedDeviceSpec& spec : simulatedDevices) simulated.addDevice(spec);
    server.addDriver(simulated.driver());
  }
  size_t machineDevices = 0;
#if MOXICAM_AUDIO_ALSA
  if (alsaCards) machineDevices += AddAlsaCards(machine);
  for (const std::string& pcm : alsaDevices) {
    std::string error;
    if (AddAlsaDevice(machine, pcm, "ALSA " + pcm, error)) {
      ++machineDevices;
    } else {
      std::fprintf(stderr, "moxicam-audiod: %s\n", error.c_str());
    }
  }
#else
  if (!alsaDevices.empty()) std::fprintf(stderr, "moxicam-audiod: built without ALSA; no PCM can be added\n");
  (void)alsaCards;
#endif
  if (machineDevices) server.addDriver(machine.driver());
  checkPlugInFolder(folder);
  server.scanPlugInFolder(folder);
  size_t told = 0;
  reportProblems(server, told);

  SocketServer sockets(server);
  std::string error;
  if (!sockets.listen(error)) {
    std::fprintf(stderr, "moxicam-audiod: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "moxicam-audiod: serving (pid %d)\n", int(getpid()));
  printDevices(server);

  while (true) {
    pollfd waits[2] = {{sockets.listeningSocket(), POLLIN, 0}, {signalDescriptor, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) continue;
    if (waits[0].revents & POLLIN) sockets.acceptConnection();
    if (!(waits[1].revents & POLLIN)) continue;
    signalfd_siginfo received{};
    if (read(signalDescriptor, &received, sizeof received) != sizeof received) continue;
    if (received.ssi_signo == SIGHUP) {
      checkPlugInFolder(folder);
      server.scanPlugInFolder(folder);
      reportProblems(server, told);
      std::fprintf(stderr, "moxicam-audiod: scanned %s again\n", folder.c_str());
      printDevices(server);
      continue;
    }
    break;
  }
  std::fprintf(stderr, "moxicam-audiod: stopping\n");
  return 0;
}
