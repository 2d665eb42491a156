#pragma once
// Opening the folder a privileged command writes into without trusting anyone else's files:
// the path is walked one folder at a time from "/", never through a symbolic link, and every
// folder on it must belong to root (or to the user the helper runs as) and be writable by
// nobody else. A folder that others may write to could be swapped for a link between the
// check and the write, and the write would land wherever that link points.
#include <string>

namespace SafeFolders {

// A descriptor of `root`/`relative` (closed by the caller), or -1 with why in *refusal.
// Folders above the install root may be shared ones with the sticky bit, such as /tmp, since
// nobody else may rename or remove the root folder out of them. Missing folders below the
// root are made with mode 755 when `create` is set.
int openFolder(const std::string& root, const std::string& relative, bool create, std::string* refusal);

}  // namespace SafeFolders
