/*
 * Runs the helper's own executable as root through the Authorization Services API. It first
 * creates an authorization and obtains the execute right, asking the user if needed. Then it
 * launches the privileged copy with the command and the options given. Afterwards it reads that
 * copy's standard output to the end and waits for it to exit, and the outcome reports which stage
 * was reached along with the matching status.
 */
#include "SelfRepair.h"

#include <Foundation/Foundation.h>
#include <Security/Security.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// These flags let the system prompt the user and grant the right at once, instead of only checking
// it.
constexpr AuthorizationFlags kRightFlags =
    kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights | kAuthorizationFlagPreAuthorize;

// What the privileged copy writes to its standard output, read until it has closed it, so
// that it never writes into a pipe nobody reads.
std::string readAll(FILE* pipe) {
  std::string output;
  char buffer[4096];
  // Reading stops when fread returns 0, at end of file or on an error alike.
  for (size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, count);
  fclose(pipe);
  return output;
}

// The exit status of the privileged copy (128 + the signal for one a signal ended).
int waitForPrivilegedCopy() {
  int status = 0;
  pid_t ended;
  do {
    ended = wait(&status);
  } while (ended < 0 && errno == EINTR);
  // A failed wait, for instance with no child left, is reported as status 1.
  if (ended < 0) return 1;
  // For example, a copy ended by signal 9 gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

SelfRepairOutcome runSelfRepair(const std::string& toolPath, const char* command, const char* location,
                                const char* payload, const std::string& root) {
  AuthorizationRef authorization = nullptr;
  OSStatus status = AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &authorization);
  if (status != errAuthorizationSuccess) return {SelfRepairOutcome::kNotAuthorized, status, {}};
  AuthorizationItem right{kAuthorizationRightExecute, 0, nullptr, 0};
  AuthorizationRights rights{1, &right};
  status = AuthorizationCopyRights(authorization, &rights, nullptr, kRightFlags, nullptr);
  if (status != errAuthorizationSuccess) {
    AuthorizationFree(authorization, kAuthorizationFlagDefaults);
    return {SelfRepairOutcome::kNotAuthorized, status, {}};
  }
  std::string rootOption = "--root=" + root;
  // When root is "/", the null in the sixth slot ends the argument list there, so no root option
  // is passed.
  char* const arguments[] = {const_cast<char*>(toolPath.c_str()),
                             const_cast<char*>("--self-repair"),
                             const_cast<char*>(command),
                             const_cast<char*>(location),
                             const_cast<char*>(payload),
                             root == "/" ? nullptr : rootOption.data(),
                             nullptr};
  FILE* pipe = nullptr;
  status = AuthorizationExecuteWithPrivileges(authorization, toolPath.c_str(), kAuthorizationFlagDefaults,
                                              arguments, &pipe);
  // The authorization is freed right after the launch attempt, on both the failure and the success
  // path.
  AuthorizationFree(authorization, kAuthorizationFlagDefaults);
  NSLog(NSSTR("MoxicamInstallHelper called AEWP"));
  if (status != errAuthorizationSuccess) {
    NSLog(NSSTR("MoxicamInstallHelper AuthorizationExecuteWithPrivileges failed: %d"), int(status));
    return {SelfRepairOutcome::kNotStarted, status, {}};
  }
  // The output is read to the end before waiting, so the copy never blocks on a full pipe while
  // this process waits for it to exit.
  std::string output = readAll(pipe);
  const int copyStatus = waitForPrivilegedCopy();
  if (copyStatus != 0)
    NSLog(NSSTR("MoxicamInstallHelper the privileged copy ended with status %d"), copyStatus);
  return {SelfRepairOutcome::kFinished, copyStatus, output};
}
