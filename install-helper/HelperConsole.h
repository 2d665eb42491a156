#pragma once
// What a user sees of the helper: one line on how a request went, on standard output when it
// was done and on standard error when not. The helper's own log lines (NSLog, the requirement
// reports) are developer tracing: they go to the log file, $HOME/Library/Logs/
// MoxicamInstallHelper.log, unless --verbose leaves them on standard error.
#include <string>

namespace HelperConsole {

// The log file the tracing goes to.
std::string logPath();

// Points standard error, where NSLog writes, at the log file (or nowhere, when it cannot be
// opened), after keeping the terminal for the lines below. The privileged copy inherits the
// log as its standard error, so root never opens a file in the user's home.
void sendTracingToLog();

// "MoxicamInstallHelper: <text>" on standard output or on the standard error the helper
// started with.
void say(const std::string& text);
void complain(const std::string& text);
// Text as it is (whole lines), on standard output or the standard error the helper started with.
void sayVerbatim(const std::string& text);
void complainVerbatim(const std::string& text);

}  // namespace HelperConsole
