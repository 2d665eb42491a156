#pragma once
// The arguments of the audio programs, read the way Linux commands read theirs: "--name value"
// and "--name=value", "-h" for "--help", operands in between; an option the program does not
// know, a missing value or a value given to a flag is an error that names the option.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace AudioCommandLine {

struct Option {
  std::string name;  // with its dashes, "--plugins"
  std::string value;
};

struct Arguments {
  std::vector<Option> options;
  std::vector<std::string> operands;
  std::string error;  // empty when every argument was understood
};

// Reads argv from `first` on; `valued` options take a value, `flags` take none.
inline Arguments Parse(int argc, char** argv, int first, const std::set<std::string>& valued,
                       const std::set<std::string>& flags) {
  Arguments parsed;
  for (int i = first; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "-h") argument = "--help";
    if (argument.size() < 2 || argument[0] != '-') {
      parsed.operands.push_back(argument);
      continue;
    }
    std::string name = argument, value;
    const size_t equals = argument.find('=');
    const bool inlineValue = argument.rfind("--", 0) == 0 && equals != std::string::npos;
    if (inlineValue) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    if (flags.count(name)) {
      if (inlineValue) {
        parsed.error = name + " takes no value";
        return parsed;
      }
    } else if (valued.count(name)) {
      if (!inlineValue) {
        if (i + 1 >= argc) {
          parsed.error = name + " needs a value";
          return parsed;
        }
        value = argv[++i];
      }
    } else {
      parsed.error = "unknown option " + name;
      return parsed;
    }
    parsed.options.push_back({name, value});
  }
  return parsed;
}

// A number within [low, high] (whole when asked); false for text that is not one.
inline bool Number(const std::string& text, double low, double high, double& value, bool whole = false) {
  char* end = nullptr;
  errno = 0;
  const double read = std::strtod(text.c_str(), &end);
  if (text.empty() || !end || *end != '\0' || errno != 0 || !std::isfinite(read)) return false;
  if (read < low || read > high || (whole && read != std::floor(read))) return false;
  value = read;
  return true;
}

// "a whole number from 0 to 16", "a number from 0.1 to 3600": the range a bad value is told.
inline std::string Range(double low, double high, bool whole) {
  auto show = [](double number) {
    std::string text = std::to_string(number);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  };
  return std::string(whole ? "a whole number" : "a number") + " from " + show(low) + " to " + show(high);
}

}  // namespace AudioCommandLine
