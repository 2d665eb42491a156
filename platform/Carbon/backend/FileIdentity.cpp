/*
 * Turns paths into FSRefs that carry an item's identity instead of its path, and turns them back.
 * makeRef stats the item and writes a tagged identity record into the FSRef's hidden bytes. It
 * also records identity → path in a process-wide table guarded by one mutex. pathOfRef reads the
 * record back, looks up the path and stats it again, so a reference fails once that path no longer
 * holds the same item. forgetItem and movePaths must be called after this layer deletes or renames
 * an item, so that the table keeps following it.
 */
#include "backend/FileIdentity.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace CarbonFiles {
namespace {

// Tags a record written by makeRef; a zero-filled FSRef fails the check in recordOf and is
// refused.
constexpr uint32_t kRefMagic = 0x46535266;  // "FSRf"

// The bytes of an FSRef: identity first, the rest zero.
struct RefRecord {
  uint32_t magic;
  uint32_t reserved;
  ItemIdentity identity;
};
// The record must fit in the FSRef's hidden bytes; makeRef zeroes the whole FSRef first, so the
// bytes after the record are always zero.
static_assert(sizeof(RefRecord) <= sizeof(FSRef));

// Compares field by field so that identities can key the map; two identities are equivalent here
// exactly when all four fields match, as with operator==.
struct IdentityOrder {
  bool operator()(const ItemIdentity& a, const ItemIdentity& b) const {
    if (a.device != b.device) return a.device < b.device;
    if (a.inode != b.inode) return a.inode < b.inode;
    if (a.birthSeconds != b.birthSeconds) return a.birthSeconds < b.birthSeconds;
    return a.birthNanoseconds < b.birthNanoseconds;
  }
};

std::mutex sTableLock;
std::map<ItemIdentity, std::string, IdentityOrder>& table() {
  // Allocated on the heap and never destroyed, so the table is still usable from the destructors
  // of other statics.
  static auto* paths = new std::map<ItemIdentity, std::string, IdentityOrder>;
  return *paths;
}

bool recordOf(const FSRef* ref, RefRecord& record) {
  if (!ref) return false;
  // Copies instead of casting, so the hidden bytes need no alignment suited to RefRecord.
  std::memcpy(&record, ref->hidden, sizeof record);
  return record.magic == kRefMagic;
}

}  // namespace

OSErr errorFromErrno(int error) {
  switch (error) {
    case 0:
      return noErr;
    case ENOENT:
      return fnfErr;
    case ENOTDIR:
      return dirNFErr;
    case EEXIST:
      return dupFNErr;
    case EACCES:
    case EPERM:
      return afpAccessDenied;
    case ENAMETOOLONG:
      return errFSNameTooLong;
    case ENOTEMPTY:
    case EBUSY:
      return fBsyErr;
    case ENOSPC:
      return dskFulErr;
    case EROFS:
      return wPrErr;
    case EMFILE:
    case ENFILE:
      return tmfoErr;
    case ENOMEM:
      return memFullErr;
    case EISDIR:
      return notAFileErr;
    case EINVAL:
    case ELOOP:
      return bdNamErr;
    default:
      return ioErr;
  }
}

// AT_SYMLINK_NOFOLLOW makes a link name the link itself; STATX_BTIME is requested, but the file
// system may leave it out of stx_mask.
int statItem(const std::string& path, struct statx& info) {
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
    return errno;
  return 0;
}

ItemIdentity identityOf(const struct statx& info) {
  ItemIdentity identity;
  // Puts major in the high 32 bits and minor in the low 32; for example, major 8 and minor 1 give
  // 0x0000000800000001.
  identity.device = (uint64_t(info.stx_dev_major) << 32) | info.stx_dev_minor;
  identity.inode = info.stx_ino;
  // Without a reported birth time both birth fields stay zero, and identity then rests on device
  // and inode alone.
  if (info.stx_mask & STATX_BTIME) {
    identity.birthSeconds = info.stx_btime.tv_sec;
    identity.birthNanoseconds = info.stx_btime.tv_nsec;
  }
  return identity;
}

OSErr makeRef(const std::string& path, FSRef* ref, Boolean* isDirectory) {
  if (!ref) return paramErr;
  struct statx info;
  if (int error = statItem(path, info)) return errorFromErrno(error);
  RefRecord record{kRefMagic, 0, identityOf(info)};
  {
    std::lock_guard<std::mutex> hold(sTableLock);
    // Overwrites any earlier path for the same identity, so the most recent path given for an item
    // (for example through another hard link) wins.
    table()[record.identity] = path;
  }
  std::memset(ref, 0, sizeof *ref);
  std::memcpy(ref->hidden, &record, sizeof record);
  if (isDirectory) *isDirectory = S_ISDIR(info.stx_mode) ? TRUE : FALSE;
  return noErr;
}

bool identityOfRef(const FSRef* ref, ItemIdentity& identity) {
  RefRecord record;
  if (!recordOf(ref, record)) return false;
  identity = record.identity;
  return true;
}

bool pathOfRef(const FSRef* ref, std::string& path, struct statx* info) {
  ItemIdentity identity;
  if (!identityOfRef(ref, identity)) return false;
  {
    std::lock_guard<std::mutex> hold(sTableLock);
    auto found = table().find(identity);
    if (found == table().end()) return false;
    path = found->second;
  }
  struct statx current;
  // Checking the identity again refuses a reference whose item was deleted while its path now
  // holds another item, including one with a reused inode when birth times are kept.
  if (statItem(path, current) != 0 || !(identityOf(current) == identity)) return false;
  if (info) *info = current;
  return true;
}

void forgetItem(const ItemIdentity& identity) {
  std::lock_guard<std::mutex> hold(sTableLock);
  table().erase(identity);
}

void movePaths(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> hold(sTableLock);
  for (auto& [identity, path] : table()) {
    // Also moves descendants. With from "/a/box", "/a/box/inner" becomes to + "/inner", while
    // "/a/boxer" is left alone because the character after the prefix is not '/'.
    if (path == from) {
      path = to;
    } else if (path.size() > from.size() && path.compare(0, from.size(), from) == 0 &&
               path[from.size()] == '/') {
      path = to + path.substr(from.size());
    }
  }
}

std::string childPath(const std::string& folder, const std::string& name) {
  // Avoids a doubled slash when the folder is "/", giving "/name".
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace CarbonFiles
