// audio-host: a program that uses the audio devices the way an audio application does, through
// the audio server. It lists the devices with their streams and rates, plays a tone or a WAV
// file into a device, and records a device into a WAV file.
//
//   audio-host list
//   audio-host play --device UID (--tone HZ | --wav FILE) [--seconds S]
//   audio-host record --device UID --out FILE.wav --seconds S
//
// A device is named by its uid or by its name. A tone plays until stopped (SIGINT, SIGTERM)
// unless --seconds is given; a file plays once, or for --seconds. Once a device runs, play and
// record print one line that says so. A file at another rate than the device's is converted.
//
// Exit status: 0 done, 1 when the job could not be done (no server, no such device, a file that
// cannot be read or written), 2 for arguments it does not take, among them an --out where no
// file can be written, found before recording.
#include <CFPlatform/CFPlatformUserFolder.h>
#include <CommandLine.h>
#include <CoreAudio/AudioHardware.h>
#include <CoreFoundation/CFString.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WaveFile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kToneAmplitude = 0.25f;
constexpr double kMaxSeconds = 3600;

constexpr const char* kUsage =
    "usage: audio-host list\n"
    "       audio-host play --device UID (--tone HZ | --wav FILE) [--seconds S]\n"
    "       audio-host record --device UID --out FILE.wav --seconds S\n"
    "       audio-host --help | --version\n"
    "Lists the audio devices with their streams and rates, plays a tone or a WAV file into a\n"
    "device (converted to its rate), or records a device into a WAV file (16-bit). A device is\n"
    "named by its uid or name.\n";

std::atomic<bool> gStop{false};

int failed(const std::string& error) {
  std::fprintf(stderr, "audio-host: %s\n", error.c_str());
  return 1;
}

AudioObjectPropertyAddress address(AudioObjectPropertySelector selector,
                                   AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) {
  return {selector, scope, kAudioObjectPropertyElementMain};
}

std::string text(CFStringRef string) {
  char buffer[1024] = "";
  if (string) CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

std::string stringProperty(AudioObjectID object, AudioObjectPropertySelector selector) {
  CFStringRef value = nullptr;
  UInt32 size = sizeof value;
  const AudioObjectPropertyAddress where = address(selector);
  if (AudioObjectGetPropertyData(object, &where, 0, nullptr, &size, &value) != noErr || !value) return "";
  const std::string result = text(value);
  CFRelease(value);
  return result;
}

template <class T>
std::vector<T> listProperty(AudioObjectID object, const AudioObjectPropertyAddress& where,
                            OSStatus* status = nullptr) {
  UInt32 size = 0;
  OSStatus result = AudioObjectGetPropertyDataSize(object, &where, 0, nullptr, &size);
  std::vector<T> values(size / sizeof(T));
  if (result == noErr && !values.empty()) {
    result = AudioObjectGetPropertyData(object, &where, 0, nullptr, &size, values.data());
    values.resize(result == noErr ? size / sizeof(T) : 0);
  }
  if (status) *status = result;
  return values;
}

Float64 nominalRate(AudioObjectID device) {
  Float64 rate = 0;
  UInt32 size = sizeof rate;
  const AudioObjectPropertyAddress where = address(kAudioDevicePropertyNominalSampleRate);
  AudioObjectGetPropertyData(device, &where, 0, nullptr, &size, &rate);
  return rate;
}

std::string showRate(Float64 rate) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", rate);
  return buffer;
}

// The devices, or none with the reason when no server answers.
std::optional<std::vector<AudioObjectID>> devices(std::string& error) {
  OSStatus status = noErr;
  std::vector<AudioObjectID> ids =
      listProperty<AudioObjectID>(kAudioObjectSystemObject, address(kAudioHardwarePropertyDevices), &status);
  if (status == kAudioHardwareNotRunningError) {
    // The folder names the root as well: a server started for another root (tools/run --root)
    // answers in the user's folder of that root only.
    error = "no audio server answers in " + CFPlatform::userFolderPath("CoreAudio") +
            " (start moxicam-audiod, or set MOXICAM_ROOT to the root of the one running)";
    return std::nullopt;
  }
  if (status != noErr) {
    error = "the audio server did not list its devices (status " + std::to_string(status) + ")";
    return std::nullopt;
  }
  return ids;
}

void describeStreams(AudioObjectID device, bool input) {
  const AudioObjectPropertyScope scope =
      input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
  for (AudioObjectID stream :
       listProperty<AudioObjectID>(device, address(kAudioDevicePropertyStreams, scope))) {
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    const AudioObjectPropertyAddress where = address(kAudioStreamPropertyVirtualFormat);
    AudioObjectGetPropertyData(stream, &where, 0, nullptr, &size, &format);
    const bool floats = format.mFormatFlags & kAudioFormatFlagIsFloat;
    std::printf("    %s stream %u: %u channel%s, %s Hz, %u-bit %s\n", input ? "input" : "output",
                unsigned(stream), unsigned(format.mChannelsPerFrame),
                format.mChannelsPerFrame == 1 ? "" : "s", showRate(format.mSampleRate).c_str(),
                unsigned(format.mBitsPerChannel), floats ? "float" : "integer");
  }
}

int list() {
  std::string error;
  const auto found = devices(error);
  if (!found) return failed(error);
  std::printf("%zu audio device%s\n", found->size(), found->size() == 1 ? "" : "s");
  for (AudioObjectID device : *found) {
    std::printf("%s (uid %s)\n", stringProperty(device, kAudioObjectPropertyName).c_str(),
                stringProperty(device, kAudioDevicePropertyDeviceUID).c_str());
    std::string rates;
    for (const AudioValueRange& range :
         listProperty<AudioValueRange>(device, address(kAudioDevicePropertyAvailableNominalSampleRates))) {
      if (!rates.empty()) rates += ", ";
      rates += range.mMinimum == range.mMaximum ? showRate(range.mMinimum)
                                                : showRate(range.mMinimum) + "-" + showRate(range.mMaximum);
    }
    std::printf("    rate %s Hz%s\n", showRate(nominalRate(device)).c_str(),
                rates.empty() ? "" : (" (available: " + rates + ")").c_str());
    describeStreams(device, true);
    describeStreams(device, false);
  }
  return 0;
}

// The device whose uid (or else name) is given; 0, with the reason, for none.
AudioObjectID findDevice(const std::string& wanted, std::string& error) {
  const auto found = devices(error);
  if (!found) return 0;
  const AudioObjectPropertySelector selectors[] = {kAudioDevicePropertyDeviceUID, kAudioObjectPropertyName};
  for (AudioObjectPropertySelector selector : selectors) {
    for (AudioObjectID device : *found) {
      if (stringProperty(device, selector) == wanted) return device;
    }
  }
  error = "no audio device has the uid or name '" + wanted + "' (audio-host list shows them)";
  return 0;
}

// What the device's I/O thread plays and records; it allocates nothing and takes no lock.
struct Job {
  Float64 rate = 44100;
  double tone = 0;
  const AudioHost::WaveData* wave = nullptr;
  size_t framesWanted = 0;  // 0: until stopped
  std::atomic<size_t> framesPlayed{0};
  Float64 firstOutputTime = -1;
  // Recording: one channel count and room for every frame, indexed by input sample time.
  bool recording = false;
  UInt32 recordChannels = 0;
  std::vector<float> recorded;
  Float64 firstInputTime = -1;
  std::atomic<size_t> framesRecorded{0};
};

void play(Job& job, AudioBufferList* output, const AudioTimeStamp* outputTime) {
  if (!output || output->mNumberBuffers == 0) return;
  if (job.firstOutputTime < 0) job.firstOutputTime = outputTime->mSampleTime;
  const Float64 start = outputTime->mSampleTime - job.firstOutputTime;
  UInt32 frames = 0;
  for (UInt32 b = 0; b < output->mNumberBuffers; ++b) {
    AudioBuffer& buffer = output->mBuffers[b];
    if (buffer.mNumberChannels == 0) continue;
    const UInt32 channels = buffer.mNumberChannels;
    frames = buffer.mDataByteSize / (sizeof(float) * channels);
    auto* samples = static_cast<float*>(buffer.mData);
    for (UInt32 f = 0; f < frames; ++f) {
      const Float64 at = start + f;
      const bool within = at >= 0 && (job.framesWanted == 0 || size_t(at) < job.framesWanted);
      for (UInt32 c = 0; c < channels; ++c) {
        float value = 0;
        if (within && job.wave) {
          const size_t frame = size_t(at) % job.wave->frames();
          value = job.wave->samples[frame * job.wave->channels + std::min(c, job.wave->channels - 1)];
        } else if (within) {
          value = kToneAmplitude * float(std::sin(2 * kPi * job.tone * at / job.rate));
        }
        samples[f * channels + c] = value;
      }
    }
  }
  if (start + frames > 0) job.framesPlayed.store(size_t(std::max(0.0, start + frames)));
}

void record(Job& job, const AudioBufferList* input, const AudioTimeStamp* inputTime) {
  if (!input || input->mNumberBuffers == 0) return;
  const AudioBuffer& buffer = input->mBuffers[0];
  if (buffer.mNumberChannels == 0) return;
  // A device whose time line starts again (its time went back) goes on where the recording is.
  if (job.firstInputTime < 0 || inputTime->mSampleTime < job.firstInputTime)
    job.firstInputTime = inputTime->mSampleTime - Float64(job.framesRecorded.load());
  const Float64 offset = inputTime->mSampleTime - job.firstInputTime;
  const UInt32 channels = buffer.mNumberChannels;
  const UInt32 frames = buffer.mDataByteSize / (sizeof(float) * channels);
  const auto* samples = static_cast<const float*>(buffer.mData);
  const size_t room = job.recorded.size() / job.recordChannels;
  size_t end = job.framesRecorded.load();
  for (UInt32 f = 0; f < frames; ++f) {
    const size_t at = size_t(offset) + f;
    if (at >= room) break;
    for (UInt32 c = 0; c < job.recordChannels; ++c)
      job.recorded[at * job.recordChannels + c] = samples[f * channels + std::min(c, channels - 1)];
    end = std::max(end, at + 1);
  }
  job.framesRecorded.store(end);
}

OSStatus ioProc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input,
                const AudioTimeStamp* inputTime, AudioBufferList* output, const AudioTimeStamp* outputTime,
                void* context) {
  auto* job = static_cast<Job*>(context);
  if (job->recording) {
    record(*job, input, inputTime);
  } else {
    play(*job, output, outputTime);
  }
  return noErr;
}

void onSignal(int) { gStop = true; }

// Runs the job on the device until it is done or the program is stopped.
int run(AudioObjectID device, const std::string& name, Job& job, const std::string& started) {
  AudioDeviceIOProcID proc = nullptr;
  OSStatus status = AudioDeviceCreateIOProcID(device, ioProc, &job, &proc);
  if (status == noErr) status = AudioDeviceStart(device, proc);
  if (status != noErr) {
    if (proc) AudioDeviceDestroyIOProcID(device, proc);
    return failed("the device " + name + " did not start (status " + std::to_string(status) + ")");
  }
  std::printf("%s\n", started.c_str());
  std::fflush(stdout);
  const std::atomic<size_t>& progress = job.recording ? job.framesRecorded : job.framesPlayed;
  // A device that stops giving cycles is not waited for long: the job fails with what it did.
  constexpr auto kStallLimit = std::chrono::seconds(10);
  size_t lastProgress = 0;
  auto lastChange = std::chrono::steady_clock::now();
  bool stalled = false;
  while (!gStop && (job.framesWanted == 0 || progress.load() < job.framesWanted)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto now = std::chrono::steady_clock::now();
    if (progress.load() != lastProgress) {
      lastProgress = progress.load();
      lastChange = now;
    } else if (now - lastChange > kStallLimit) {
      stalled = true;
      break;
    }
  }
  AudioDeviceStop(device, proc);
  AudioDeviceDestroyIOProcID(device, proc);
  if (stalled)
    return failed("the device " + name + " stopped giving cycles after " + std::to_string(progress.load()) +
                  " frames");
  return 0;
}

UInt32 inputChannels(AudioObjectID device) {
  UInt32 total = 0;
  for (AudioObjectID stream : listProperty<AudioObjectID>(
           device, address(kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput))) {
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    const AudioObjectPropertyAddress where = address(kAudioStreamPropertyVirtualFormat);
    if (AudioObjectGetPropertyData(stream, &where, 0, nullptr, &size, &format) == noErr) {
      total = format.mChannelsPerFrame;
      break;
    }
  }
  return total;
}

struct Arguments {
  std::string command, deviceName, wavePath, outPath;
  double tone = 0, seconds = 0;  // 0 when not given: neither takes 0
};

// Reads the command and its options; answers the status to end with when it must not run.
std::optional<int> parse(int argc, char** argv, Arguments& arguments) {
  HostCommandLine::Options reader("audio-host", kUsage);
  // The command comes first; options before it are the program's own (--help, --version).
  if (argc < 2 || argv[1][0] == '-') {
    if (auto status = reader.parse(argc, argv, 1)) return status;
    return reader.mistake("a command is needed: list, play or record");
  }
  const std::string command = arguments.command = argv[1];
  if (command == "play" || command == "record") {
    reader.text("--device", arguments.deviceName, "a device's uid or name");
    if (command == "play") {
      reader.number("--tone", arguments.tone, 1, 20000, "Hz");
      reader.text("--wav", arguments.wavePath, "a WAV file");
    } else {
      reader.text("--out", arguments.outPath, "a WAV file to write");
    }
    reader.number("--seconds", arguments.seconds, 0.01, kMaxSeconds, "seconds");
  } else if (command != "list") {
    if (auto status = reader.parse(argc, argv, 2)) return status;
    return reader.mistake("unknown command '" + command + "' (list, play, record)");
  }
  if (auto status = reader.parse(argc, argv, 2)) return status;
  if (command == "list") return std::nullopt;
  if (arguments.deviceName.empty()) return reader.mistake(command + " needs --device UID");
  if (command == "play" && (arguments.tone > 0) == !arguments.wavePath.empty())
    return reader.mistake("play needs one of --tone HZ and --wav FILE");
  if (command == "record" && arguments.outPath.empty()) return reader.mistake("record needs --out FILE.wav");
  if (command == "record" && arguments.seconds == 0) return reader.mistake("record needs --seconds S");
  std::string unwritable;
  if (command == "record" && !AudioHost::CanWriteWave(arguments.outPath, unwritable))
    return reader.mistake("--out \"" + arguments.outPath + "\" is not allowed: " + unwritable);
  return std::nullopt;
}

int playOrRecord(const Arguments& arguments) {
  const std::string& command = arguments.command;
  const std::string& deviceName = arguments.deviceName;
  const std::string& wavePath = arguments.wavePath;
  const double tone = arguments.tone, seconds = arguments.seconds;
  const bool secondsGiven = seconds > 0;
  AudioHost::WaveData wave;
  std::string error;
  if (!wavePath.empty() && !AudioHost::ReadWave(wavePath, wave, error)) return failed(error);
  if (!wavePath.empty() && wave.frames() == 0) return failed(wavePath + " holds no sound");
  const AudioObjectID device = findDevice(deviceName, error);
  if (!device) return failed(error);

  Job job;
  job.rate = nominalRate(device);
  if (!(job.rate > 0)) return failed("the device " + deviceName + " has no sample rate");
  job.tone = tone;
  if (command == "play") {
    if (!wavePath.empty() && !AudioHost::ConvertRate(wave, job.rate, error)) return failed(error);
    if (!wavePath.empty()) job.wave = &wave;
    job.framesWanted = secondsGiven       ? size_t(std::lround(seconds * job.rate))
                       : wavePath.empty() ? 0
                                          : wave.frames();
    const std::string what = wavePath.empty() ? showRate(tone) + " Hz" : wavePath;
    return run(device, deviceName, job,
               "playing " + what + " into " + deviceName + " at " + showRate(job.rate) + " Hz");
  }

  job.recording = true;
  job.recordChannels = inputChannels(device);
  if (job.recordChannels == 0) return failed("the device " + deviceName + " has no input to record");
  job.framesWanted = size_t(std::lround(seconds * job.rate));
  job.recorded.assign(job.framesWanted * job.recordChannels, 0.0f);
  const int result =
      run(device, deviceName, job, "recording " + deviceName + " at " + showRate(job.rate) + " Hz");
  if (result != 0) return result;
  AudioHost::WaveData recorded;
  recorded.sampleRate = uint32_t(std::lround(job.rate));
  recorded.channels = job.recordChannels;
  recorded.samples = std::move(job.recorded);
  recorded.samples.resize(std::min(job.framesRecorded.load(), job.framesWanted) * recorded.channels);
  if (!AudioHost::WriteWave(arguments.outPath, recorded, error)) return failed(error);
  std::printf("recorded %zu frames into %s\n", recorded.frames(), arguments.outPath.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (auto status = parse(argc, argv, arguments)) return *status;
  signal(SIGINT, onSignal);
  signal(SIGTERM, onSignal);
  const int status = arguments.command == "list" ? list() : playOrRecord(arguments);
  AudioHardwareUnload();
  return status;
}
