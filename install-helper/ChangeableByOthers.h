#pragma once
// Whether anyone but root and the helper's own user could change a file or folder, and so
// what the helper would read or write through it.
#include <sys/stat.h>

#include <string>

// Why the entry named `shown` may be changed by a user other than root and `user`; empty when
// it may not. A shared folder with the sticky bit that root owns, such as /tmp, may not: nobody
// may rename or remove another's entries in it.
std::string whyOthersMayChange(const struct stat& info, const std::string& shown, uid_t user);
