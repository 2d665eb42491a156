// URLs from outside (feeds, preferences, other processes): made from bytes, alone and against a
// base, and taken apart as callers take them apart.
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <objc/RefPtr.h>

#include <cstddef>
#include <cstdint>

namespace {

// Skips a null result, which each copy or create call below returns when the URL lacks that part
// or the call fails.
void release(CFTypeRef object) {
  if (object) CFRelease(object);
}

void takeApart(CFURLRef url) {
  // Each Copy result is owned here and released at once; only the calls matter, not the parts they
  // return.
  for (CFStringRef part :
       {CFURLCopyScheme(url), CFURLCopyHostName(url), CFURLCopyPath(url), CFURLCopyLastPathComponent(url),
        CFURLCopyPathExtension(url), CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)})
    release(part);
  CFURLHasDirectoryPath(url);
  UInt8 path[1024];
  // The buffer's size is passed as the limit, so a longer path is not written past 1024 bytes.
  CFURLGetFileSystemRepresentation(url, true, path, sizeof path);
  // Derived URLs: absolute form, parent, a child "part", no extension and an added "ext"; each is
  // released unused.
  for (CFURLRef made : {CFURLCopyAbsoluteURL(url), CFURLCreateCopyDeletingLastPathComponent(nullptr, url),
                        CFURLCreateCopyAppendingPathComponent(nullptr, url, CFSTR("part"), false),
                        CFURLCreateCopyDeletingPathExtension(nullptr, url),
                        CFURLCreateCopyAppendingPathExtension(nullptr, url, CFSTR("ext"))})
    release(made);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Input that is not valid UTF-8 gives no string and is skipped.
  RefPtr<const __CFString> text =
      adopt(CFStringCreateWithBytes(nullptr, data, CFIndex(size), kCFStringEncodingUTF8, false));
  if (!text) return 0;
  RefPtr<const __CFURL> base =
      adopt(CFURLCreateWithString(nullptr, CFSTR("http://example.com/a/b/c?q#f"), nullptr));
  for (CFURLRef against : {static_cast<CFURLRef>(nullptr), base.get()}) {
    RefPtr<const __CFURL> url = adopt(CFURLCreateWithString(nullptr, text.get(), against));
    if (url) takeApart(url.get());
  }
  // The raw bytes are also read as a file system path; a trailing '/' makes it a directory URL, so
  // "a/b/" is one and "a/b" is not.
  RefPtr<const __CFURL> file = adopt(CFURLCreateFromFileSystemRepresentation(
      nullptr, data, CFIndex(size), size > 0 && data[size - 1] == '/'));
  if (file) takeApart(file.get());
  release(CFURLCreateStringByReplacingPercentEscapes(nullptr, text.get(), CFSTR("")));
  // The characters ";/?" are escaped on top of those escaped by default.
  release(CFURLCreateStringByAddingPercentEscapes(nullptr, text.get(), nullptr, CFSTR(";/?"),
                                                  kCFStringEncodingUTF8));
  return 0;
}
