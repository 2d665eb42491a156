// The helper's command line: the unprivileged start's options and words, and the one exact
// form that is taken for the privileged copy.
#include "HelperArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The words are taken by value so that the char pointers gathered from them stay valid until the
// parser returns; argc is the number of pointers gathered.
HelperArguments parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  // std::string::data() yields a writable char* here, which matches the parser's char** parameter.
  for (std::string& word : words) argv.push_back(word.data());
  return parseHelperArguments(int(argv.size()), argv.data());
}

TEST(HelperArguments, OnlyTheExactFormOfThePrivilegedCopyIsTakenForIt) {
  const std::string t = "/A/Moxicam.app/Contents/Helpers/MoxicamInstallHelper";
  struct Case {
    std::vector<std::string> words;
    bool privileged;
    size_t positional;
    std::string root;   // "-" for none
    std::string error;  // empty for none
  };
  // The first word stands for argv[0] and the second for the tool, so positional counts both. Only
  // program, tool, --self-repair, command, location and payload, optionally followed by
  // --root=<folder>, is taken as privileged. Any other placement of --self-repair stops the parse
  // there with an error, and positional then holds only the words before it: for example 3 when it
  // follows install. A trailing --root with no folder still leaves the five words counted.
  const Case cases[] = {
      {{t, t, "--self-repair", "install", "Library.QuickTime", "/A/P.plugin"}, true, 6, "-", ""},
      {{t, t, "--self-repair", "delete", "Library.QuickTime", "/A/P.plugin", "--root=/srv/r"},
       true,
       6,
       "/srv/r",
       ""},
      {{t, t, "install", "Library.QuickTime", "/A/P.plugin"}, false, 5, "-", ""},
      {{t, "--root", "/srv/r", t, "install", "Library.QuickTime", "/A/P.plugin"}, false, 5, "/srv/r", ""},
      // Six words, but not the privileged copy's.
      {{t, t, "install", "Library.QuickTime", "/A/P.plugin", "extra"}, false, 6, "-", ""},
      {{t, t, "--self-repair", "install", "Library.QuickTime", "/A/P.plugin", "--verbose"},
       false,
       2,
       "-",
       "unknown option --self-repair"},
      {{t, t, "--self-repair", "install", "Library.QuickTime", "/A/P.plugin", "--root=/srv/r", "x"},
       false,
       2,
       "-",
       "unknown option --self-repair"},
      {{t, "--verbose", t, "--self-repair", "install", "Library.QuickTime", "/A/P.plugin"},
       false,
       2,
       "-",
       "unknown option --self-repair"},
      {{t, t, "install", "--self-repair", "Library.QuickTime", "/A/P.plugin"},
       false,
       3,
       "-",
       "unknown option --self-repair"},
      {{t, t, "install", "Library.QuickTime", "/A/P.plugin", "--root"},
       false,
       5,
       "-",
       "--root needs a folder"},
  };
  // Each case is traced with its words joined by spaces, so a failing expectation names the
  // command line.
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.words) shown += word + " ";
    SCOPED_TRACE(shown);
    const HelperArguments arguments = parse(c.words);
    EXPECT_EQ(arguments.privileged, c.privileged);
    EXPECT_EQ(arguments.positional.size(), c.positional);
    // An absent root compares as "-", which no case uses as a real folder.
    EXPECT_EQ(arguments.root.value_or("-"), c.root);
    EXPECT_EQ(arguments.error, c.error);
  }
}

}  // namespace
