/*
 * Registers named options that write straight into the caller's variables, then reads an argument
 * list against them. Each option except a flag gets a read function that checks the value and
 * stores it only when it passes, so a refused value leaves the variable as it was. A flag instead
 * carries a pointer that is set to true. parse walks the arguments in order, looks each one up by
 * name, and stops at the first mistake, help or version. The variables are held by reference and
 * must outlive every parse.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace HostCommandLine {

namespace {

// %g keeps bounds short in usage text, e.g. 60 rather than 60.000000; 32 bytes holds any %g form
// of a double.
std::string numberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

Options::Options(std::string program, std::string usage)
    : mProgram(std::move(program)), mUsage(std::move(usage)) {}

// A flag has no read function and an empty takes; parse tells it apart by its non-null flag
// pointer.
void Options::flag(const std::string& name, bool& value) { mOptions.push_back({name, "", nullptr, &value}); }

void Options::text(const std::string& name, std::string& value, const std::string& takes) {
  // Any text passes, including the empty value of "--name=".
  text(name, value, takes, [](const std::string&) { return true; });
}

void Options::text(const std::string& name, std::string& value, const std::string& takes,
                   std::function<bool(const std::string&)> check) {
  mOptions.push_back({name, takes, [&value, check = std::move(check)](const std::string& given) {
                        if (!check(given)) return false;
                        value = given;
                        return true;
                      }});
}

void Options::repeated(const std::string& name, std::vector<std::string>& values, const std::string& takes) {
  // Nothing is refused, and the vector is only appended to, so anything already in it stays ahead
  // of the new values.
  mOptions.push_back({name, takes, [&values](const std::string& given) {
                        values.push_back(given);
                        return true;
                      }});
}

void Options::number(const std::string& name, double& value, double lowest, double highest,
                     const std::string& unit) {
  // e.g. lowest 0, highest 60 and unit "seconds" give "a number of seconds from 0 to 60".
  const std::string takes =
      "a number of " + unit + " from " + numberText(lowest) + " to " + numberText(highest);
  mOptions.push_back({name, takes, [&value, lowest, highest](const std::string& given) {
                        char* end = nullptr;
                        // strtod sets errno only on a range error, so a stale value left by an
                        // earlier call would refuse a good number.
                        errno = 0;
                        const double read = std::strtod(given.c_str(), &end);
                        // An empty text leaves end at the terminator, so it is refused on its own;
                        // trailing text like "5s" stops end short of it; isfinite refuses "inf"
                        // and "nan", which strtod reads without setting errno.
                        if (given.empty() || *end != '\0' || errno != 0 || !std::isfinite(read) ||
                            read < lowest || read > highest) {
                          return false;
                        }
                        value = read;
                        return true;
                      }});
}

void Options::integer(const std::string& name, long& value, long lowest, long highest) {
  const std::string takes =
      "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
  mOptions.push_back({name, takes, [&value, lowest, highest](const std::string& given) {
                        char* end = nullptr;
                        errno = 0;
                        // Base 10, so "010" is ten and "0x10" stops at the x and is refused;
                        // overflow sets errno to ERANGE.
                        const long read = std::strtol(given.c_str(), &end, 10);
                        if (given.empty() || *end != '\0' || errno != 0 || read < lowest || read > highest)
                          return false;
                        value = read;
                        return true;
                      }});
}

void Options::choice(const std::string& name, std::string& value, const std::vector<std::string>& allowed) {
  std::string takes = "one of";
  // {"on", "off"} gives "one of on, off".
  for (size_t i = 0; i < allowed.size(); ++i) takes += (i ? ", " : " ") + allowed[i];
  text(name, value, takes, [allowed](const std::string& given) {
    for (const std::string& word : allowed)
      if (word == given) return true;
    return false;
  });
}

const Options::Option* Options::find(const std::string& name) const {
  // The first option registered under a name wins, so a second one with that name is never
  // reached.
  for (const Option& option : mOptions)
    if (option.name == name) return &option;
  return nullptr;
}

std::string Options::known() const {
  // With --a and --b registered, this gives "it takes --a, --b".
  if (mOptions.empty()) return "it takes no option here";
  std::string names = "it takes";
  for (size_t i = 0; i < mOptions.size(); ++i) names += (i ? ", " : " ") + mOptions[i].name;
  return names;
}

int Options::mistake(const std::string& message) const {
  std::fprintf(stderr, "%s: %s\nRun \"%s --help\" for the usage.\n", mProgram.c_str(), message.c_str(),
               mProgram.c_str());
  return kUsageError;
}

std::optional<int> Options::parse(int argc, const char* const* argv, int first) {
  // Help and version end the parse when they are reached, even if earlier options have already
  // been stored.
  for (int i = first; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(mUsage.c_str(), stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("%s %s\n", mProgram.c_str(), MOXICAM_VERSION);
      return 0;
    }
    // A lone "--", positional words and single-dash options other than -h are all refused here.
    if (argument.size() < 3 || argument.compare(0, 2, "--") != 0)
      return mistake("unexpected argument \"" + argument + "\" (" + known() + ")");
    // Only the first = splits: "--key=a=b" gives the name --key and the value "a=b".
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const Option* option = find(name);
    if (!option) return mistake("unknown option " + name + " (" + known() + ")");
    if (option->flag) {
      if (equals != std::string::npos) return mistake(name + " takes no value");
      *option->flag = true;
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      // Without =, the next argument is the value even if it starts with --, and the loop skips
      // past it.
      value = argv[++i];
    } else {
      return mistake(name + " needs a value: " + option->takes);
    }
    if (!option->read(value))
      return mistake(name + " \"" + value + "\" is not allowed: it takes " + option->takes);
  }
  return std::nullopt;
}

}  // namespace HostCommandLine
