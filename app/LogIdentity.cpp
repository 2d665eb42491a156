// The application's own debug log: its lines carry the product's name and go to Moxicam.log in
// the user's Logs folder.
const char* g_CoreMachDebug_LogPrefix = "Moxicam";
const char* g_CoreMachDebug_LogFileName = "Moxicam.log";
