#pragma once
// Whether the code of this process is root's alone. The privileged copy runs as root whatever
// its executable and libraries are: when the application around it belongs to a user, that
// user could change them and have root run anything.
#include <string>

// Empty when the executable, every library the process has loaded and every folder above
// them belong to root and may be written by nobody else (a shared folder of root's with the
// sticky bit aside); else what does not.
std::string whyCodeIsNotRootOwned();
