#pragma once
// The application's command line: it starts with no argument, and answers --help, --version and
// any other argument as the other programs of the products do, without starting.
#include <optional>

namespace ApplicationCommandLine {

// The status to end with when the arguments ask for no start (help or version: 0, a mistake: 2,
// told on standard error); nothing when the application is to start.
std::optional<int> answer(int argc, const char* const* argv);

}  // namespace ApplicationCommandLine
