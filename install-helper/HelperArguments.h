#pragma once
// The helper's command line: options anywhere, the rest in order.
//   --root DIR, --root=DIR   the system root to install under (default "/")
//   --verbose                the log on standard error
//   -h, --help, --version
// "--self-repair" is not an option but the word that marks the privileged start.
#include <optional>
#include <string>
#include <vector>

struct HelperArguments {
  std::vector<std::string> positional;  // the tool's path first (argv[0])
  std::optional<std::string> root;
  bool help = false;
  bool version = false;
  bool verbose = false;
  std::string error;  // a bad option, with what is allowed; empty when none
};

HelperArguments parseHelperArguments(int argc, char** argv);
