#pragma once
// What the benchmark programs share: percentiles of a sample, the monotonic clock, busy
// processes that load the machine, a child program read line by line, and ffmpeg's x11grab as
// the reference for the grabber cameras.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

// CPU time, user and system, of this process (RUSAGE_SELF) or of its waited-for children.
inline double cpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// How often this process's threads (RUSAGE_SELF) or the calling thread (RUSAGE_THREAD) blocked.
inline long voluntarySwitches(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_nvcsw;
}

// The value of "--seconds N" among the arguments, at least 1; the fallback without it.
inline int secondsArgument(int argc, char** argv, int fallback) {
  int seconds = fallback;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--seconds")) seconds = std::max(1, atoi(argv[i + 1]));
  }
  return seconds;
}

inline int64_t nowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Figures {
  explicit Figures(std::vector<double> sample) {
    if (sample.empty()) return;
    std::sort(sample.begin(), sample.end());
    auto at = [&](double q) {
      return sample[std::min(sample.size() - 1, size_t(q * double(sample.size())))];
    };
    p50 = at(0.50);
    p99 = at(0.99);
    max = sample.back();
  }
  double p50 = 0, p99 = 0, max = 0;
};

// Processes that spin until stopped, one per count.
inline std::vector<pid_t> startBusyProcesses(int count) {
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (unsigned long spin = 0;; ++spin) asm volatile("" : : "r"(spin));
    }
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

inline void stopBusyProcesses(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) kill(pid, SIGKILL);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

// A program started with its standard output on a pipe, and its standard input on another when
// asked (else it shares this program's); killed when the object goes.
class Child {
 public:
  enum class Input { Shared, Pipe };

  explicit Child(const std::vector<std::string>& arguments, Input input = Input::Shared) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    int inputEnds[2] = {-1, -1};
    if (input == Input::Pipe && pipe2(inputEnds, O_CLOEXEC) != 0) {
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      return;
    }
    mPid = fork();
    if (mPid == 0) {
      dup2(pipeEnds[1], STDOUT_FILENO);
      if (inputEnds[0] >= 0) dup2(inputEnds[0], STDIN_FILENO);
      std::vector<char*> argv;
      for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pipeEnds[1]);
    mOutput = fdopen(pipeEnds[0], "r");
    if (inputEnds[0] >= 0) {
      close(inputEnds[0]);
      mInput = inputEnds[1];
    }
  }
  ~Child() {
    if (mInput >= 0) close(mInput);
    if (mPid > 0) {
      kill(mPid, SIGTERM);
      waitpid(mPid, nullptr, 0);
    }
    if (mOutput) fclose(mOutput);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return mPid; }

  // The next line without its end, or "" when the output ended.
  std::string readLine() {
    char line[1024];
    if (!mOutput || !fgets(line, sizeof line, mOutput)) return {};
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // Writes a line to the program's standard input (Input::Pipe); false when it cannot.
  bool writeLine(const std::string& line) {
    const std::string text = line + "\n";
    return mInput >= 0 && write(mInput, text.data(), text.size()) == ssize_t(text.size());
  }

 private:
  pid_t mPid = -1;
  FILE* mOutput = nullptr;
  int mInput = -1;
};

// The CPU time, user and system, that a process of this machine has spent so far; a negative
// value when it cannot be read.
inline double processCpuSeconds(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  FILE* file = fopen(path, "r");
  if (!file) return -1;
  char text[1024] = {};
  const size_t length = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[length] = 0;
  // Fields after the command name, which may hold spaces and ends at the last ')'.
  const char* rest = strrchr(text, ')');
  unsigned long user = 0, system = 0;
  if (!rest || sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
    return -1;
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// The process at the other end of a local socket (the X server of a display connection); 0
// when it is unknown.
inline pid_t peerProcess(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 ? credentials.pid : 0;
}

// ffmpeg's x11grab of an area of the display at 30 frames per second through a filter graph,
// for `seconds`: the frames per second it kept and its CPU per frame, counted from its first
// progress report (its start-up left out) to its last. Like the cameras, it filters each frame
// on one thread (spreading one frame over every core costs ffmpeg about twice the CPU on a busy
// machine) and leaves out the pointer. False when ffmpeg is not installed or did not run.
struct GrabReference {
  double framesPerSecond = 0;
  double cpuPerFrameMilliseconds = 0;
};

inline bool ffmpegGrab(int x, int y, int width, int height, int seconds, const char* filters,
                       GrabReference& reference) {
  if (system("command -v ffmpeg >/dev/null 2>&1") != 0) return false;
  const char* display = getenv("DISPLAY");
  char input[128], size[32], duration[16];
  snprintf(input, sizeof input, "%s+%d,%d", display ? display : ":0", x, y);
  snprintf(size, sizeof size, "%dx%d", width, height);
  snprintf(duration, sizeof duration, "%d", seconds);
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "fatal", "-filter_threads", "1", "-f",
           "x11grab", "-draw_mouse", "0", "-framerate", "30", "-video_size", size, "-i", input, "-t",
           duration, "-vf", filters, "-progress", "pipe:1", "-f", "null", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  if (pid < 0) {
    close(output[0]);
    return false;
  }
  long frames = 0, firstFrames = -1, lastFrames = 0;
  double firstCpu = 0, lastCpu = 0;
  int64_t firstTime = 0, lastTime = 0;
  FILE* progress = fdopen(output[0], "r");
  char line[256];
  while (progress && fgets(line, sizeof line, progress)) {
    if (!strncmp(line, "frame=", 6)) frames = atol(line + 6);
    // Each report ends with a progress line: the counts and the CPU are read together there.
    if (strncmp(line, "progress=", 9) != 0 || frames == 0) continue;
    const double cpu = processCpuSeconds(pid);
    if (cpu < 0) continue;
    if (firstFrames < 0) {
      firstFrames = frames;
      firstCpu = cpu;
      firstTime = nowNanoseconds();
    } else if (strncmp(line, "progress=end", 12) != 0) {
      lastFrames = frames;
      lastCpu = cpu;
      lastTime = nowNanoseconds();
    }
  }
  if (progress) fclose(progress);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      lastFrames <= firstFrames || firstFrames < 0)
    return false;
  reference.framesPerSecond = double(lastFrames - firstFrames) * 1e9 / double(lastTime - firstTime);
  reference.cpuPerFrameMilliseconds = (lastCpu - firstCpu) * 1e3 / double(lastFrames - firstFrames);
  return true;
}

}  // namespace bench
