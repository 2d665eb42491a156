// The File Manager over POSIX calls: identities from statx (creation dates from its birth
// time), Finder information in extended attributes (ItemAttributes).
#include <Carbon/Files.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend/FileIdentity.h"
#include "backend/ItemAttributes.h"
#include "backend/ItemNames.h"

using namespace CarbonFiles;

namespace {

// Seconds between 1904-01-01, where UTCDateTime counts from, and 1970-01-01.
constexpr int64_t kSecondsFrom1904To1970 = 2082844800;

// Moves Unix seconds onto the 1904 epoch and splits the result into 16 high and 32 low bits;
// anything before 1904 gives the all-zero date. For example, tv_sec 0 becomes 2082844800 seconds,
// so highSeconds is 0 and lowSeconds is 2082844800, and a tv_nsec of 500000000 becomes a fraction
// of 32768.
UTCDateTime dateFromTimestamp(const struct statx_timestamp& time) {
  UTCDateTime date{};
  int64_t seconds = time.tv_sec + kSecondsFrom1904To1970;
  if (seconds < 0) return date;
  date.highSeconds = UInt16(uint64_t(seconds) >> 32);
  date.lowSeconds = UInt32(uint64_t(seconds) & 0xFFFFFFFFu);
  // tv_nsec is below 10^9, so shifting it left by 16 still fits in 64 bits before the division.
  date.fraction = UInt16((uint64_t(time.tv_nsec) << 16) / 1000000000u);
  return date;
}

// Reverses dateFromTimestamp: it rejoins the 48-bit seconds and subtracts the epoch gap, so dates
// before 1970 give a negative tv_sec. A fraction of 32768 becomes 500000000 ns.
struct timespec timespecFromDate(const UTCDateTime& date) {
  struct timespec time {};
  int64_t seconds = (int64_t(date.highSeconds) << 32) | date.lowSeconds;
  time.tv_sec = time_t(seconds - kSecondsFrom1904To1970);
  time.tv_nsec = long((uint64_t(date.fraction) * 1000000000u) >> 16);
  return time;
}

// Counts every name except "." and "..". A folder that cannot be opened also answers 0, so callers
// cannot tell it from an empty one.
UInt32 countEntries(const std::string& folder) {
  DIR* directory = opendir(folder.c_str());
  if (!directory) return 0;
  UInt32 count = 0;
  while (struct dirent* entry = readdir(directory)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) ++count;
  }
  closedir(directory);
  return count;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and "/" or a name with no slash
// gives an empty string, which callers read as "this is the root".
std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || path == "/") return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// "/a/b" gives "b", a name with no slash is returned whole, and the root gives an empty name.
std::string lastNameOf(const std::string& path) {
  if (path == "/") return std::string();
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes only the fields whose bits are set in `which` and leaves the rest of `catalog` as the
// caller had it. Some bits cost extra work: the parent ID makes another statx call, valence reads
// the whole folder, and the Finder and resource bits read extended attributes.
void fillCatalogInfo(const std::string& path, const struct statx& info, FSCatalogInfoBitmap which,
                     FSCatalogInfo& catalog) {
  ItemIdentity item = identityOf(info);
  if (which & kFSCatInfoTextEncoding) catalog.textEncodingHint = 0x7E;  // Unicode names
  if (which & kFSCatInfoNodeFlags) catalog.nodeFlags = S_ISDIR(info.stx_mode) ? kFSNodeIsDirectoryMask : 0;
  if (which & kFSCatInfoVolume) catalog.volume = FSVolumeRefNum(info.stx_dev_minor);
  if (which & kFSCatInfoParentDirID) {
    struct statx parent;
    std::string parentPath = parentOf(path);
    // The parent's inode becomes the parent ID. The root, or a parent that cannot be examined,
    // gets 1.
    catalog.parentDirID =
        !parentPath.empty() && statItem(parentPath, parent) == 0 ? UInt32(parent.stx_ino) : 1;
  }
  // Only the low 32 bits of the inode number are kept, the same value FSCreateDirectoryUnicode
  // returns as the new folder ID.
  if (which & kFSCatInfoNodeID) catalog.nodeID = UInt32(info.stx_ino);
  if (which & kFSCatInfoCreateDate) {
    // Where the file system keeps no birth time, the last change of the content stands in.
    catalog.createDate = dateFromTimestamp((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime);
  }
  if (which & kFSCatInfoContentMod) catalog.contentModDate = dateFromTimestamp(info.stx_mtime);
  // The attribute date is the status-change time, which moves on any chmod, rename or link-count
  // change as well as on content writes.
  if (which & kFSCatInfoAttrMod) catalog.attributeModDate = dateFromTimestamp(info.stx_ctime);
  if (which & kFSCatInfoAccessDate) catalog.accessDate = dateFromTimestamp(info.stx_atime);
  if (which & kFSCatInfoBackupDate) catalog.backupDate = UTCDateTime{};
  if (which & kFSCatInfoPermissions) {
    catalog.permissions = FSPermissionInfo{};
    catalog.permissions.userID = info.stx_uid;
    catalog.permissions.groupID = info.stx_gid;
    // The mode is copied whole, so the file-type bits sit above the permission bits.
    catalog.permissions.mode = UInt16(info.stx_mode);
  }
  // Both Finder records share one 32-byte attribute: bytes 0–15 are finderInfo and bytes 16–31 are
  // extFinderInfo. The read's result is not checked; whatever it leaves is padded or cut to 32
  // bytes.
  if (which & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
    std::vector<UInt8> finder;
    readAttribute(path, item, kFinderInfoAttribute, finder);
    finder.resize(32, 0);
    if (which & kFSCatInfoFinderInfo) std::memcpy(catalog.finderInfo, finder.data(), 16);
    if (which & kFSCatInfoFinderXInfo) std::memcpy(catalog.extFinderInfo, finder.data() + 16, 16);
  }
  if (which & kFSCatInfoValence) catalog.valence = S_ISDIR(info.stx_mode) ? countEntries(path) : 0;
  if (which & kFSCatInfoDataSizes) {
    // Sizes are given only for regular files. stx_blocks counts 512-byte units, so 10 blocks
    // report 5120 physical bytes.
    catalog.dataLogicalSize = S_ISREG(info.stx_mode) ? info.stx_size : 0;
    catalog.dataPhysicalSize = S_ISREG(info.stx_mode) ? info.stx_blocks * 512 : 0;
  }
  if (which & kFSCatInfoRsrcSizes) {
    std::vector<UInt8> fork;
    readAttribute(path, item, kResourceForkAttribute, fork);
    // The resource fork is the attribute's bytes, so its logical and physical sizes are both that
    // attribute's length.
    catalog.rsrcLogicalSize = catalog.rsrcPhysicalSize = fork.size();
  }
}

// Of all the bits, only Finder info, access and content dates, and permissions are written; the
// others are ignored. Steps run in that order and stop at the first error, so earlier changes stay
// in place.
OSErr applyCatalogInfo(const std::string& path, const struct statx& info, FSCatalogInfoBitmap which,
                       const FSCatalogInfo* catalog) {
  if (!catalog) return noErr;
  ItemIdentity item = identityOf(info);
  if (which & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
    std::vector<UInt8> finder;
    // This is a read-modify-write of the shared 32-byte attribute, so setting one half keeps the
    // other half's bytes.
    readAttribute(path, item, kFinderInfoAttribute, finder);
    finder.resize(32, 0);
    if (which & kFSCatInfoFinderInfo) std::memcpy(finder.data(), catalog->finderInfo, 16);
    if (which & kFSCatInfoFinderXInfo) std::memcpy(finder.data() + 16, catalog->extFinderInfo, 16);
    if (int error = writeAttribute(path, item, kFinderInfoAttribute, finder)) return errorFromErrno(error);
  }
  if (which & (kFSCatInfoContentMod | kFSCatInfoAccessDate)) {
    // UTIME_OMIT leaves a time untouched. Slot 0 is the access time and slot 1 the modification
    // time. AT_SYMLINK_NOFOLLOW changes a link's own times.
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (which & kFSCatInfoAccessDate) times[0] = timespecFromDate(catalog->accessDate);
    if (which & kFSCatInfoContentMod) times[1] = timespecFromDate(catalog->contentModDate);
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return errorFromErrno(errno);
  }
  // Symbolic links are skipped because chmod follows them to their target.
  if ((which & kFSCatInfoPermissions) && !S_ISLNK(info.stx_mode)) {
    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits.
    if (chmod(path.c_str(), catalog->permissions.mode & 07777) != 0) return errorFromErrno(errno);
  }
  return noErr;
}

// The folder and the single name of an item about to be made or looked up.
OSErr childOf(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, std::string& path) {
  std::string folder;
  struct statx info;
  // pathOfRef also fills `info`, which is what allows the folder check that follows.
  if (!pathOfRef(parentRef, folder, &info)) return errFSBadFSRef;
  if (!S_ISDIR(info.stx_mode)) return errFSNotAFolder;
  std::string itemName;
  if (OSErr error = itemNameFromUnicode(nameLength, name, itemName)) return error;
  path = childPath(folder, itemName);
  return noErr;
}

// Gives a file or folder just made the catalog information asked for and answers its
// reference; `info` is left describing the item.
OSErr finishNewItem(const std::string& path, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                    FSRef* newRef, struct statx& info) {
  // The new item is examined first because applyCatalogInfo needs its statx data, and callers read
  // the same `info` afterwards.
  if (int error = statItem(path, info)) return errorFromErrno(error);
  if (OSErr error = applyCatalogInfo(path, info, whichInfo, catalogInfo)) return error;
  FSRef made;
  if (OSErr error = makeRef(path, &made)) return error;
  if (newRef) *newRef = made;
  return noErr;
}

}  // namespace

// realpath makes the path absolute, removes "." and "..", follows symbolic links and fails if the
// item does not exist, so the reference records a resolved path.
OSErr FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (!path || !ref) return paramErr;
  if (!*path) return fnfErr;
  char resolved[PATH_MAX];
  if (!realpath(reinterpret_cast<const char*>(path), resolved)) return errorFromErrno(errno);
  return makeRef(resolved, ref, isDirectory);
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (!path || maxPathSize == 0) return paramErr;
  // The buffer is emptied first, so a failure leaves an empty string behind. A 10-character path
  // needs a maxPathSize of at least 11 to hold its terminating zero.
  path[0] = 0;
  std::string found;
  if (!pathOfRef(ref, found)) return errFSBadFSRef;
  if (found.size() + 1 > maxPathSize) return pathTooLongErr;
  std::memcpy(path, found.c_str(), found.size() + 1);
  return noErr;
}

OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
  ItemIdentity first;
  ItemIdentity second;
  // References are compared by item identity, not by path, so two references that reach the same
  // item through different paths are equal.
  if (!identityOfRef(ref1, first) || !identityOfRef(ref2, second)) return errFSBadFSRef;
  return first == second ? OSErr(noErr) : errFSRefsDifferent;
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpecPtr, FSRef* parentRef) {
  std::string path;
  struct statx info;
  if (!pathOfRef(ref, path, &info)) return errFSBadFSRef;
  // The catalog information is filled before the name is converted, so a name error still leaves
  // catalogInfo written.
  if (catalogInfo) fillCatalogInfo(path, info, whichInfo, *catalogInfo);
  if (outName) {
    if (OSErr error = unicodeNameFromItemName(lastNameOf(path), *outName)) return error;
  }
  if (parentRef) {
    std::string parent = parentOf(path);
    if (parent.empty()) {
      std::memset(parentRef, 0, sizeof *parentRef);  // the root has no parent
    } else if (OSErr error = makeRef(parent, parentRef)) {
      return error;
    }
  }
  return noErr;
}

OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo) {
  std::string path;
  struct statx info;
  if (!pathOfRef(ref, path, &info)) return errFSBadFSRef;
  // The reference is checked before catalogInfo, so a bad reference reports errFSBadFSRef even
  // when catalogInfo is null.
  if (!catalogInfo) return paramErr;
  return applyCatalogInfo(path, info, whichInfo, catalogInfo);
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, TextEncoding,
                         FSRef* newRef) {
  if (!newRef) return paramErr;
  std::string path;
  if (OSErr error = childOf(parentRef, nameLength, name, path)) return error;
  return makeRef(path, newRef);
}

OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                          FSSpecPtr) {
  std::string path;
  if (OSErr error = childOf(parentRef, nameLength, name, path)) return error;
  // O_EXCL makes an existing name fail instead of opening it, and 0644 is further reduced by the
  // umask. The descriptor is only used to create the file.
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file < 0) return errorFromErrno(errno);
  close(file);
  struct statx info;
  // The file stays on disk even if applying catalog information or making the reference fails
  // afterwards.
  return finishNewItem(path, whichInfo, catalogInfo, newRef, info);
}

OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                               FSSpecPtr, UInt32* newDirID) {
  std::string path;
  if (OSErr error = childOf(parentRef, nameLength, name, path)) return error;
  if (mkdir(path.c_str(), 0755) != 0) return errorFromErrno(errno);
  struct statx info;
  if (OSErr error = finishNewItem(path, whichInfo, catalogInfo, newRef, info)) return error;
  // The new folder's ID is the low 32 bits of its inode, the same value fillCatalogInfo gives as
  // nodeID.
  if (newDirID) *newDirID = UInt32(info.stx_ino);
  return noErr;
}

OSErr FSDeleteObject(const FSRef* ref) {
  std::string path;
  struct statx info;
  if (!pathOfRef(ref, path, &info)) return errFSBadFSRef;
  // rmdir removes only empty folders; a folder with contents fails here and its errno is returned.
  int result = S_ISDIR(info.stx_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
  if (result != 0) return errorFromErrno(errno);
  // The identity comes from the statx data taken before removal, and the remembered path and
  // attributes are dropped only after removal succeeds.
  ItemIdentity item = identityOf(info);
  forgetItem(item);
  forgetAttributes(item);
  return noErr;
}

OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name, TextEncoding,
                      FSRef* newRef) {
  std::string path;
  if (!pathOfRef(ref, path)) return errFSBadFSRef;
  std::string parent = parentOf(path);
  if (parent.empty()) return paramErr;  // the root cannot be renamed
  std::string itemName;
  if (OSErr error = itemNameFromUnicode(nameLength, name, itemName)) return error;
  // The new name stays in the same parent folder; renaming never moves an item to another folder.
  std::string renamed = childPath(parent, itemName);
  if (renamed != path) {
    // Never replace another item that already has the new name.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, renamed.c_str(), RENAME_NOREPLACE) != 0) {
      return errorFromErrno(errno);
    }
    // Existing references keep working because their recorded paths are moved from the old name to
    // the new one. When the name is unchanged, nothing is renamed but newRef is still made.
    movePaths(path, renamed);
  }
  if (newRef) return makeRef(renamed, newRef);
  return noErr;
}
