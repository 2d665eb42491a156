// Names the developer log of a test program (or a probe it starts) after the program: the
// libraries it links carry the log, and each program that links them names its own.
const char* g_CoreMachDebug_LogPrefix = DEVELOPER_LOG_NAME;
const char* g_CoreMachDebug_LogFileName = DEVELOPER_LOG_NAME ".log";
