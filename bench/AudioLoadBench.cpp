// Audio under load: a client of the audio server program plays a tone into "Moxicam:I/O:2" and
// records the device's loopback of it, first on a quiet machine, then beside CPU-bound
// processes (one per core by default). It reports the runs of exact zeros in the recording
// (each one a cycle heard as silence) and the late cycles the server counted for the client,
// for each phase, and whether the I/O threads got real-time scheduling.
//
//   AudioLoadBench [--seconds S] [--load N]     (60 s per phase, N = 8)
#include <CoreAudio/AudioHardware.h>
#include <CoreFoundation/CFString.h>
#include <mach/mach_time.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// posix_spawn passes this to the server, so it inherits the MOXICAM_ROOT and HOME that main sets.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
// A run of this many exact zeros is a dropout: a 440 Hz tone never holds zero for so long.
constexpr size_t kZeroRun = 32;

// Every property read here uses the global scope and the main element.
AudioObjectPropertyAddress address(AudioObjectPropertySelector selector) {
  return {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

// Returns "" when the name cannot be read. The CFString the call returns is owned here and
// released once it is copied.
std::string name(AudioObjectID device) {
  CFStringRef value = nullptr;
  UInt32 size = sizeof value;
  const AudioObjectPropertyAddress where = address(kAudioObjectPropertyName);
  if (AudioObjectGetPropertyData(device, &where, 0, nullptr, &size, &value) != noErr || !value) return "";
  char buffer[256] = "";
  CFStringGetCString(value, buffer, sizeof buffer, kCFStringEncodingUTF8);
  CFRelease(value);
  return buffer;
}

// Asks for the list's size and then its contents. Returns the first device whose name matches
// exactly, or 0 when neither call succeeds or no device matches.
AudioObjectID findDevice(const std::string& wanted) {
  const AudioObjectPropertyAddress where = address(kAudioHardwarePropertyDevices);
  UInt32 size = 0;
  if (AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &where, 0, nullptr, &size) != noErr) return 0;
  std::vector<AudioObjectID> ids(size / sizeof(AudioObjectID));
  if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &where, 0, nullptr, &size, ids.data()) != noErr)
    return 0;
  for (AudioObjectID id : ids) {
    if (name(id) == wanted) return id;
  }
  return 0;
}

// The status of the read is not looked at, so the value stays zero-initialized whenever the read
// does not fill it.
template <class T>
T property(AudioObjectID object, AudioObjectPropertySelector selector) {
  T value{};
  UInt32 size = sizeof value;
  const AudioObjectPropertyAddress where = address(selector);
  AudioObjectGetPropertyData(object, &where, 0, nullptr, &size, &value);
  return value;
}

// The loopback: plays a tone on every output channel and keeps input channel 0 by sample time.
struct Loopback {
  double rate = 44100;
  std::vector<float> recorded;
  // Negative until the first input cycle sets it. That cycle's sample time becomes index 0 of
  // `recorded`.
  double firstInput = -1;
  // One past the highest index written so far. It only grows, and runPhase polls it from another
  // thread to know when the recording is full.
  std::atomic<size_t> frames{0};
  std::atomic<long> cycles{0};
  // How long after its time each cycle reached the client, in host ticks (nanoseconds).
  std::vector<uint64_t> wakeDelays;
};

// Called once per I/O cycle on the audio thread. The tone's phase comes from the output sample
// time, not from a running counter, so it stays continuous whatever the cycle size: at 44100 Hz,
// sample time 44100 lands on a whole number of 440 Hz periods.
OSStatus ioProc(AudioObjectID, const AudioTimeStamp* now, const AudioBufferList* input,
                const AudioTimeStamp* inputTime, AudioBufferList* output, const AudioTimeStamp* outputTime,
                void* context) {
  auto* loop = static_cast<Loopback*>(context);
  const uint64_t reached = mach_absolute_time();
  // The post-increment gives this cycle's own index. Delays of cycles beyond the array are not
  // kept.
  const long cycle = loop->cycles++;
  if (size_t(cycle) < loop->wakeDelays.size())
    loop->wakeDelays[size_t(cycle)] = reached > now->mHostTime ? reached - now->mHostTime : 0;
  for (UInt32 b = 0; output && b < output->mNumberBuffers; ++b) {
    const UInt32 channels = output->mBuffers[b].mNumberChannels;
    // Frames are bytes divided by float size and channel count: 4096 bytes of stereo are 512
    // frames.
    const UInt32 count = output->mBuffers[b].mDataByteSize / (sizeof(float) * channels);
    auto* samples = static_cast<float*>(output->mBuffers[b].mData);
    for (UInt32 f = 0; f < count; ++f) {
      const float value = float(0.25 * std::sin(2 * kPi * 440 * (outputTime->mSampleTime + f) / loop->rate));
      for (UInt32 c = 0; c < channels; ++c) samples[f * channels + c] = value;
    }
  }
  if (input && input->mNumberBuffers > 0) {
    const AudioBuffer& buffer = input->mBuffers[0];
    const UInt32 count = buffer.mDataByteSize / (sizeof(float) * buffer.mNumberChannels);
    const auto* samples = static_cast<const float*>(buffer.mData);
    // Positions follow sample time, not arrival order. A cycle that never ran leaves its stretch
    // of `recorded` at zero, and that is what the zero-run count later finds.
    if (loop->firstInput < 0) loop->firstInput = inputTime->mSampleTime;
    const double offset = inputTime->mSampleTime - loop->firstInput;
    size_t end = loop->frames.load();
    for (UInt32 f = 0; f < count && offset >= 0; ++f) {
      const size_t at = size_t(offset) + f;
      if (at >= loop->recorded.size()) break;
      // Only channel 0 of the interleaved input is kept.
      loop->recorded[at] = samples[f * buffer.mNumberChannels];
      end = std::max(end, at + 1);
    }
    loop->frames.store(end);
  }
  return noErr;
}

// Whether the process's thread of that name runs under a real-time policy.
std::string realTime(pid_t pid, const std::string& thread) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != thread) continue;
    const int policy = sched_getscheduler(std::stoi(task.path().filename().string()));
    return policy == SCHED_FIFO ? "SCHED_FIFO" : policy == SCHED_RR ? "SCHED_RR" : "not real-time";
  }
  return "not found";
}

struct PhaseResult {
  std::string serverScheduling, clientScheduling;
  size_t zeroRuns = 0;
  std::string zeroRunTimes;  // where the first few began, in seconds of the recording
  UInt32 lateCycles = 0;
  long cycles = 0;
  double medianWakeMs = 0, worstWakeMs = 0;
  size_t frames = 0;
};

// Plays and records for the time given; the first second (the loopback filling up) is left out.
PhaseResult runPhase(AudioObjectID device, double seconds, pid_t server) {
  Loopback loop;
  loop.rate = property<Float64>(device, kAudioDevicePropertyNominalSampleRate);
  // Sized one second longer than the phase, because the first second is skipped when counting.
  loop.recorded.assign(size_t((seconds + 1) * loop.rate), 0.0f);
  // Room for cycles as short as 16 frames over the phase plus its 10 s grace: 60 s at 44100 Hz
  // gives 70 × 44100 / 16 = 192937 entries.
  loop.wakeDelays.assign(size_t((seconds + 10) * loop.rate / 16), 0);
  // The device's count of late cycles only grows, so the phase's share is the difference from this
  // reading.
  const UInt32 lateBefore = property<UInt32>(device, kAudioDeviceProcessorOverload);
  AudioDeviceIOProcID proc = nullptr;
  AudioDeviceCreateIOProcID(device, ioProc, &loop, &proc);
  AudioDeviceStart(device, proc);
  const size_t wanted = loop.recorded.size();
  // A device that stops delivering ends the phase 10 s past its length instead of leaving the loop
  // waiting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 10);
  PhaseResult result;
  while (loop.frames.load() < wanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Scheduling is read once, after the first cycle, when the I/O threads exist.
    if (result.serverScheduling.empty() && loop.cycles.load() > 0) {
      result.serverScheduling = realTime(server, "audio I/O");
      result.clientScheduling = realTime(getpid(), "audio client IO");
    }
  }
  result.lateCycles = property<UInt32>(device, kAudioDeviceProcessorOverload) - lateBefore;
  AudioDeviceStop(device, proc);
  AudioDeviceDestroyIOProcID(device, proc);
  result.cycles = loop.cycles.load();
  // Only the entries that cycles filled are sorted. The median is the upper middle one when the
  // count is even.
  std::vector<uint64_t> delays(
      loop.wakeDelays.begin(),
      loop.wakeDelays.begin() + std::min<size_t>(result.cycles, loop.wakeDelays.size()));
  std::sort(delays.begin(), delays.end());
  if (!delays.empty()) {
    result.medianWakeMs = double(delays[delays.size() / 2]) / 1e6;
    result.worstWakeMs = double(delays.back()) / 1e6;
  }
  result.frames = loop.frames.load();
  size_t run = 0;
  // Starting at index `rate` skips the first second. A run is counted once, on reaching exactly
  // kZeroRun, and longer runs are not counted again. Zeros at indices 44100 to 44131 are counted
  // at i = 44131 and reported at (44131 + 1 - 32) / 44100 = 1.000 s. Only the first four start
  // times are noted.
  for (size_t i = size_t(loop.rate); i < result.frames; ++i) {
    if (loop.recorded[i] == 0.0f) {
      if (++run == kZeroRun && ++result.zeroRuns <= 4) {
        char at[32];
        std::snprintf(at, sizeof at, " %.3f s", double(i + 1 - kZeroRun) / loop.rate);
        result.zeroRunTimes += at;
      }
    } else {
      run = 0;
    }
  }
  return result;
}

// `arguments` is taken by value, so its strings outlive posix_spawn, which reads argv through
// their data(). The program path is not searched in PATH, and failure gives -1.
pid_t spawn(const std::string& program, std::vector<std::string> arguments) {
  std::vector<char*> argv;
  arguments.insert(arguments.begin(), program);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

void report(const char* phase, const PhaseResult& result, double rate) {
  std::printf(
      "  %-22s %4zu zero-runs, %4u late cycles (%ld cycles, %.1f s recorded; I/O threads: server %s, "
      "client %s)\n",
      phase, result.zeroRuns, unsigned(result.lateCycles), result.cycles, double(result.frames) / rate,
      result.serverScheduling.c_str(), result.clientScheduling.c_str());
  std::printf("    a cycle reached the client %.2f ms after its time (median), %.2f ms at worst\n",
              result.medianWakeMs, result.worstWakeMs);
  if (result.zeroRuns)
    std::printf("    zero-runs began at%s%s\n", result.zeroRunTimes.c_str(),
                result.zeroRuns > 4 ? " ..." : "");
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  int load = 8;
  // An unknown option, or an option missing its value, prints the usage and exits with 2.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (argument == "--load" && i + 1 < argc) {
      load = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: AudioLoadBench [--seconds S] [--load N]\n");
      return 2;
    }
  }
  // The negated comparison also rejects a NaN from atof.
  if (!(seconds > 0) || load < 0) {
    std::fprintf(stderr, "AudioLoadBench: --seconds must be above 0 and --load at least 0\n");
    return 2;
  }

  // A root of its own, with the I/O device's bundle in its HAL plug-in folder.
  char folder[] = "/tmp/AudioLoadBench.XXXXXX";
  // mkdtemp replaces the X's in place, so `folder` then names the created directory.
  if (!mkdtemp(folder)) return 1;
  const std::string root = folder;
  setenv("MOXICAM_ROOT", root.c_str(), 1);
  setenv("HOME", root.c_str(), 1);
  const fs::path plugIns = root + "/Library/Audio/Plug-Ins/HAL";
  fs::create_directories(plugIns);
  // The server and this process's HAL find the driver through this link in the private root.
  fs::create_directory_symlink(std::string(MOXICAM_PRODUCTS) + "/MoxicamAudioIO.driver",
                               plugIns / "MoxicamAudioIO.driver");
  const pid_t server = spawn(std::string(MOXICAM_PRODUCTS) + "/usr/bin/moxicam-audiod", {"--no-alsa"});
  AudioObjectID device = 0;
  // Polls up to 200 × 50 ms, 10 s. Between tries the HAL is unloaded, so the next lookup loads it
  // again and lists the devices anew.
  for (int tries = 0; tries < 200 && !device; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device = findDevice("Moxicam:I/O:2");
    if (!device) AudioHardwareUnload();
  }
  // On failure the server is stopped and reaped and the root removed before exiting, as at the
  // normal end.
  if (!device) {
    std::fprintf(stderr, "AudioLoadBench: the audio server did not serve Moxicam:I/O:2\n");
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    fs::remove_all(root);
    return 1;
  }
  const double rate = property<Float64>(device, kAudioDevicePropertyNominalSampleRate);
  std::printf(
      "audio load: %.0f s per phase of a 440 Hz tone played and recorded through Moxicam:I/O:2 "
      "(%.0f Hz, %u-frame cycles)\n",
      seconds, rate, unsigned(property<UInt32>(device, kAudioDevicePropertyBufferFrameSize)));
  // The quiet phase runs first, so its figures serve as the baseline for the loaded one.
  const PhaseResult quiet = runPhase(device, seconds, server);
  report("quiet machine:", quiet, rate);

  std::vector<pid_t> busy;
  // A failed fork (-1) is skipped, so fewer than `load` spinners may run.
  for (int i = 0; i < load; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      // Only a spin: nothing that could need a lock another thread of the parent held.
      volatile unsigned long spin = 0;
      while (true) spin = spin + 1;
    }
    if (pid > 0) busy.push_back(pid);
  }
  const PhaseResult loaded = runPhase(device, seconds, server);
  for (pid_t pid : busy) kill(pid, SIGKILL);
  // Each spinner is reaped after being killed, so none is left behind before the report.
  for (pid_t pid : busy) waitpid(pid, nullptr, 0);
  char label[64];
  std::snprintf(label, sizeof label, "%d busy processes:", load);
  report(label, loaded, rate);

  // The same teardown as on failure: the HAL unloaded, the server stopped and reaped, the root
  // removed.
  AudioHardwareUnload();
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  fs::remove_all(root);
  return 0;
}
