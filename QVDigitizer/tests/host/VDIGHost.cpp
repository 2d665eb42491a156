// A host of the digitizer for tests (not shipped).
//   VDIGHost component
//     registers Moxicam.VDIG.component from the first QuickTime components folder that holds
//     one, searched as hosts search them (the user's, the system's, the local one), finds it as
//     a video digitizer and tries to open it; prints
//     "register <err>", "found <0|1>", "open <err> instance <0|1>" (and, for -50, a line that says
//     it is the answer of a working component); when it found no component
//     or could not load its code, says why in one line on standard error (after the loader's
//     message, if any) and exits 1.
//   VDIGHost frames --device raw|2vuy --out DIR --want KIND:COUNT[,KIND:COUNT...] [--port P]
//                   [--sandboxed] [--timeout SECONDS]
//     drives a device of that kind, asking for a frame every few milliseconds and giving each
//     back, until it has seen, in turn, COUNT frames of each KIND (shared or message), or
//     until the timeout (60 seconds) passed, which it tells and ends with status 1; prints
//     "source udp" or "source window" first, the channel the device listens on (sandboxed: as
//     a sandboxed host without network client sockets, through the message window); saves
//     each frame it reports as DIR/frame-<n>.png (ARGB) or .2vuy, and prints
//     "frame <n> kind <shared|message> size <bytes> format <fourcc hex> time <ns>
//      first <A,R,G,B or 4 bytes hex> uniform <0|1> file <path>"
//     for each shared frame of a new time and each first message frame of a run.
#include <CommandLine.h>
#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/Foundation.h>
#include <QuickTime/QuickTime.h>
#include <objc/RefPtr.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IOSurfaceSharing_udp_device.h"
#include "UCodeEntitlements.h"

const char* g_CoreMachDebug_LogPrefix = "VDIGHost";
const char* g_CoreMachDebug_LogFileName = "VDIGHost.log";

namespace {

const char* const kUsage =
    "usage: VDIGHost component\n"
    "       VDIGHost frames --device raw|2vuy --out FOLDER --want KIND:COUNT[,KIND:COUNT...]\n"
    "                       [--port PORT] [--sandboxed] [--timeout SECONDS]\n"
    "       VDIGHost --help | --version\n"
    "\n"
    "Hosts the video digitizer component and its devices.\n"
    "  component  registers Moxicam.VDIG.component from the user's, the system's or the\n"
    "             local QuickTime components folder, the first that holds one, and opens it\n"
    "  frames     asks a device for frames until it has seen, in turn, COUNT frames of each\n"
    "             KIND (shared or message), saving each as FOLDER/frame-N.png or .2vuy\n"
    "  --port     the UDP port the device listens on (default 30100)\n"
    "  --sandboxed  as a sandboxed host, through the sharing server's message window\n"
    "  --timeout  how long to wait for the frames wanted (default 60 seconds)\n";

const char* const kWantTakes =
    "KIND:COUNT[,KIND:COUNT...] with KIND shared or message and COUNT from 1 to 1000";

using Steps = std::vector<std::pair<std::string, int>>;

// "shared:12,message:1" as its steps; nothing when it is not such a list.
std::optional<Steps> parseWant(const std::string& want) {
  Steps steps;
  for (size_t at = 0; at <= want.size();) {
    const size_t end = std::min(want.find(',', at), want.size());
    const std::string step = want.substr(at, end - at);
    const size_t colon = step.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string kind = step.substr(0, colon);
    const std::string count = step.substr(colon + 1);
    char* last = nullptr;
    const long number = std::strtol(count.c_str(), &last, 10);
    if ((kind != "shared" && kind != "message") || count.empty() || *last != '\0' || number < 1 ||
        number > 1000)
      return std::nullopt;
    steps.emplace_back(kind, int(number));
    at = end + 1;
  }
  return steps;
}

// The host could not do its job: one line that says why, and a failed status.
int cannotHost(const std::string& why) {
  fprintf(stderr, "VDIGHost: %s\n", why.c_str());
  return 1;
}

// The QuickTime components folders in the order hosts search them: the user's, the system's
// and the local one, in the Library folders Foundation names.
std::vector<std::string> componentFolders() {
  objc::AutoreleasePool pool;
  std::vector<std::string> folders;
  for (NSSearchPathDomainMask domain : {NSUserDomainMask, NSSystemDomainMask, NSLocalDomainMask}) {
    NSArray* libraries =
        NSFileManager::defaultManager()->URLsForDirectory_inDomains(NSLibraryDirectory, domain);
    NSObject* library = libraries ? libraries->firstObject() : nullptr;
    folders.push_back(std::string(library ? static_cast<NSURL*>(library)->path()->UTF8String() : "") +
                      "/QuickTime");
  }
  return folders;
}

int runComponent() {
  const std::vector<std::string> folders = componentFolders();
  std::string link;
  FSRef ref;
  OSErr found = fnfErr;
  for (const std::string& folder : folders) {
    link = folder + "/Moxicam.VDIG.component";
    found = FSPathMakeRef(reinterpret_cast<const UInt8*>(link.c_str()), &ref, nullptr);
    if (found == noErr) break;
  }
  const OSErr registered = found == noErr ? RegisterComponentFileRef(&ref, 0) : found;
  printf("register %d\n", int(registered));
  ComponentDescription looking{FOUR_CHAR_CODE("vdig"), 0, 0, 0, 0};
  Component component = FindNextComponent(nullptr, &looking);
  printf("found %d\n", component ? 1 : 0);
  ComponentInstance instance = nullptr;
  const OSErr opened = component ? OpenAComponent(component, &instance) : OSErr(invalidComponentID);
  printf("open %d instance %d\n", int(opened), instance ? 1 : 0);
  // The digitizer's answer to the generic open reads like a failure: it is the one expected.
  if (opened == paramErr)
    printf(
        "open -50 (paramErr) is the component's answer when it loaded and works: it opens no device "
        "through the generic open; \"VDIGHost frames\" drives its devices\n");
  if (instance) CloseComponent(instance);
  // The component may refuse to open (its answer is printed); a component that is missing or
  // whose code cannot be loaded leaves the host without an answer.
  if (found != noErr)
    return cannotHost("no video digitizer component found: searched " + folders[0] + ", " + folders[1] +
                      " and " + folders[2] +
                      ", which hold no Moxicam.VDIG.component (link build/Products/Moxicam.VDIG.component "
                      "into one of them)");
  if (registered != noErr)
    return cannotHost(link + " is no component bundle whose Info.plist describes a component (error " +
                      std::to_string(registered) + ")");
  if (!component) return cannotHost(link + " is a component, but no video digitizer");
  if (opened == componentDllLoadErr)
    return cannotHost("the code of " + link + " could not be loaded (the loader's message is above)");
  if (opened == componentDllEntryNotFoundErr)
    return cannotHost("the code of " + link + " lacks the entry point its Info.plist names");
  return 0;
}

std::string saveFrame(const std::string& folder, int number, const char* data, long size, OSType format) {
  char path[1024];
  if (format == FOUR_CHAR_CODE("2vuy")) {
    snprintf(path, sizeof path, "%s/frame-%d.2vuy", folder.c_str(), number);
    FILE* file = fopen(path, "wb");
    if (!file) return "-";
    const bool written = fwrite(data, 1, size_t(size), file) == size_t(size);
    fclose(file);
    return written ? path : "-";
  }
  snprintf(path, sizeof path, "%s/frame-%d.png", folder.c_str(), number);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = T_config_VDIG_device::kFrameWidthPixels;
  image.height = T_config_VDIG_device::kFrameHeightPixels;
  image.format = PNG_FORMAT_ARGB;
  return png_image_write_to_file(&image, path, 0, data, T_config_VDIG_device::kFrameRowBytes, nullptr) ? path
                                                                                                       : "-";
}

// Signs the host as a sandboxed one without the network client right.
void enterSandbox() {
  const char* sandbox = "<plist><dict><key>com.apple.security.app-sandbox</key><true/></dict></plist>";
  RefPtr<const __CFData> text =
      adopt(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(sandbox), CFIndex(strlen(sandbox))));
  RefPtr<const NSObject> entitlements = adopt(static_cast<const NSObject*>(
      CFPropertyListCreateWithData(nullptr, text.get(), kCFPropertyListImmutable, nullptr, nullptr)));
  UCodeEntitlements::sEntitlements.SetCodeSignedEntitlementsCopy(
      static_cast<CFDictionaryRef>(static_cast<const void*>(entitlements.get())));
}

int runFrames(const std::string& kind, const std::string& folder, const Steps& steps, long port,
              double timeout) {
  IOSurfaceSharing_udp_device* device = nullptr;
  if (kind == "2vuy")
    device = new IOSurfaceSharing_udp_2vuy_device();
  else
    device = new IOSurfaceSharing_udp_device();
  const bool window =
      device->GetFrameSource().GetSourceMode() == IOSurfaceSharingUDPImage8888::kSourceMode_NSWindow;
  printf("source %s\n", window ? "window" : "udp");
  if (port > 0) device->SetServerPortNumber(uint16_t(port));
  device->Connect();

  int number = 0;
  size_t step = 0;
  int seen = 0;
  std::string lastKind;
  uint64_t lastTime = 0;
  bool saved = true;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(timeout * 1000));
  while (step < steps.size() && std::chrono::steady_clock::now() < deadline) {
    bool hasFrame = false;
    char* data = nullptr;
    long size = 0;
    device->GetFrame(&hasFrame, &data, &size);
    if (hasFrame && data) {
      const bool message = data == device->GetCurrentFrame();
      const std::string frameKind = message ? "message" : "shared";
      const OSType format =
          message ? device->GetCurrentFramePixelFormat() : T_config_VDIG_device::kPixelFormat;
      const bool fresh =
          message ? lastKind != frameKind : (lastKind != frameKind || device->GetFrameTime() != lastTime);
      if (fresh) {
        bool uniform = true;
        for (long i = 4; i + 4 <= size && uniform; i += 4) uniform = memcmp(data, data + i, 4) == 0;
        const std::string file = saveFrame(folder, number, data, size, format);
        if (file == "-") {
          fprintf(stderr, "VDIGHost: frame %d could not be saved in %s\n", number, folder.c_str());
          saved = false;
        }
        printf("frame %d kind %s size %ld format %08x time %llu first %02x%02x%02x%02x uniform %d file %s\n",
               number, frameKind.c_str(), size, unsigned(format),
               (unsigned long long)(message ? 0 : device->GetFrameTime()), uint8_t(data[0]), uint8_t(data[1]),
               uint8_t(data[2]), uint8_t(data[3]), uniform ? 1 : 0, file.c_str());
        ++number;
        if (frameKind == steps[step].first && ++seen >= steps[step].second) {
          ++step;
          seen = 0;
        }
      }
      lastKind = frameKind;
      lastTime = device->GetFrameTime();
      if (!message) device->UnlockFrameBufferDataPtr(data);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  device->Disconnect();
  delete device;
  if (step < steps.size()) {
    fprintf(stderr, "VDIGHost: %d of the %d %s frames wanted came within %g seconds%s\n", seen,
            steps[step].second, steps[step].first.c_str(), timeout,
            steps[step].first == "shared" ? " (is a sharing server sending on the device's port?)" : "");
    return 1;
  }
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  HostCommandLine::Options reader("VDIGHost", kUsage);
  const std::string command = argc >= 2 ? argv[1] : "";
  if (command.empty() || command[0] == '-') {
    if (std::optional<int> status = reader.parse(argc, argv, 1)) return *status;
    return reader.mistake("no command: it takes component or frames");
  }
  if (command == "component") {
    if (std::optional<int> status = reader.parse(argc, argv, 2)) return *status;
    return runComponent();
  }
  std::string kind = "raw", folder, want = "shared:1";
  long port = 0;
  bool sandboxed = false;
  double timeout = 60;
  reader.choice("--device", kind, {"raw", "2vuy"});
  reader.text("--out", folder, "a folder that exists",
              [](const std::string& path) { return std::filesystem::is_directory(path); });
  reader.text("--want", want, kWantTakes,
              [](const std::string& text) { return parseWant(text).has_value(); });
  reader.integer("--port", port, 1, 65535);
  reader.flag("--sandboxed", sandboxed);
  reader.number("--timeout", timeout, 0, 3600, "seconds");
  if (command != "frames") {
    if (std::optional<int> status = reader.parse(argc, argv, 2)) return *status;
    return reader.mistake("unknown command \"" + command + "\": it takes component or frames");
  }
  if (std::optional<int> status = reader.parse(argc, argv, 2)) return *status;
  if (folder.empty()) return reader.mistake("frames needs --out FOLDER");
  if (sandboxed) enterSandbox();
  return runFrames(kind, folder, *parseWant(want), port, timeout);
}
