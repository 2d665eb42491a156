// MoxicamInstallHelper: copies one plug-in payload into a system folder, or deletes it from
// there, as root.
//   MoxicamInstallHelper <tool> <tool> install|delete <location> <payload>
// asks for the administrator right and runs itself as root with
//   <tool> <tool> --self-repair install|delete <location> <payload> [--root=<folder>]
// which does the work; no other command line is taken for the privileged copy. Under a root the unprivileged
// caller owns, the start does the work itself, as the caller, with no right asked for. The install root is
// the machine's "/" unless the unprivileged start names another (--root, else $MOXICAM_ROOT) and passes it
// on; the privileged copy never reads it from its environment. A user sees one line on how it went; the log
// lines go to the log file unless --verbose. The exit statuses are those of kUsage below.
#include <CoreFoundation/CFBundle.h>
#include <Foundation/Foundation.h>
#include <Security/Authorization.h>

#include "ArgString.h"
#include "AudioServerRescan.h"
#include "AuthDittoTool.h"
#include "HelperArguments.h"
#include "HelperConsole.h"
#include "InstallActions.h"
#include "InstallRequest.h"
#include "PrintableText.h"
#include "RequiredInline.h"
#include "RootOwnedCode.h"
#include "SelfRepair.h"

static constexpr int ARGUMENT_COUNT = 5;

namespace {

// The privileged copy could not be started although the right was given.
constexpr int kNotStartedAsRoot = 3;

constexpr const char* kUsage =
    "usage: MoxicamInstallHelper [--verbose] [--root <folder>] <tool> install|delete <location> <payload>\n"
    "\n"
    "Copies the plug-in bundle <payload> (for Library.Compositions, also a .qtz composition\n"
    "file), which the application around the helper ships in its Contents/PlugIns, Resources or\n"
    "Helpers folder, into an install location, or deletes it from there, as root, asking for\n"
    "the administrator right first. <tool> is the helper's own\n"
    "path. Locations: Library.QuickTime, Library.CoreMediaIO, Library.CoreImage,\n"
    "Library.QuartzComposer, Library.Compositions, Library.Audio.PlugIns.HAL (under\n"
    "<root>/Library) and System.Library.KEXT (<root>/System/Library/Extensions). Under a root\n"
    "the calling user owns, it works as that user and asks for no right.\n"
    "\n"
    "  --root <folder>  install under this system root instead of / (default: $MOXICAM_ROOT)\n"
    "  --verbose        write the log on standard error instead of the log file\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a step failed, 2 refused (bad arguments or request, unsafe\n"
    "destination), 3 could not run itself as root, 153 nobody can be asked for the right (no\n"
    "sudo or pkexec), 154 cancelled, 155 denied.\n";

bool gPrivileged = false;

// The line that tells how the request went: the privileged copy tells its parent on standard
// output; the unprivileged start tells the user, on standard error when it was not done.
void tell(const std::string& text, bool done) {
  if (gPrivileged || done) {
    HelperConsole::say(text);
  } else {
    HelperConsole::complain(text);
  }
}

int refuse(NSString* refusal) {
  NSLog(NSSTR("MoxicamInstallHelper refused: %@"), printable(refusal));
  tell(std::string("refused: ") + refusal->UTF8String(), false);
  return InstallActions::kRefused;
}

std::string version() {
  CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(CFBundleGetMainBundle(), kCFBundleVersionKey);
  char text[64] = "?";
  if (value && CFGetTypeID(value) == CFStringGetTypeID())
    CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof text, kCFStringEncodingUTF8);
  return text;
}

// The exit status and the user's line for a right that was not obtained.
int notAuthorized(int status) {
  switch (status) {
    case errAuthorizationCanceled:
      HelperConsole::complain("cancelled: the administrator right was not given");
      break;
    case errAuthorizationDenied:
      HelperConsole::complain("denied: the administrator right was refused");
      break;
    case errAuthorizationInteractionNotAllowed:
      HelperConsole::complain("cannot ask for the administrator right: there is no sudo or pkexec");
      break;
    default:
      HelperConsole::complain("the administrator right was not obtained (status " + std::to_string(status) +
                              ")");
  }
  return status & 0xff;
}

// Null for the two commands; any other word is refused rather than done as nothing.
NSString* refusalOfCommand(NSString* command) {
  if (command->isEqualToString(kAuthDittoTool_Command_Install) ||
      command->isEqualToString(kAuthDittoTool_Command_Delete)) {
    return nullptr;
  }
  return NSString::stringWithFormat(NSSTR("unknown command %@ (expected install or delete)"), command);
}

// A request that passed the checks: where the payload goes, and the payload as it was checked.
struct CheckedRequest {
  NSString* destination = nullptr;
  CheckedPayload payload;
};

// The checks of both starts, made before anything is touched, of a request to the helper at
// `self`: null when the request may be done, with it in *request (its destination under
// `root`); else why it is refused.
NSString* refusalOfRequest(NSString* command, const char* toolPath, const std::string& self,
                           const std::string& root, NSString* location, NSString* payload,
                           CheckedRequest* request) {
  if (NSString* refusal = refusalOfCommand(command)) return refusal;
  if (NSString* refusal = InstallRequest::refusalOfToolPath(toolPath, self)) return refusal;
  const std::string bundle = InstallRequest::applicationBundleOfTool(self);
  if (NSString* refusal = InstallRequest::refusalOfRoot(root, bundle)) return refusal;
  NSString* refusal = nullptr;
  request->destination = InstallRequest::destination(
      location, payload, bundle, InstallRequest::normalizedRoot(root), &refusal, &request->payload);
  return request->destination ? nullptr : refusal;
}

// Installs or deletes, and tells the user how it went.
int perform(InstallActions::Actor actor, NSString* command, NSString* location, const CheckedPayload& payload,
            const std::string& root, NSString* destination) {
  std::string outcome;
  const int status = command->isEqualToString(kAuthDittoTool_Command_Install)
                         ? InstallActions::install(actor, command, payload, root, destination, &outcome)
                         : InstallActions::remove(actor, command, root, destination, &outcome);
  tell(outcome, status == InstallActions::kSucceeded);
  if (status == InstallActions::kSucceeded && AuthDittoTool::destinationRequiresCoreAudioRestart(location)) {
    rescanAudioServerPlugIns(root);
  }
  return status;
}

// The unprivileged start: the request is checked here too, so that nobody is asked for a
// password for what the privileged copy would refuse.
// The exit status, and whether the right was obtained (when not, nothing more is logged).
struct StartOutcome {
  int status;
  bool authorized = true;
};

StartOutcome selfRepair(const HelperArguments& arguments) {
  NSLog(NSSTR("MoxicamInstallHelper (argc == ARGUMENT_COUNT)"));
  NSLog(NSSTR("MoxicamInstallHelper executing self-repair"));
  const std::vector<std::string>& argv = arguments.positional;
  const std::string self = InstallRequest::selfPath();
  const std::string root = InstallRequest::requestedRoot(arguments.root ? arguments.root->c_str() : nullptr);
  NSString* location = argString(argv[3].c_str());
  CheckedRequest request;
  if (NSString* refusal = refusalOfRequest(argString(argv[2].c_str()), argv[1].c_str(), self, root, location,
                                           argString(argv[4].c_str()), &request)) {
    return {refuse(refusal)};
  }
  NSString* destination = request.destination;
  const std::string normalized = InstallRequest::normalizedRoot(root);
  if (InstallRequest::isCallersOwnRoot(normalized)) {
    NSLog(NSSTR("MoxicamInstallHelper the caller owns the install root %s: working as the caller"),
          printable(normalized).c_str());
    NSLog(NSSTR("MoxicamInstallHelper destination:%@ \n"), printable(destination));
    return {perform(InstallActions::Actor::kCaller, argString(argv[2].c_str()), location, request.payload,
                    normalized, destination)};
  }
  const SelfRepairOutcome outcome =
      runSelfRepair(self, argv[2].c_str(), argv[3].c_str(), argv[4].c_str(), normalized);
  switch (outcome.stage) {
    case SelfRepairOutcome::kNotAuthorized:
      return {notAuthorized(outcome.status), false};
    case SelfRepairOutcome::kNotStarted:
      HelperConsole::complain("could not run itself as root: only root can, without sudo or pkexec (status " +
                              std::to_string(outcome.status) + ")");
      return {kNotStartedAsRoot};
    case SelfRepairOutcome::kFinished:
      break;
  }
  if (outcome.output.empty()) {
    tell("the privileged copy ended with status " + std::to_string(outcome.status), outcome.status == 0);
  } else if (outcome.status == 0) {
    HelperConsole::sayVerbatim(outcome.output);
  } else {
    HelperConsole::complainVerbatim(outcome.output);
  }
  return {outcome.status};
}

// The privileged run.
int runCommand(const HelperArguments& arguments) {
  // Root runs what the application's owner could have changed only when that is root.
  if (const std::string why = whyCodeIsNotRootOwned(); !why.empty()) {
    return refuse(NSString::stringWithFormat(
        NSSTR("%s, so root does not run this helper: install the application owned by root"), why.c_str()));
  }
  const std::vector<std::string>& argv = arguments.positional;
  NSLog(NSSTR("MoxicamInstallHelper argv0:%@ \n"), printable(argString(argv[0].c_str())));
  NSLog(NSSTR("MoxicamInstallHelper argv1:%@ \n"), printable(argString(argv[1].c_str())));
  NSLog(NSSTR("MoxicamInstallHelper argv2:%@ \n"), printable(argString(argv[2].c_str())));
  NSString* command = argString(argv[3].c_str());
  NSString* location = argString(argv[4].c_str());
  NSString* payload = argString(argv[5].c_str());
  NSLog(NSSTR("MoxicamInstallHelper command:%@ \n"), printable(command));
  NSLog(NSSTR("MoxicamInstallHelper location:%@ \n"), printable(location));
  NSLog(NSSTR("MoxicamInstallHelper payload:%@ \n"), printable(payload));

  // Only the request names another root: the environment is the caller's to set.
  const std::string root = InstallRequest::normalizedRoot(arguments.root.value_or("/"));
  CheckedRequest request;
  if (NSString* refusal = refusalOfRequest(command, argv[1].c_str(), InstallRequest::selfPath(), root,
                                           location, payload, &request))
    return refuse(refusal);
  NSLog(NSSTR("MoxicamInstallHelper destination:%@ \n"), printable(request.destination));

  return perform(InstallActions::Actor::kRoot, command, location, request.payload, root, request.destination);
}

}  // namespace

int main(int argc, char** argv) {
  const HelperArguments arguments = parseHelperArguments(argc, argv);
  if (arguments.help || arguments.version) {
    HelperConsole::sayVerbatim(arguments.help ? kUsage : "MoxicamInstallHelper " + version() + "\n");
    return 0;
  }
  const int count = int(arguments.positional.size());
  gPrivileged = arguments.privileged;
  // The privileged copy writes its log where its parent does: the standard error it was given.
  if (!arguments.verbose && !gPrivileged) HelperConsole::sendTracingToLog();

  auto* pool = static_cast<NSAutoreleasePool*>(NSAutoreleasePool::alloc()->init());
  NSLog(NSSTR("MoxicamInstallHelper started BUILD %s %s"), __DATE__, __TIME__);
  int status = InstallActions::kSucceeded;
  if (!arguments.error.empty()) {
    status = refuse(NSString::stringWithFormat(NSSTR("%s (see --help)"), arguments.error.c_str()));
  } else if (count == ARGUMENT_COUNT) {
    const StartOutcome outcome = selfRepair(arguments);
    if (!outcome.authorized) {
      pool->drain();
      return outcome.status;
    }
    status = outcome.status;
  } else {
    NSLog(NSSTR("MoxicamInstallHelper (argc > ARGUMENT_COUNT)"));
    const bool enough = __CFRequiredInlineVerbose(count > ARGUMENT_COUNT, "main", "AuthDittoToolCocoaMain",
                                                  133, "SRC>>argc > 5", 0);
    if (enough && gPrivileged) {
      status = runCommand(arguments);
    } else {
      // Nothing was asked for that could be done: a caller must not read this as done, and
      // only the privileged copy's own form may take the road that acts as root.
      __CFLogFlush();
      status = refuse(NSSTR("expected <tool> install|delete <location> <payload> (see --help)"));
    }
  }
  // A report still on its way to the console must come out before the last line.
  __CFLogFlush();
  NSLog(NSSTR("MoxicamInstallHelper exiting"));
  pool->drain();
  return status;
}
