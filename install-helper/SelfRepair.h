#pragma once
// The unprivileged start: asks for the administrator right and runs the helper's own
// executable as root with the command, then waits for that privileged copy and keeps what it
// wrote, so that the caller learns how the command went.
#include <string>

struct SelfRepairOutcome {
  enum Stage { kNotAuthorized, kNotStarted, kFinished };
  Stage stage;
  // The authorization status for kNotAuthorized and kNotStarted; the privileged copy's exit
  // status (128 + the signal for one a signal ended) for kFinished.
  int status;
  // What the privileged copy wrote on its standard output.
  std::string output;
};

// `root` is passed on as --root=<root> unless it is the machine's "/".
SelfRepairOutcome runSelfRepair(const std::string& toolPath, const char* command, const char* location,
                                const char* payload, const std::string& root);
