#pragma once
// The helper's command line. The unprivileged start takes options anywhere and the rest in
// order:
//   --root DIR, --root=DIR   the system root to install under (default "/")
//   --verbose                the log on standard error
//   -h, --help, --version
// The privileged copy is recognised by the one form the helper starts it with, and by no
// other:
//   <tool> <tool> --self-repair <command> <location> <payload> [--root=<folder>]
// so that no other command line takes the road that acts as root.
#include <optional>
#include <string>
#include <vector>

struct HelperArguments {
  std::vector<std::string> positional;  // the tool's path first (argv[0])
  std::optional<std::string> root;
  bool privileged = false;  // the form of the privileged copy; its positional[2] is "--self-repair"
  bool help = false;
  bool version = false;
  bool verbose = false;
  std::string error;  // a bad option, with what is allowed; empty when none
};

HelperArguments parseHelperArguments(int argc, char** argv);
