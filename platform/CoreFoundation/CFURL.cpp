/*
 * Implements URL objects on __CFURL, which keeps the URL's text, the parts split from it and a
 * ready string of that text. A relative URL also keeps the absolute form of its base. Functions
 * that take a URL first pass it through checked<__CFURL> and stop on null. They then read the
 * stored parts, taking the scheme, host or path from the base where the URL has none of its own.
 * Path edits build a new path and make a new URL through withPath, which shares the original's
 * base. File-system paths become file URLs, and a relative one is taken against the current folder
 * at the time of the call.
 */
#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSURL.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backend/CFCollectionCallBacks.h"
#include "backend/CFStringObject.h"
#include "backend/CFURLParts.h"

using CFCollection::checked;
using CFCollection::createString;
using CFCollection::report;
using CFURLParts::Parts;

// Every field is const except mBase, which is set at most once, in the constructor. mParts is
// split from mText during construction, so mText must stay declared before mParts.
struct __CFURL : NSURL {
  // A relative URL keeps the absolute form of its base; an absolute one keeps no base.
  __CFURL(std::string text, const __CFURL* base)
      : mText(std::move(text)), mParts(Parts::split(mText)), mString(createString(mText)) {
    if (base && !mParts.scheme) mBase = base->copyAbsolute();
  }
  ~__CFURL() override {
    CFRelease(mString);
    // mBase holds the reference copyAbsolute gave, so it is released here.
    if (mBase) mBase->release();
  }

  static CFTypeID typeID() {
    static const CFTypeID id = _CFRuntimeRegisterClass("CFURL");
    return id;
  }
  static const char* typeName() { return "CFURL"; }

  std::string absoluteText() const { return mBase ? CFURLParts::resolve(mBase->mText, mText) : mText; }
  const __CFURL* copyAbsolute() const {
    // An absolute URL answers itself, retained. A relative one answers a new URL with the resolved
    // text and no base, so the caller always owns one reference.
    if (!mBase) return static_cast<const __CFURL*>(retain());
    return new __CFURL(absoluteText(), nullptr);
  }
  // The scheme and authority come from the base only when the URL has neither of its own.
  bool inheritsFromBase() const { return mBase && !mParts.scheme && !mParts.authority; }
  std::optional<std::string> scheme() const {
    return mParts.scheme || !mBase ? mParts.scheme : mBase->mParts.scheme;
  }
  bool isFileURL() const {
    std::optional<std::string> name = scheme();
    // A URL with no scheme of its own or from its base, such as a bare relative path, counts as a
    // file URL.
    return !name || strcasecmp(name->c_str(), "file") == 0;
  }

  unsigned long cfTypeID() const override { return typeID(); }
  bool isEqual(const NSObject* other) const override {
    if (!other || other->cfTypeID() != typeID()) return false;
    auto* url = static_cast<const __CFURL*>(other);
    if (url->mText != mText) return false;
    // Bases match by identity or by isEqual. hash reads only the text, which equal URLs always
    // share.
    return url->mBase == mBase || (url->mBase && mBase && mBase->isEqual(url->mBase));
  }
  unsigned long hash() const override { return std::hash<std::string>()(mText); }
  // The text, and the base's after " -- " as the platform's URL objects describe themselves.
  const __CFString* copyDescription() const override {
    return createString(mBase ? mText + " -- " + mBase->mText : mText);
  }

  const std::string mText;
  const Parts mParts;
  const CFStringRef mString;
  const __CFURL* mBase = nullptr;
};

namespace {

bool isString(CFTypeRef object) { return object && CFGetTypeID(object) == CFStringGetTypeID(); }

CFURLRef fileURL(const std::string& pathBytes, bool isDirectory) {
  std::string path = pathBytes;
  if (isDirectory && (path.empty() || path.back() != '/')) path += '/';
  if (!path.empty() && path[0] == '/') return new __CFURL("file://" + CFURLParts::escapePath(path), nullptr);
  // A relative path is relative to the current folder, as the process sees it now.
  std::vector<char> folder(4096);
  // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles from 4096 until
  // the folder fits. Any other failure is reported and gives no URL.
  while (!getcwd(folder.data(), folder.size())) {
    if (errno != ERANGE) {
      report("CFURLCreateWithFileSystemPath", "no current folder for \"%s\": %s", path.c_str(),
             std::strerror(errno));
      return nullptr;
    }
    folder.resize(folder.size() * 2);
  }
  std::string folderPath = folder.data();
  // The trailing '/' marks the folder as a directory for resolving the relative path against it.
  if (folderPath.back() != '/') folderPath += '/';
  auto* base = new __CFURL("file://" + CFURLParts::escapePath(folderPath), nullptr);
  auto* url = new __CFURL(CFURLParts::escapePath(path), base);
  // The new URL took its own reference to base through copyAbsolute, which retains a URL that has
  // no base, so this reference is dropped.
  base->release();
  return url;
}

// The last component of an escaped path without its trailing '/', with where it starts;
// nothing for the root and an empty path.
std::optional<std::pair<std::string, size_t>> lastComponent(const std::string& path) {
  std::string trimmed = path;
  // Examples: "/a/b/" gives ("b", 3), "b" gives ("b", 0), and both "/" and "" give nothing.
  if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (trimmed.empty() || trimmed == "/") return std::nullopt;
  size_t slash = trimmed.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return std::make_pair(trimmed.substr(start), start);
}

// The URL with another path in place of its own, relative to the same base.
CFURLRef withPath(const __CFURL* url, const std::string& path) {
  // Only the path changes. The scheme, authority and other parts are copied, and the base passes
  // through the constructor as before.
  Parts parts = url->mParts;
  parts.path = path;
  return new __CFURL(parts.join(), url->mBase);
}

CFStringRef createFromBytes(const std::string& bytes) {
  // Callers pass unescaped bytes, which need not be valid UTF-8, so the result may be null.
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                 static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8, false);
}

CFErrorRef createReachabilityError(CFURLRef url, CFIndex code, const std::string& path, int posixError) {
  // The dictionary retains what is set in it, so each value created below is released right after
  // it is added.
  CFMutableDictionaryRef userInfo =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(userInfo, kCFErrorURLKey, url);
  // The path and the underlying POSIX error are added only when given; a zero error code means
  // there is none.
  if (!path.empty()) {
    if (CFStringRef pathString = createFromBytes(path)) {
      CFDictionarySetValue(userInfo, kCFErrorFilePathKey, pathString);
      CFRelease(pathString);
    }
  }
  if (posixError) {
    CFErrorRef underlying = CFErrorCreate(nullptr, kCFErrorDomainPOSIX, posixError, nullptr);
    CFDictionarySetValue(userInfo, kCFErrorUnderlyingErrorKey, underlying);
    CFRelease(underlying);
  }
  CFErrorRef error = CFErrorCreate(nullptr, kCFErrorDomainCocoa, code, userInfo);
  CFRelease(userInfo);
  return error;
}

// The file path of a URL as bytes, or nothing (see CFURLGetFileSystemRepresentation).
std::optional<std::string> fileSystemPath(const __CFURL* url, bool resolveAgainstBase) {
  if (!url->isFileURL()) return std::nullopt;
  // Resolving against the base splits the absolute text again; otherwise only the URL's own path
  // is used.
  Parts parts = resolveAgainstBase ? Parts::split(url->absoluteText()) : url->mParts;
  std::optional<std::string> path = CFURLParts::unescape(parts.path);
  // A path whose escapes do not decode, or that holds a NUL byte once decoded, cannot be a
  // file-system path.
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
  // A trailing '/' is dropped except on the root: "/tmp/" gives "/tmp", while "/" stays "/".
  if (path->size() > 1 && path->back() == '/') path->pop_back();
  return path;
}

}  // namespace

CFTypeID CFURLGetTypeID(void) { return __CFURL::typeID(); }

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
  if (!isString(URLString)) {
    report("CFURLCreateWithString", "%p is not a string", static_cast<const void*>(URLString));
    return nullptr;
  }
  // A base that checked rejects makes the whole call fail, not just drop the base.
  const __CFURL* base = baseURL ? checked<__CFURL>(baseURL, "CFURLCreateWithString") : nullptr;
  if (baseURL && !base) return nullptr;
  std::string text = CFStringText::utf8(URLString);
  // Text that isValidURLString rejects gives null with no report from this function.
  if (!CFURLParts::isValidURLString(text)) return nullptr;
  return new __CFURL(text, base);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
  if (!isString(filePath) || pathStyle != kCFURLPOSIXPathStyle) {
    report("CFURLCreateWithFileSystemPath", "%p in style %ld is not a POSIX path",
           static_cast<const void*>(filePath), static_cast<long>(pathStyle));
    return nullptr;
  }
  std::string path = CFStringText::utf8(filePath);
  if (path.empty()) return nullptr;
  return fileURL(path, isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  if (!buffer || bufLen <= 0) return nullptr;
  std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
  // The buffer is cut at its first NUL, so bufLen may include a terminator. A buffer that starts
  // with NUL gives no URL.
  path = path.substr(0, path.find('\0'));
  if (path.empty()) return nullptr;
  return fileURL(path, isDirectory);
}

CFStringRef CFURLGetString(CFURLRef anURL) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLGetString");
  // The stored string comes back without a new reference and lives as long as the URL.
  return url ? url->mString : nullptr;
}

CFURLRef CFURLGetBaseURL(CFURLRef anURL) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLGetBaseURL");
  // This is the absolute copy the constructor made. It is the caller's base object only when that
  // base was itself absolute.
  return url ? url->mBase : nullptr;
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) {
  const __CFURL* url = checked<__CFURL>(relativeURL, "CFURLCopyAbsoluteURL");
  return url ? url->copyAbsolute() : nullptr;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLCopyFileSystemPath");
  if (!url) return nullptr;
  if (pathStyle != kCFURLPOSIXPathStyle) {
    report("CFURLCopyFileSystemPath", "only POSIX paths are kept, not style %ld",
           static_cast<long>(pathStyle));
    return nullptr;
  }
  // Only the URL's own path is read. Neither the scheme nor the base is consulted, unlike
  // CFURLGetFileSystemRepresentation.
  std::optional<std::string> path = CFURLParts::unescape(url->mParts.path);
  if (!path) return nullptr;
  if (path->size() > 1 && path->back() == '/') path->pop_back();
  return createFromBytes(*path);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef anURL, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLGetFileSystemRepresentation");
  if (!url || !buffer || maxBufLen <= 0) return false;
  std::optional<std::string> path = fileSystemPath(url, resolveAgainstBase);
  // The path and its terminating NUL must both fit: "/tmp" needs a maxBufLen of at least 5.
  if (!path || static_cast<CFIndex>(path->size()) >= maxBufLen) return false;
  std::memcpy(buffer, path->c_str(), path->size() + 1);
  return true;
}

CFStringRef CFURLCopyScheme(CFURLRef anURL) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLCopyScheme");
  if (!url) return nullptr;
  std::optional<std::string> scheme = url->scheme();
  return scheme ? createString(*scheme) : nullptr;
}

CFStringRef CFURLCopyHostName(CFURLRef anURL) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLCopyHostName");
  if (!url) return nullptr;
  // A URL with neither a scheme nor an authority takes its host from the base.
  std::optional<std::string> host = url->inheritsFromBase() ? url->mBase->mParts.host() : url->mParts.host();
  if (!host) return nullptr;
  std::optional<std::string> unescaped = CFURLParts::unescape(*host);
  return unescaped ? createFromBytes(*unescaped) : nullptr;
}

CFStringRef CFURLCopyPath(CFURLRef anURL) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLCopyPath");
  // The path stays percent-escaped, as stored, and keeps any trailing '/'.
  return url ? createString(url->mParts.path) : nullptr;
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLHasDirectoryPath");
  if (!url) return false;
  const std::string& path =
      url->mParts.path.empty() && url->inheritsFromBase() ? url->mBase->mParts.path : url->mParts.path;
  return !path.empty() && path.back() == '/';
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef anURL) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLCopyLastPathComponent");
  if (!url) return nullptr;
  auto component = lastComponent(url->mParts.path);
  // The root answers "/" and an empty path answers "".
  if (!component) return createString(url->mParts.path.empty() ? "" : "/");
  std::optional<std::string> unescaped = CFURLParts::unescape(component->first);
  return unescaped ? createFromBytes(*unescaped) : nullptr;
}

CFStringRef CFURLCopyPathExtension(CFURLRef anURL) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLCopyPathExtension");
  if (!url) return nullptr;
  auto component = lastComponent(url->mParts.path);
  if (!component) return nullptr;
  std::optional<std::string> name = CFURLParts::unescape(component->first);
  if (!name) return nullptr;
  // A leading dot marks a hidden name, not an extension.
  size_t dot = name->rfind('.');
  // Examples: "archive.tar.gz" gives "gz", while ".profile" and "name." both give null.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name->size()) return nullptr;
  return createFromBytes(name->substr(dot + 1));
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef anURL, CFStringRef pathComponent,
                                               Boolean isDirectory) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLCreateCopyAppendingPathComponent");
  if (!url) return nullptr;
  if (!isString(pathComponent)) {
    report("CFURLCreateCopyAppendingPathComponent", "%p is not a string",
           static_cast<const void*>(pathComponent));
    return nullptr;
  }
  std::string component = CFStringText::utf8(pathComponent);
  std::string path = url->mParts.path;
  if (path.empty() && url->mParts.authority) path = "/";
  if (path.empty()) {
    path = CFURLParts::escapePath(component);
  } else {
    if (path.back() != '/') path += '/';
    // Escaped as the rest of an absolute path: a ':' inside it cannot be taken for a scheme.
    path += CFURLParts::escapePath("/" + component).substr(1);
  }
  if (isDirectory && (path.empty() || path.back() != '/')) path += '/';
  return withPath(url, path);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef anURL) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLCreateCopyDeletingLastPathComponent");
  if (!url) return nullptr;
  const std::string& path = url->mParts.path;
  auto component = lastComponent(path);
  if (!component) {
    // The root is its own parent; the parent of an empty relative path is "../".
    bool root = !path.empty() || url->mParts.authority;
    return withPath(url, root ? "/" : "../");
  }
  // A ".." cannot be removed, so another level is added instead: "../" becomes "../../".
  if (component->first == "..") {
    std::string parent = path;
    if (parent.back() != '/') parent += '/';
    return withPath(url, parent + "../");
  }
  // Otherwise the path is kept up to the start of the last component. "/a/b" gives "/a/", and "b",
  // which starts at 0, gives "./".
  return withPath(url, component->second == 0 ? "./" : path.substr(0, component->second));
}

CFURLRef CFURLCreateCopyAppendingPathExtension(CFAllocatorRef, CFURLRef anURL, CFStringRef extension) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLCreateCopyAppendingPathExtension");
  if (!url) return nullptr;
  if (!isString(extension)) {
    report("CFURLCreateCopyAppendingPathExtension", "%p is not a string",
           static_cast<const void*>(extension));
    return nullptr;
  }
  std::string path = url->mParts.path;
  // The root or an empty path has no name to extend, so the same URL comes back with a new
  // reference.
  if (!lastComponent(path)) return static_cast<CFURLRef>(url->retain());
  bool directory = path.back() == '/';
  if (directory) path.pop_back();
  // The extension goes before any trailing '/': "/a/dir/" with "txt" gives "/a/dir.txt/". It is
  // escaped the same way as an appended component.
  path += "." + CFURLParts::escapePath("/" + CFStringText::utf8(extension)).substr(1);
  if (directory) path += '/';
  return withPath(url, path);
}

CFURLRef CFURLCreateCopyDeletingPathExtension(CFAllocatorRef, CFURLRef anURL) {
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLCreateCopyDeletingPathExtension");
  if (!url) return nullptr;
  auto component = lastComponent(url->mParts.path);
  if (!component) return static_cast<CFURLRef>(url->retain());
  size_t dot = component->first.rfind('.');
  // A name with no dot, or whose only dot begins a hidden name, comes back unchanged.
  if (dot == std::string::npos || dot == 0) return static_cast<CFURLRef>(url->retain());
  std::string path = url->mParts.path;
  bool directory = path.back() == '/';
  // component->second + dot is the dot's index in the whole path. For "/a/b.txt/", erasing from 4
  // leaves "/a/b", and the '/' makes it "/a/b/".
  path.erase(component->second + dot);
  if (directory) path += '/';
  return withPath(url, path);
}

Boolean CFURLResourceIsReachable(CFURLRef anURL, CFErrorRef* error) {
  if (error) *error = nullptr;
  const __CFURL* url = checked<__CFURL>(anURL, "CFURLResourceIsReachable");
  if (!url) return false;
  // Codes of the platform's file errors: no such file, no permission, unknown, unsupported scheme.
  enum : CFIndex { kNoSuchFile = 260, kNoPermission = 257, kUnknown = 256, kUnsupportedScheme = 262 };
  // Non-file URLs are never looked up. File URLs are resolved against their base first.
  std::optional<std::string> path = url->isFileURL() ? fileSystemPath(url, true) : std::nullopt;
  if (!path) {
    if (error)
      *error = createReachabilityError(anURL, url->isFileURL() ? kNoSuchFile : kUnsupportedScheme, "", 0);
    return false;
  }
  struct stat info;
  // stat follows symbolic links, so a link whose target is missing is unreachable.
  if (stat(path->c_str(), &info) == 0) return true;
  int failure = errno;
  if (error) {
    // ENOENT and ENOTDIR mean no such file, EACCES means no permission, and anything else is
    // unknown. The POSIX code goes along as the underlying error.
    CFIndex code = failure == ENOENT || failure == ENOTDIR ? kNoSuchFile
                   : failure == EACCES                     ? kNoPermission
                                                           : kUnknown;
    *error = createReachabilityError(anURL, code, *path, failure);
  }
  return false;
}

CFStringRef CFURLCreateStringByAddingPercentEscapes(CFAllocatorRef, CFStringRef originalString,
                                                    CFStringRef charactersToLeaveUnescaped,
                                                    CFStringRef legalURLCharactersToBeEscaped,
                                                    CFStringEncoding encoding) {
  if (!isString(originalString) || encoding != kCFStringEncodingUTF8) {
    report("CFURLCreateStringByAddingPercentEscapes", "%p in encoding 0x%x: only UTF-8 strings are escaped",
           static_cast<const void*>(originalString), static_cast<unsigned>(encoding));
    return nullptr;
  }
  // A character set that is missing or is not a string counts as empty.
  std::string leaveAlone =
      isString(charactersToLeaveUnescaped) ? CFStringText::utf8(charactersToLeaveUnescaped) : "";
  std::string escapeAlso =
      isString(legalURLCharactersToBeEscaped) ? CFStringText::utf8(legalURLCharactersToBeEscaped) : "";
  return createString(CFURLParts::escapeForURL(CFStringText::utf8(originalString), leaveAlone, escapeAlso));
}

CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef, CFStringRef originalString,
                                                       CFStringRef charactersToLeaveEscaped) {
  if (!isString(originalString)) {
    report("CFURLCreateStringByReplacingPercentEscapes", "%p is not a string",
           static_cast<const void*>(originalString));
    return nullptr;
  }
  // A null set of characters to leave escaped means nothing is unescaped, so the answer is a plain
  // copy.
  if (!charactersToLeaveEscaped) return CFStringCreateCopy(nullptr, originalString);
  // A set that is not a string counts as empty, so every escape is replaced.
  std::string keep = isString(charactersToLeaveEscaped) ? CFStringText::utf8(charactersToLeaveEscaped) : "";
  std::optional<std::string> bytes = CFURLParts::unescape(CFStringText::utf8(originalString), keep);
  // A failed unescape, or bytes that do not form a UTF-8 string, give null.
  return bytes ? createFromBytes(*bytes) : nullptr;
}
