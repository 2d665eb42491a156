#include "HelperArguments.h"

HelperArguments parseHelperArguments(int argc, char** argv) {
  HelperArguments arguments;
  for (int index = 0; index < argc; ++index) {
    const std::string argument = argv[index] ? argv[index] : "(NULL)";
    if (index == 0 || argument == "--self-repair" || argument.empty() || argument[0] != '-') {
      arguments.positional.push_back(argument);
    } else if (argument == "-h" || argument == "--help") {
      arguments.help = true;
    } else if (argument == "--version") {
      arguments.version = true;
    } else if (argument == "--verbose") {
      arguments.verbose = true;
    } else if (argument.starts_with("--root=")) {
      arguments.root = argument.substr(7);
    } else if (argument == "--root") {
      if (index + 1 == argc) {
        arguments.error = "--root needs a folder";
        break;
      }
      arguments.root = argv[++index];
    } else {
      arguments.error = "unknown option " + argument;
      break;
    }
  }
  return arguments;
}
