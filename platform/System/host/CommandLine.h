#pragma once
// The command-line conventions the platform's programs share: "--help" and "-h" print the
// usage on standard output, "--version" the version, an option's value follows it or an "=",
// and a mistake names the option and what it takes and ends the program with status 2.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace HostCommandLine {

// The status of a command that was called wrongly.
constexpr int kUsageError = 2;

class Options {
 public:
  // `usage` is the whole usage text, printed as it is.
  Options(std::string program, std::string usage);

  // An option without a value.
  void flag(const std::string& name, bool& value);
  // An option whose value is any text; `takes` says what it is ("a camera's UID").
  void text(const std::string& name, std::string& value, const std::string& takes);
  // An option whose value a caller checks: `check` answers whether it is one it takes.
  void text(const std::string& name, std::string& value, const std::string& takes,
            std::function<bool(const std::string&)> check);
  // A number within [lowest, highest]; `unit` names what it counts ("seconds").
  void number(const std::string& name, double& value, double lowest, double highest, const std::string& unit);
  // A whole number within [lowest, highest].
  void integer(const std::string& name, long& value, long lowest, long highest);
  // An option that may be given more than once: each value is added to `values`, in order.
  void repeated(const std::string& name, std::vector<std::string>& values, const std::string& takes);
  // One of the words given.
  void choice(const std::string& name, std::string& value, const std::vector<std::string>& allowed);

  // Reads argv[first...]. Answers the status to end the program with when it must not go on
  // (help or version asked for: 0, a mistake: kUsageError, told on standard error); nothing
  // when every argument was an option it takes.
  std::optional<int> parse(int argc, const char* const* argv, int first);

  // Tells a mistake in the call on standard error, with the way to the usage; answers kUsageError.
  int mistake(const std::string& message) const;

 private:
  struct Option {
    std::string name;
    std::string takes;  // empty for a flag
    std::function<bool(const std::string&)> read;
    bool* flag = nullptr;
  };

  const Option* find(const std::string& name) const;
  std::string known() const;

  std::string mProgram;
  std::string mUsage;
  std::vector<Option> mOptions;
};

}  // namespace HostCommandLine
