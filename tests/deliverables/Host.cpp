// A host program that loads the test plug-in through CFBundle; both log and report, each
// through its own copy of the libraries.
//   DeliverablesTestHost <plug-in bundle path>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>

#include <cstdio>
#include <cstring>

#include "CoreMachDebug.h"
#include "QueueLabelProbe.h"
#include "URequirements.h"

// The logger reads this prefix and file name; the plug-in defines its own pair, so each side logs
// under its own identity.
const char* g_CoreMachDebug_LogPrefix = "DeliverablesHost";
const char* g_CoreMachDebug_LogFileName = "DeliverablesHost.log";

typedef CFStringRef (*RunFunction)(CFStringRef fromHost);
typedef const char* (*QueueLabelFunction)();

int main(int argc, char** argv) {
  // Exit codes tell the failures apart: 2 means no path argument, 3 means the bundle was not made
  // or not loaded, and 4 means an entry point is missing.
  if (argc < 2) return 2;
  QueueLabelProbe::install();
  ZidaZoraDurodAriSetUseLogger(kCoreLogOutput_ConsoleAndFile);

  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(argv[1]),
                                                         CFIndex(strlen(argv[1])), true);
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  // The URL came from a Create call, and the bundle has already been made from it, so it is
  // released here.
  CFRelease(url);
  if (!bundle || !CFBundleLoadExecutable(bundle)) return 3;
  auto run = reinterpret_cast<RunFunction>(
      CFBundleGetFunctionPointerForName(bundle, CFSTR("DeliverablesTestPlugIn_Run")));
  auto queueLabel = reinterpret_cast<QueueLabelFunction>(
      CFBundleGetFunctionPointerForName(bundle, CFSTR("DeliverablesTestPlugIn_QueueLabel")));
  if (!run || !queueLabel) return 4;

  CFStringRef fromHost = CFStringCreateWithCString(nullptr, "made in the host", kCFStringEncodingUTF8);
  // The returned string was made in the plug-in at +1 and is released at the end.
  CFStringRef fromPlugIn = run(fromHost);
  char text[256] = {};
  CFStringGetCString(fromPlugIn, text, sizeof text, kCFStringEncodingUTF8);
  ZidaZoraDurodAri("host line %s\n", text);
  __CFLogPrintf(CFSTR("host got %@"), fromPlugIn);

  const char* hostLabel = QueueLabelProbe::waitForLabel();
  const char* plugInLabel = queueLabel();
  const bool bothNamed = hostLabel && plugInLabel && strcmp(hostLabel, "sCFTypeRefOutputQueue") == 0 &&
                         strcmp(plugInLabel, "sCFTypeRefOutputQueue") == 0;
  // distinct compares the label pointers rather than their text, so it is 1 only when the two
  // sides hand back separate storage.
  printf("queues: named=%d distinct=%d\n", int(bothNamed), int(hostLabel != plugInLabel));
  fflush(stdout);
  CFRelease(fromPlugIn);
  CFRelease(fromHost);
  return 0;
}
