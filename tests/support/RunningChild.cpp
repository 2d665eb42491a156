/*
 * Starts a program with its standard output on a pipe and its standard input on one end of a
 * socket pair, or on the null device when the input is not Open. It then reads that output line by
 * line against deadlines and reaps the child. nextLine keeps partial output in mPending and every
 * line it returns in mLines, and lineWhere, ask and wait all read through it. reap polls waitpid,
 * sleeping on the process descriptor when there is one. kill, stop, finish and the destructor each
 * end in reap, so the child is collected exactly once and mEnded records it.
 */
#include "RunningChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Spawn.h"

namespace moxicam::test {

RunningChild::RunningChild(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, Input input) {
  int output[2];
  // A failed pipe or socket pair returns before anything is spawned.
  if (pipe2(output, O_CLOEXEC) != 0) return;
  // The input is a socket, so that writing to a child that is gone fails instead of raising
  // SIGPIPE in the test.
  int commands[2] = {-1, -1};
  if (input == Input::Open && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0) {
    close(output[0]);
    close(output[1]);
    return;
  }
  FileActions actions;
  if (commands[0] >= 0) {
    actions.dup(commands[0], STDIN_FILENO);
  } else {
    actions.openNull(STDIN_FILENO);
  }
  actions.dup(output[1], STDOUT_FILENO);
  mPid = spawn(program, arguments, environment, actions);
  mProcess = processDescriptor(mPid);
  // The parent closes its copy of the write end so that read sees end of file once the child
  // closes its output; otherwise nextLine could only time out.
  close(output[1]);
  mOutput = output[0];
  // The child's end of the socket is closed here; mInput keeps the parent's end, or -1 when the
  // input is not Open.
  if (commands[0] >= 0) close(commands[0]);
  mInput = commands[1];
}

RunningChild::~RunningChild() {
  // Closing the input first lets a child that ends when its input does exit on its own within 2 s,
  // before the kill.
  if (mInput >= 0) finish(std::chrono::seconds(2));
  kill();
  for (int fd : {mOutput, mProcess}) {
    if (fd >= 0) close(fd);
  }
}

bool RunningChild::send(const std::string& line) {
  if (mInput < 0) return false;
  const std::string text = line + "\n";
  // A partial send counts as a failure.
  return ::send(mInput, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

std::optional<std::string> RunningChild::ask(const std::string& line, std::chrono::milliseconds deadline) {
  if (!send(line)) return std::nullopt;
  return nextLine(deadline);
}

std::optional<std::string> RunningChild::nextLine(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (true) {
    // Whole lines already buffered are served first, so one read that brought several lines
    // answers later calls without polling.
    const size_t newline = mPending.find('\n');
    if (newline != std::string::npos) {
      mLines.push_back(mPending.substr(0, newline));
      mPending.erase(0, newline + 1);
      return mLines.back();
    }
    if (mOutput < 0) return std::nullopt;
    pollfd readable{mOutput, POLLIN, 0};
    const int ready = poll(&readable, 1, millisecondsUntil(end));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout or a poll error ends the wait, and any partial line stays pending.
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t count = read(mOutput, buffer, sizeof buffer);
    if (count > 0) {
      mPending.append(buffer, size_t(count));
    } else if (count == 0 || errno != EINTR) {
      close(mOutput);
      mOutput = -1;
    }
  }
}

std::optional<std::string> RunningChild::lineWhere(const std::function<bool(const std::string&)>& wanted,
                                                   std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (true) {
    // Each call gets only the time left, so the one deadline covers every skipped line.
    std::optional<std::string> line = nextLine(std::chrono::milliseconds(millisecondsUntil(end)));
    if (!line || wanted(*line)) return line;
  }
}

bool RunningChild::reap(std::chrono::milliseconds deadline, int* status) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (true) {
    const pid_t done = waitpid(mPid, status, WNOHANG);
    // A waitpid error other than EINTR, such as a child already collected, counts as ended so that
    // callers do not loop for ever.
    if (done == mPid || (done < 0 && errno != EINTR)) {
      mEnded = true;
      return true;
    }
    if (millisecondsUntil(end) == 0) return false;
    pollfd ended{mProcess, POLLIN, 0};
    // This waits at most 1 s between waitpid tries; without a process descriptor, poll with no
    // descriptors only sleeps.
    poll(mProcess >= 0 ? &ended : nullptr, mProcess >= 0 ? 1 : 0, std::min(millisecondsUntil(end), 1000));
  }
}

int RunningChild::wait(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // Reading the output to its end keeps a child from blocking on a full pipe, which would stop it
  // from exiting.
  while (mOutput >= 0 && millisecondsUntil(end) > 0)
    nextLine(std::chrono::milliseconds(millisecondsUntil(end)));
  if (!isRunning()) return -1;
  int status = 0;
  if (!reap(std::chrono::milliseconds(millisecondsUntil(end)), &status)) {
    kill();
    return -1;
  }
  // A child ended by a signal answers -1, the same as a timeout.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RunningChild::kill() {
  if (!isRunning()) return;
  ::kill(mPid, SIGKILL);
  int status = 0;
  // SIGKILL cannot be caught, so this retries until the child is reaped.
  while (!reap(std::chrono::seconds(10), &status)) {
  }
}

bool RunningChild::finish(std::chrono::milliseconds deadline) {
  if (mInput >= 0) close(mInput);
  mInput = -1;
  return wait(deadline) == 0;
}

void RunningChild::stop(int signal, std::chrono::milliseconds deadline) {
  if (!isRunning()) return;
  ::kill(mPid, signal);
  int status = 0;
  // A child that outlives the signal's deadline is killed.
  if (!reap(deadline, &status)) kill();
}

void RunningChild::signal(int signal) {
  if (isRunning()) ::kill(mPid, signal);
}

}  // namespace moxicam::test
