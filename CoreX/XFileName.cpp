/*
 * Gives a file name, held in its one member m_filename, a small interface. It can be constructed
 * from a Unix path, an FSRef or an LFSRef, and its queries and actions forward to that member,
 * mostly with each result passed through VERIFY so failures are logged. The free function at the
 * end makes an XFileName from a parent FSRef and a relative name by way of an LHFSUnicodeName and
 * FSMakeFSRefUnicode.
 */
#include "XFileName.h"

#include <Carbon/TextEncodingConverter.h>

#include "CoreMachDebug.h"
#include "LHFSUnicodeName.h"

XFileName::XFileName(const XFileName* copyOf) {
  // A null source is reported and leaves m_filename as default-constructed.
  if (VERIFY(copyOf)) m_filename = copyOf->m_filename;
}

XFileName::XFileName(const char* unix_path) { VERIFY(Construct(unix_path)); }

XFileName::XFileName(const FSRef& ref) { VERIFY(Construct(ref)); }

XFileName::XFileName(const LFSRef& ref) : m_filename(ref) {}

bool XFileName::Construct(const char* unix_path) {
  // A path is accepted only if it constructs and then converts back into a Unix path, so a path
  // that stores but cannot be resolved returns false.
  if (!VERIFY(m_filename.Construct(unix_path))) return false;
  return VERIFY(IsConstructed());
}

bool XFileName::Construct(const FSRef& ref) { return VERIFY(m_filename.Construct(&ref)); }

bool XFileName::IsConstructed() const {
  std::string path;
  return m_filename.IsValid() && m_filename.GetUnixPath(path);
}

bool XFileName::GetSystemRepresentation(FSRef& ref) const {
  // ref is filled first, then an LFSRef built from m_filename must also be valid; if only that
  // second check fails, ref is already written.
  if (!VERIFY(m_filename.GetNormalizedRef(ref))) return false;
  return VERIFY(LFSRef(m_filename, true).IsValid());
}

bool XFileName::GetSystemRepresentation(LUnixPath& path) const {
  return VERIFY(m_filename.GetUnixPath(path));
}

bool XFileName::GetParentFolder(XFileName& folder) const {
  return VERIFY(m_filename.GetParentFolder(folder.m_filename));
}

bool XFileName::GetJustName(std::string& name) const { return VERIFY(m_filename.GetJustName(name)); }

bool XFileName::RenameFile(const char* name) { return VERIFY(m_filename.RenameFile(name)); }

bool XFileName::DeleteFile() {
  LFSRef file(m_filename);
  return VERIFY(file.FileDelete());
}

bool XFileName::GetFileTypeCreator(OSType& type, OSType& creator) const {
  return VERIFY(m_filename.GetFileTypeCreator(type, creator));
}

bool XFileName::GetDateTimeCreated(UTCDateTime& date) const {
  return VERIFY(m_filename.GetDateTimeCreated(date));
}

bool XFileName::FileExists() const { return m_filename.FileExists(); }

bool XFileName::IsNewerThan(const XFileName& other) const {
  UTCDateTime mine;
  UTCDateTime theirs;
  if (!VERIFY(m_filename.GetDateTimeModified(mine)) ||
              !VERIFY(other.m_filename.GetDateTimeModified(theirs))) {
    return false;
  }
  // Modification times are compared most significant field first: highSeconds, then lowSeconds,
  // then fraction. Equal highSeconds with lowSeconds 100 against 99 gives true. Equal times, or a
  // time that cannot be read, give false.
  if (mine.highSeconds != theirs.highSeconds) return mine.highSeconds > theirs.highSeconds;
  if (mine.lowSeconds != theirs.lowSeconds) return mine.lowSeconds > theirs.lowSeconds;
  return mine.fraction > theirs.fraction;
}

bool FSRef_ConstructFromParentAndRelativeName(XFileName& out, const FSRef* parent, const char* relative) {
  // out is emptied before any check, so the null-argument and name failures return with it empty.
  out.Empty();
  if (!parent || !relative) return false;
  LHFSUnicodeName name;
  if (!VERIFY(name.Construct(relative))) return false;
  FSRef ref;
  // The name's length and units go straight to FSMakeFSRefUnicode, with MacRoman as the encoding
  // hint.
  if (!VERIFY_OSERR(FSMakeFSRefUnicode(parent, name.length, name.unicode, kTextEncodingMacRoman, &ref)))
    return false;
  return out.Construct(ref);
}
