// MoxicamInstallHelper: copies one plug-in payload into a system folder, or deletes it from
// there, as root.
//   MoxicamInstallHelper <tool> <tool> install|delete <location> <payload>
// asks for the administrator right and runs itself as root with
//   <tool> <tool> --self-repair install|delete <location> <payload> [--root=<folder>]
// which does the work. The install root is the machine's "/" unless the unprivileged start
// names another (--root, else $MOXICAM_ROOT) and passes it on; the privileged copy never reads
// it from its environment. The exit status is the privileged copy's (0 when the command was
// done, 1 when a step failed, 2 when the request was refused), or the authorization status.
#include <Foundation/Foundation.h>
#include <stdlib.h>

#include "AudioServerRescan.h"
#include "AuthDittoTool.h"
#include "HelperArguments.h"
#include "InstallActions.h"
#include "InstallHelperTasks.h"
#include "InstallRequest.h"
#include "RequiredInline.h"
#include "SelfRepair.h"

static constexpr int ARGUMENT_COUNT = 5;

namespace {

int refuse(NSString* refusal) {
  NSLog(NSSTR("MoxicamInstallHelper refused: %@"), refusal);
  return InstallActions::kRefused;
}

// Null for the two commands; any other word is refused rather than done as nothing.
NSString* refusalOfCommand(NSString* command) {
  if (command->isEqualToString(kAuthDittoTool_Command_Install) ||
      command->isEqualToString(kAuthDittoTool_Command_Delete)) {
    return nullptr;
  }
  return NSString::stringWithFormat(NSSTR("unknown command %@ (expected install or delete)"), command);
}

// Null when the root may be used; the location folders of AuthDittoTool then lie under it.
NSString* adoptRoot(const std::string& root, const std::string& self) {
  if (NSString* refusal = InstallRequest::refusalOfRoot(root, InstallRequest::applicationBundleOfTool(self)))
    return refusal;
  setenv("MOXICAM_ROOT", InstallRequest::normalizedRoot(root).c_str(), 1);
  return nullptr;
}

// The unprivileged start: the request is checked here too, so that nobody is asked for a
// password for what the privileged copy would refuse.
SelfRepairOutcome selfRepair(const HelperArguments& arguments) {
  NSLog(NSSTR("MoxicamInstallHelper (argc == ARGUMENT_COUNT)"));
  NSLog(NSSTR("MoxicamInstallHelper executing self-repair"));
  const std::vector<std::string>& argv = arguments.positional;
  if (NSString* refusal = refusalOfCommand(argString(argv[2].c_str()))) return {refuse(refusal), true};
  const std::string self = InstallRequest::selfPath();
  if (NSString* refusal = InstallRequest::refusalOfToolPath(argv[1].c_str(), self))
    return {refuse(refusal), true};
  const std::string root = InstallRequest::requestedRoot(arguments.root ? arguments.root->c_str() : nullptr);
  if (NSString* refusal = adoptRoot(root, self)) return {refuse(refusal), true};
  NSString* refusal = nullptr;
  if (!InstallRequest::destination(argString(argv[3].c_str()), argString(argv[4].c_str()),
                                   InstallRequest::applicationBundleOfTool(self), &refusal)) {
    return {refuse(refusal), true};
  }
  return runSelfRepair(self, argv[2].c_str(), argv[3].c_str(), argv[4].c_str(),
                       InstallRequest::normalizedRoot(root));
}

// The privileged run.
int runCommand(const HelperArguments& arguments) {
  const std::vector<std::string>& argv = arguments.positional;
  NSLog(NSSTR("MoxicamInstallHelper argv0:%@ \n"), argString(argv[0].c_str()));
  NSLog(NSSTR("MoxicamInstallHelper argv1:%@ \n"), argString(argv[1].c_str()));
  NSLog(NSSTR("MoxicamInstallHelper argv2:%@ \n"), argString(argv[2].c_str()));
  NSString* command = argString(argv[3].c_str());
  NSString* location = argString(argv[4].c_str());
  NSString* payload = argString(argv[5].c_str());
  NSLog(NSSTR("MoxicamInstallHelper command:%@ \n"), command);
  NSLog(NSSTR("MoxicamInstallHelper location:%@ \n"), location);
  NSLog(NSSTR("MoxicamInstallHelper payload:%@ \n"), payload);

  if (NSString* refusal = refusalOfCommand(command)) return refuse(refusal);
  const std::string self = InstallRequest::selfPath();
  if (NSString* refusal = InstallRequest::refusalOfToolPath(argv[1].c_str(), self)) return refuse(refusal);
  // Only the request names another root: the environment is the caller's to set.
  const std::string root = InstallRequest::normalizedRoot(arguments.root.value_or("/"));
  if (NSString* refusal = adoptRoot(root, self)) return refuse(refusal);
  NSString* refusal = nullptr;
  NSString* destination =
      InstallRequest::destination(location, payload, InstallRequest::applicationBundleOfTool(self), &refusal);
  if (!destination) return refuse(refusal);
  NSLog(NSSTR("MoxicamInstallHelper destination:%@ \n"), destination);

  const int status =
      command->isEqualToString(kAuthDittoTool_Command_Install)
          ? InstallActions::install(command, InstallRequest::resolvedPayload(payload), root, destination)
          : InstallActions::remove(command, root, destination);
  if (status == InstallActions::kSucceeded && AuthDittoTool::destinationRequiresCoreAudioRestart(location)) {
    rescanAudioServerPlugIns();
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  auto* pool = static_cast<NSAutoreleasePool*>(NSAutoreleasePool::alloc()->init());
  NSLog(NSSTR("MoxicamInstallHelper started BUILD %s %s"), __DATE__, __TIME__);
  const HelperArguments arguments = parseHelperArguments(argc, argv);
  const int count = int(arguments.positional.size());
  int status = InstallActions::kSucceeded;
  if (!arguments.error.empty()) {
    status = refuse(NSString::stringWithUTF8String(arguments.error.c_str()));
  } else if (count == ARGUMENT_COUNT) {
    const SelfRepairOutcome outcome = selfRepair(arguments);
    if (!outcome.authorized) {
      pool->drain();
      return outcome.status;
    }
    status = outcome.status;
  } else {
    NSLog(NSSTR("MoxicamInstallHelper (argc > ARGUMENT_COUNT)"));
    if (__CFRequiredInlineVerbose(count > ARGUMENT_COUNT, "main", "AuthDittoToolCocoaMain", 133,
                                  "SRC>>argc > 5", 0)) {
      status = runCommand(arguments);
    } else {
      // Nothing was asked for that could be done: a caller must not read this as done.
      __CFLogFlush();
      status = refuse(NSSTR("expected <tool> install|delete <location> <payload>"));
    }
  }
  // A report still on its way to the console must come out before the last line.
  __CFLogFlush();
  NSLog(NSSTR("MoxicamInstallHelper exiting"));
  pool->drain();
  return status;
}
