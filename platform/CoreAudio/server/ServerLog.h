#pragma once
// Where the audio server's log goes: its own lines and everything its drivers send to syslog,
// the drivers' developer tracing among them. A daemon's log is not its terminal: the lines go
// to the system log where one listens on /dev/log, else to ~/Library/Logs/moxicam-audiod.log,
// and to standard error too only when asked. The server program takes syslog's place for the
// whole process to do so (ServerLogSyslog.cpp), so that it reaches the drivers' calls as well.
#include <cstdarg>
#include <string>

namespace ServerLog {

// Chooses where the log goes from now on; answers the line that tells the user where.
std::string start(bool copyToStandardError);

// One line of the log, as syslog takes it.
void write(int priority, const char* format, va_list arguments);

}  // namespace ServerLog
