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
// log as its standard error, so it never opens a file in the user's home. The log is reached
// from "/" without following a link, through folders only root and the helper's user may
// change (a helper started as root with another user's home writes no log there), and only a
// plain file of the helper's user is written, opened without waiting for a FIFO's reader.
void sendTracingToLog();

// "MoxicamInstallHelper: <text>" on standard output or on the standard error the helper
// started with, with its control characters escaped so that it stays one line.
void say(const std::string& text);
void complain(const std::string& text);
// Text as it is (whole lines), on standard output or the standard error the helper started with.
void sayVerbatim(const std::string& text);
void complainVerbatim(const std::string& text);

}  // namespace HelperConsole
