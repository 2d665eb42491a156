/*
 * Decides from argv whether the application starts or answers and exits. Help and version print to
 * standard output and end with status 0. Any other argument is a mistake, reported on standard
 * error with status 2.
 */
#include "ApplicationCommandLine.h"

#include <cstdio>
#include <string>

#include "AppController.h"

namespace ApplicationCommandLine {

namespace {

const char* const kUsage =
    "usage: Moxicam\n"
    "       Moxicam --help | --version\n"
    "\n"
    "Keys eight channels of cameras and publishes the output channel to other programs (the\n"
    "camera plug-in, the digitizer component, UDP 127.0.0.1:30100), in a window on $DISPLAY, or\n"
    "without one when there is no display. SIGTERM, SIGINT and the Quit menu item save the\n"
    "settings and end it with status 0. tools/run starts it with its audio server and plug-ins.\n"
    "  -h, --help   this text\n"
    "  --version    the application's version, and the version of the project that built it\n";

}  // namespace

std::optional<int> answer(int argc, const char* const* argv) {
  // The whole list is scanned before anything is rejected, so "Moxicam foo --help" still prints
  // the usage and ends with 0.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("Moxicam %s (built by the Moxicam project %s)\n", AppController::kApplicationVersion,
                  MOXICAM_VERSION);
      return 0;
    }
  }
  if (argc < 2) return std::nullopt;
  const std::string first = argv[1];
  std::fprintf(stderr,
               "Moxicam: %s \"%s\" (it takes --help or --version)\nRun \"Moxicam --help\" for the usage.\n",
               first.rfind("-", 0) == 0 ? "unknown option" : "unexpected argument", first.c_str());
  return 2;
}

}  // namespace ApplicationCommandLine
