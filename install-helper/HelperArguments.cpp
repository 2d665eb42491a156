/*
 * Turns argv into HelperArguments. The exact privileged form is tested first and copied as it
 * stands. Any other command line is scanned as the unprivileged start's options and positional
 * words, and the scan stops at the first bad option.
 */
#include "HelperArguments.h"

#include <cstring>

namespace {

constexpr const char* kSelfRepair = "--self-repair";
constexpr const char* kRootOption = "--root=";
// This is the length of "--root=", so the folder's name begins right after it.
constexpr size_t kRootOptionLength = 7;

std::string argumentAt(char** argv, int index) { return argv[index] ? argv[index] : "(NULL)"; }

// The privileged copy's arguments, as the unprivileged start passes them on: exactly six, or
// seven with the root last.
bool isPrivilegedForm(int argc, char** argv) {
  if (argc != 6 && argc != 7) return false;
  for (int index = 0; index < argc; ++index)
    if (!argv[index]) return false;
  if (std::strcmp(argv[2], kSelfRepair) != 0) return false;
  // With seven arguments the last must start with --root=; an empty folder after it still matches.
  return argc == 6 || std::strncmp(argv[6], kRootOption, kRootOptionLength) == 0;
}

}  // namespace

HelperArguments parseHelperArguments(int argc, char** argv) {
  HelperArguments arguments;
  if (isPrivilegedForm(argc, argv)) {
    arguments.privileged = true;
    for (int index = 0; index < 6; ++index) arguments.positional.push_back(argv[index]);
    if (argc == 7) arguments.root = std::string(argv[6] + kRootOptionLength);
    return arguments;
  }
  for (int index = 0; index < argc; ++index) {
    const std::string argument = argumentAt(argv, index);
    // argv[0], an empty word and any word not starting with '-' are positional, kept in order.
    if (index == 0 || argument.empty() || argument[0] != '-') {
      arguments.positional.push_back(argument);
    } else if (argument == "-h" || argument == "--help") {
      arguments.help = true;
    } else if (argument == "--version") {
      arguments.version = true;
    } else if (argument == "--verbose") {
      arguments.verbose = true;
    } else if (argument.starts_with(kRootOption)) {
      arguments.root = argument.substr(kRootOptionLength);
    } else if (argument == "--root") {
      // A --root with nothing after it sets the error and ends the scan. Otherwise the next word
      // is the folder whatever it is, so "--root --verbose" sets the root to "--verbose".
      if (index + 1 == argc) {
        arguments.error = "--root needs a folder";
        break;
      }
      arguments.root = argumentAt(argv, ++index);
    } else {
      arguments.error = "unknown option " + argument;
      break;
    }
  }
  return arguments;
}
