// The audio server program's syslog. The program exports these names, and a program's names
// come before its libraries' when the loader binds a call: every syslog call of the process,
// those of the drivers it loads among them, goes to the server's log. <syslog.h> stays out, as
// a fortified build of it defines some of these names inline.
#include <cstdarg>

#include "ServerLog.h"

#define SERVER_SYSLOG extern "C" __attribute__((visibility("default")))

SERVER_SYSLOG void vsyslog(int priority, const char* format, va_list arguments) {
  ServerLog::write(priority, format, arguments);
}

SERVER_SYSLOG void syslog(int priority, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ServerLog::write(priority, format, arguments);
  va_end(arguments);
}

// What callers built with fortified headers call instead.
SERVER_SYSLOG void __vsyslog_chk(int priority, int, const char* format, va_list arguments) {
  ServerLog::write(priority, format, arguments);
}

SERVER_SYSLOG void __syslog_chk(int priority, int, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ServerLog::write(priority, format, arguments);
  va_end(arguments);
}
