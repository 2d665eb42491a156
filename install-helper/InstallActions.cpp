/*
 * Carries out install and remove. Each one first becomes root unless the caller acts, then maps
 * the destination to a folder below the root and its name there. It opens that folder through
 * SafeFolders::openFolder and hands it to PayloadTree, then turns the outcome into a Status and a
 * user line through refuse or finish. A refusal comes from the folder check. A failure comes from
 * becoming root or from the copy or removal.
 */
#include "InstallActions.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "PayloadTree.h"
#include "PrintableText.h"
#include "SafeFolders.h"

namespace {

// The steps run as root; a process that cannot act as root does nothing. The caller acts as
// itself.
NSString* become(InstallActions::Actor actor) {
  // For the root actor the process calls setuid(0). Null means it now acts as root or is the
  // caller; a string carries strerror(errno) of the failure.
  if (actor == InstallActions::Actor::kCaller || setuid(0) == 0) return nullptr;
  return NSString::stringWithFormat(NSSTR("cannot act as root (%s)"), strerror(errno));
}

// The destination as the folder below the root that holds it and its name there.
struct Place {
  std::string folder;
  std::string name;
};

Place placeOf(const std::string& root, NSString* destination) {
  const std::string path = destination->UTF8String();
  const std::string prefix = root == "/" ? "" : root;
  // A destination that starts with the root's text is cut to the part below it. For example, root
  // "/tmp/r" and "/tmp/r/Library/X.plugin" give "/Library/X.plugin". With root "/" the prefix is
  // empty and the path is kept whole.
  const std::string below = path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
  const size_t slash = below.find_last_of('/');
  // This splits at the last slash, so "/Library/X.plugin" gives folder "/Library" and name
  // "X.plugin". With no slash, npos makes both parts the whole path.
  return {below.substr(0, slash), below.substr(slash + 1)};
}

InstallActions::Status refuse(const std::string& refusal, std::string* outcome) {
  NSLog(NSSTR("MoxicamInstallHelper refused: %s"), printable(refusal).c_str());
  *outcome = "refused: " + refusal;
  return InstallActions::kRefused;
}

InstallActions::Status finish(NSString* command, const std::string& failure, const std::string& done,
                              std::string* outcome) {
  if (!failure.empty()) {
    NSLog(NSSTR("MoxicamInstallHelper failed %@: %s"), command, printable(failure).c_str());
    *outcome = std::string("could not ") + command->UTF8String() + ": " + failure;
    return InstallActions::kFailed;
  }
  NSLog(NSSTR("MoxicamInstallHelper completed %@: ?"), command);
  *outcome = done;
  return InstallActions::kSucceeded;
}

}  // namespace

namespace InstallActions {

const char* administratorsGroup() {
  // Takes the first of these groups the group database knows, and "root" when none is found.
  for (const char* group : {"admin", "sudo", "wheel"}) {
    if (getgrnam(group)) return group;
  }
  return "root";
}

Status install(Actor actor, NSString* command, const CheckedPayload& payload, const std::string& root,
               NSString* destination, std::string* outcome) {
  NSLog(NSSTR("MoxicamInstallHelper executing %@\n"), command);
  const std::string done = std::string("installed ") + destination->UTF8String();
  if (NSString* failure = become(actor)) return finish(command, failure->UTF8String(), done, outcome);
  const Place place = placeOf(root, destination);
  std::string refusal;
  const int folder = SafeFolders::openFolder(root, place.folder, true, &refusal);
  if (folder < 0) return refuse(refusal, outcome);
  // Under the root actor the owner is uid 0, and the group stays 0 unless the administrators'
  // group resolves to a gid. Under the caller both come from the caller's effective ids.
  uid_t owner = 0;
  gid_t group = 0;
  if (actor == Actor::kCaller) {
    owner = geteuid();
    group = getegid();
  } else if (const struct group* admins = getgrnam(administratorsGroup())) {
    group = admins->gr_gid;
  }
  // The copy reads from the descriptor held since the request was checked, not from a path, and
  // writes under the opened folder. An empty string means it succeeded.
  const std::string failure =
      PayloadTree::copy(payload.folder(), payload.path(), folder, place.name, owner, group);
  // The folder is closed whatever the copy returned, before the outcome is reported.
  close(folder);
  return finish(command, failure, done, outcome);
}

Status remove(Actor actor, NSString* command, const std::string& root, NSString* destination,
              std::string* outcome) {
  NSLog(NSSTR("MoxicamInstallHelper executing %@\n"), command);
  // A link counts as there, even a dangling one: it is what gets removed.
  struct stat entry;
  // lstat does not follow a final link, so a dangling link still counts as present. When nothing
  // is there the command succeeds without ever becoming root.
  if (lstat(destination->UTF8String(), &entry) != 0)
    return finish(command, {}, std::string("nothing to delete at ") + destination->UTF8String(), outcome);
  const std::string done = std::string("deleted ") + destination->UTF8String();
  if (NSString* failure = become(actor)) return finish(command, failure->UTF8String(), done, outcome);
  const Place place = placeOf(root, destination);
  std::string refusal;
  // Unlike install, remove passes false here, so the folders on the way are not made.
  const int folder = SafeFolders::openFolder(root, place.folder, false, &refusal);
  if (folder < 0) return refuse(refusal, outcome);
  const std::string failure = PayloadTree::remove(folder, place.name);
  close(folder);
  return finish(command, failure, done, outcome);
}

}  // namespace InstallActions
