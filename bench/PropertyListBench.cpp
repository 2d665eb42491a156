// Writing settings with a large value: the XML property-list writer's time for a dictionary
// holding one string of 1 MB and one of 10 MB (ASCII text with markup to escape, and text
// beyond ASCII), beside a memcpy of the document's bytes measured in the same run, and the
// whole save of the user's settings (the value set, then synchronize) in a temporary HOME.
//   PropertyListBench [--count N]
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSString.h>
#include <Foundation/NSUserDefaults.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFigures.h"

namespace {

using bench::Figures;
using bench::nowNanoseconds;

// Repeats the piece until the string holds at least megabytes << 20 UTF-16 units (1 MB gives
// 1,048,576 units), so it may overshoot by less than one piece. The markup characters make the
// writer escape; the caller releases the string.
CFStringRef makeValue(size_t megabytes, bool beyondAscii) {
  std::u16string text;
  text.reserve(megabytes << 20);
  const std::u16string piece =
      beyondAscii ? u"caf\u00e9 \u00e0 \u4e2d\u6587 <tag> & " : u"plain text <tag> & more ";
  while (text.size() < (megabytes << 20)) text += piece;
  return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                      CFIndex(text.size()));
}

// Medians and other figures in milliseconds; bytes is the length of the last XML document written.
struct Measure {
  Figures write;
  Figures copy;
  Figures save;
  size_t bytes;
};

// Makes count XML writes of a one-entry dictionary, timing each write and, separately, a memcpy of
// the bytes it produced; then makes count saves through the user's settings. Any failed write or
// save ends the program with status 1.
Measure measure(size_t megabytes, bool beyondAscii, int count) {
  CFStringRef value = makeValue(megabytes, beyondAscii);
  CFMutableDictionaryRef settings =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(settings, CFSTR("large"), value);
  std::vector<double> writes, copies;
  size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    int64_t start = nowNanoseconds();
    CFDataRef data = CFPropertyListCreateData(nullptr, settings, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    writes.push_back(double(nowNanoseconds() - start) / 1e6);
    if (!data) {
      std::fprintf(stderr, "PropertyListBench: the writer refused the settings\n");
      std::exit(1);
    }
    bytes = size_t(CFDataGetLength(data));
    // Allocated before the clock starts, so the copy figure holds no allocation.
    std::vector<char> target(bytes);
    start = nowNanoseconds();
    std::memcpy(target.data(), CFDataGetBytePtr(data), bytes);
    copies.push_back(double(nowNanoseconds() - start) / 1e6);
    CFRelease(data);
  }
  std::vector<double> saves;
  for (int i = 0; i < count; ++i) {
    // A pool per round lets objects autoreleased by the settings calls go away before the next
    // round.
    objc::AutoreleasePool pool;
    NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
    int64_t start = nowNanoseconds();
    defaults->setObject_forKey(bridge_cast<NSString*>(value), NSSTR("large"));
    if (!defaults->synchronize()) {
      std::fprintf(stderr, "PropertyListBench: the settings were not saved\n");
      std::exit(1);
    }
    saves.push_back(double(nowNanoseconds() - start) / 1e6);
    // Removing the key and synchronizing again, outside the timed span, makes every timed save
    // start without the large value.
    defaults->removeObjectForKey(NSSTR("large"));
    defaults->synchronize();
  }
  CFRelease(settings);
  CFRelease(value);
  return {Figures(writes), Figures(copies), Figures(saves), bytes};
}

}  // namespace

int main(int argc, char** argv) {
  char home[] = "/tmp/PropertyListBench.XXXXXX";
  if (!mkdtemp(home)) return 1;
  // HOME points at the temporary directory before any settings are touched, so the saves land
  // there and are deleted with it at the end.
  setenv("HOME", home, 1);
  int count = 5;
  // The bound i + 1 < argc guarantees a value after --count; a non-number gives 0, which is raised
  // to 1.
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--count")) count = std::max(1, std::atoi(argv[i + 1]));
  }
  for (bool beyondAscii : {false, true}) {
    Measure small = measure(1, beyondAscii, count);
    Measure large = measure(10, beyondAscii, count);
    std::printf("%s text, %d runs each\n", beyondAscii ? "Non-ASCII" : "ASCII", count);
    for (const auto& [name, m] : {std::pair{"1 MB", &small}, std::pair{"10 MB", &large}}) {
      std::printf("  %-6s write p50 %8.2f ms  (memcpy of its %zu bytes p50 %6.2f ms, ratio %6.1f)\n", name,
                  m->write.p50, m->bytes, m->copy.p50, m->copy.p50 > 0 ? m->write.p50 / m->copy.p50 : 0.0);
      std::printf("  %-6s settings saved (set and synchronize) p50 %8.2f ms\n", name, m->save.p50);
    }
    // A writer whose time grows linearly with size would show about 10 here.
    std::printf("  10 MB / 1 MB write time: %.1f\n",
                small.write.p50 > 0 ? large.write.p50 / small.write.p50 : 0.0);
  }
  std::filesystem::remove_all(home);
  return 0;
}
