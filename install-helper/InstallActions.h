#pragma once
// The two commands, run as root: install copies the payload to its destination and hands the
// tree to root and the administrators' group with mode 755; delete removes the destination.
//
// The platform's tools (ditto, chmod -R, chown -R and rm through sudo) would follow links that
// whoever can write on the way to the destination, or into the payload, plants: the work is
// done here instead, one folder descriptor at a time, after the folders from the system root
// down to the location have been found to belong to root and to be writable by nobody else.
// macOS's group "admin" is the group of the users who may administer the machine: "admin",
// "sudo" or "wheel", whichever the machine has.
#include <string>

#include <Foundation/Foundation.h>

namespace InstallActions {

enum Status : int { kSucceeded = 0, kFailed = 1, kRefused = 2 };

// The group the installed tree is given to.
const char* administratorsGroup();

// Each logs "executing <command>", then "completed <command>: ?", what failed, or why it was
// refused, and sets *outcome to the line that tells a user the same. The destination lies
// under `root`.
Status install(NSString* command, NSString* payload, const std::string& root, NSString* destination,
               std::string* outcome);
Status remove(NSString* command, const std::string& root, NSString* destination, std::string* outcome);

}  // namespace InstallActions
