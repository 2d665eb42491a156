/*
 * Keeps a Unix path as a std::string and answers questions about it by handing the text to
 * CoreUnixPath. The static forms take any path. The const member forms apply the same test to the
 * stored mPath, after a VERIFY that it is not empty. Construct is the only setter shown and
 * reports whether the stored path is non-empty. GetParent builds a second LUnixPath from the
 * parent's text. The pair walk builds a CoreUnixPath on mPath inside each call.
 */
#include "LUnixPath.h"

#include "CoreMachDebug.h"
#include "CoreUnixPath.h"

// The rules are CoreUnixPath's; only the extension look-ups stay silent here.
const std::string LUnixPath::s_slash_str = "/";

// A null pointer clears the path. Both null and "" return false, so false always means no path is
// held.
bool LUnixPath::Construct(const char* path) {
  if (!path) {
    mPath.clear();
  } else {
    mPath = path;
  }
  return !mPath.empty();
}

bool LUnixPath::IsRootPath(const char* path) { return CoreUnixPath::IsRootPath(path); }
bool LUnixPath::AddTrailingSlash(std::string& path) { return CoreUnixPath::AddTrailingSlash(path); }
bool LUnixPath::RemoveTrailingSlash(std::string& path) { return CoreUnixPath::RemoveTrailingSlash(path); }
bool LUnixPath::GetPathParent(const std::string& path, std::string& parent) {
  return CoreUnixPath::GetPathParent(path, parent);
}
bool LUnixPath::GetPathJustName(const std::string& path, std::string& name) {
  return CoreUnixPath::GetPathJustName(path, name);
}
bool LUnixPath::AddPathExtension(std::string& path, const char* ext) {
  return CoreUnixPath::AddPathExtension(path, ext);
}
bool LUnixPath::HasValidFileExtension(const std::string& path) {
  return CoreUnixPath::HasValidFileExtension(path);
}
bool LUnixPath::GetPathExtension(const std::string& path, std::string& ext) {
  // The third argument is false for both extension queries, and ReplacePathExtension passes no
  // such argument.
  return CoreUnixPath::ReadPathExtension(path, ext, false);
}
bool LUnixPath::HasPathExtension(const std::string& path, const char* ext) {
  return CoreUnixPath::MatchPathExtension(path, ext, false);
}
bool LUnixPath::ReplacePathExtension(std::string& path, const char* ext) {
  return CoreUnixPath::ReplacePathExtension(path, ext);
}

bool LUnixPath::GetParent(LUnixPath& out) const {
  std::string parent;
  // The parent lookup and the rebuild are both VERIFYed. When the lookup fails, out is returned
  // untouched; an empty parent makes out empty and returns false.
  if (!VERIFY(GetPathParent(mPath, parent))) return false;
  return VERIFY(out.Construct(parent));
}

bool LUnixPath::HasExtension(const char* ext) const {
  // The extension must first pass CoreUnixPath's validity test, so a path whose extension fails
  // that test never matches, whatever ext is.
  return HasValidFileExtension(mPath) && HasPathExtension(mPath, ext);
}

bool LUnixPath::IsFullyQualified(const char* path) { return CoreUnixPath::IsFullyQualified(path); }
bool LUnixPath::IsPartiallyQualified(const char* path) { return CoreUnixPath::IsPartiallyQualified(path); }
bool LUnixPath::IsQualified(const char* path) { return CoreUnixPath::IsQualified(path); }
bool LUnixPath::IsJustName(const char* path) { return CoreUnixPath::IsJustName(path); }
// An empty path fails the VERIFY and returns false without consulting CoreUnixPath.
bool LUnixPath::IsFullyQualified() const { return VERIFY(!mPath.empty()) && IsFullyQualified(mPath.c_str()); }
bool LUnixPath::IsPartiallyQualified() const {
  return VERIFY(!mPath.empty()) && IsPartiallyQualified(mPath.c_str());
}
bool LUnixPath::IsQualified() const { return VERIFY(!mPath.empty()) && IsQualified(mPath.c_str()); }
bool LUnixPath::IsJustName() const { return VERIFY(!mPath.empty()) && IsJustName(mPath.c_str()); }

bool LUnixPath::GetPathBasePartAndNamePart(const std::string& path, std::string& base, std::string& name) {
  return CoreUnixPath::GetPathBasePartAndNamePart(path, base, name);
}

// The walk is CoreUnixPath's, on this path's text.
bool LUnixPath::GetFirstPair(std::string& base, std::string& name) const {
  CoreUnixPath walked(mPath.c_str());
  return walked.GetFirstPair(base, name);
}

bool LUnixPath::GetNextPair(std::string& base, std::string& name) const {
  CoreUnixPath walked(mPath.c_str());
  return walked.GetNextPair(base, name);
}
