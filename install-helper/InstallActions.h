#pragma once
// The two commands, run as root: install copies the payload to its destination and hands the
// tree to root and the administrators' group with mode 755; delete removes the destination.
// Under a root the unprivileged caller owns they run as the caller instead, and the tree is
// the caller's: the caller could write there anyway, so there is nothing to ask a right for.
//
// The platform's tools (ditto, chmod -R, chown -R and rm through sudo) would follow links that
// whoever can write on the way to the destination, or into the payload, plants: the work is
// done here instead, one folder descriptor at a time, after the folders from the system root
// down to the location have been found to belong to root (or to the caller, when run as the
// caller) and to be writable by nobody else.
// macOS's group "admin" is the group of the users who may administer the machine: "admin",
// "sudo" or "wheel", whichever the machine has.
#include <string>

#include <Foundation/Foundation.h>

#include "CheckedPayload.h"

namespace InstallActions {

enum Status : int { kSucceeded = 0, kFailed = 1, kRefused = 2 };

// Who does the work and owns what is installed.
enum class Actor { kRoot, kCaller };

// The group the installed tree is given to.
const char* administratorsGroup();

// Each logs "executing <command>", then "completed <command>: ?", what failed, or why it was
// refused, and sets *outcome to the line that tells a user the same. The destination lies
// under `root`; install copies the payload as it was checked.
Status install(Actor actor, NSString* command, const CheckedPayload& payload, const std::string& root,
               NSString* destination, std::string* outcome);
Status remove(Actor actor, NSString* command, const std::string& root, NSString* destination,
              std::string* outcome);

}  // namespace InstallActions
