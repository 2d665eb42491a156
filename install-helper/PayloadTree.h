#pragma once
// Copying a payload into a folder and removing an installed one, as root, without following
// a symbolic link anywhere: links inside a payload are copied as links, and every file and
// folder is reached through the descriptor of the folder that holds it, so that nothing
// outside the trees can be read, written or removed by way of a link or a renamed folder.
// Nothing but folders, plain files and links is copied: every entry is opened without
// waiting (a FIFO put in a file's place would hold an ordinary open for good) and copied only
// when the opened entry is of the kind that was looked at.
#include <sys/types.h>

#include <string>

namespace PayloadTree {

// The most a payload's files may hold together, counted by their sizes (holes included). A
// plug-in is a few megabytes; anything past this is refused rather than written out as root.
constexpr off_t kMaximumBytes = off_t(1) << 30;
constexpr const char* kMaximumShown = "1 GiB";

// Copies the tree of the open folder `source` (named `shown` in messages), or the open file
// `source`, into the folder `destinationFolder` under `name`, replacing whatever was there (a
// folder, a file, or a link, even one to the payload itself). Folders and files get mode 755
// and every entry the owner and group given; the holes of sparse files stay holes. The copy
// is made under a temporary name first, so that a failed copy leaves the old entry as it was;
// then the old entry is renamed aside, the copy renamed in and the old one removed, and a
// copy that cannot be renamed in puts the old entry back. Empty when it was done, else what
// failed.
std::string copy(int source, const std::string& shown, int destinationFolder, const std::string& name,
                 uid_t owner, gid_t group);

// Removes the entry `name` of the folder, a whole tree for a folder. Empty when it was done
// (or nothing was there), else what failed.
std::string remove(int folder, const std::string& name);

}  // namespace PayloadTree
