// Forks: the data fork is the file itself; the resource fork is an extended attribute
// (ItemAttributes), read whole when it is opened.
#include <Carbon/Files.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "backend/FileIdentity.h"
#include "backend/ItemAttributes.h"

using namespace CarbonFiles;

namespace {

// Compared one code unit at a time against UniChar names. The length used excludes the terminating
// zero.
const char kResourceForkName[] = "RESOURCE_FORK";

enum class ForkKind { data, resource, unknown };

// An empty name means the data fork, matching the zero-length name from FSGetDataForkName. Only an
// exact, full-length match means the resource fork; anything else, including a null name with a
// nonzero length, is unknown.
ForkKind kindOf(UniCharCount length, const UniChar* name) {
  if (length == 0) return ForkKind::data;
  if (!name || length != sizeof kResourceForkName - 1) return ForkKind::unknown;
  for (UniCharCount i = 0; i < length; ++i) {
    if (name[i] != UniChar(kResourceForkName[i])) return ForkKind::unknown;
  }
  return ForkKind::resource;
}

// A data fork keeps a descriptor and reads from the file each time. A resource fork keeps the copy
// taken when it was opened and keeps file at -1, so later changes to the attribute are not seen.
struct OpenFork {
  ForkKind kind = ForkKind::data;
  int file = -1;
  std::vector<UInt8> contents;  // the resource fork
  SInt64 mark = 0;
};

// Every lookup, insertion and removal in the map of open forks happens while this lock is held.
std::mutex sForksLock;
std::map<FSIORefNum, OpenFork>& openForks() {
  // The map is allocated once and never freed, so it stays usable while static objects are being
  // destroyed at exit.
  static auto* forks = new std::map<FSIORefNum, OpenFork>;
  return *forks;
}

// Hands out the smallest free positive number. When every value up to 32767 is taken, the counter
// leaves the positive range and the loop ends; the descriptor, never moved into the map, is then
// closed and tmfoErr returned.
OSErr addFork(OpenFork fork, FSIORefNum* forkRefNum) {
  std::lock_guard<std::mutex> hold(sForksLock);
  auto& forks = openForks();
  for (FSIORefNum number = 1; number > 0; ++number) {
    if (forks.count(number)) continue;
    forks.emplace(number, std::move(fork));
    *forkRefNum = number;
    return noErr;
  }
  if (fork.file >= 0) close(fork.file);
  return tmfoErr;
}

}  // namespace

OSErr FSGetDataForkName(HFSUniStr255* dataForkName) {
  if (!dataForkName) return paramErr;
  std::memset(dataForkName, 0, sizeof *dataForkName);
  return noErr;
}

OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName) {
  if (!resourceForkName) return paramErr;
  std::memset(resourceForkName, 0, sizeof *resourceForkName);
  for (size_t i = 0; i < sizeof kResourceForkName - 1; ++i)
    resourceForkName->unicode[i] = UniChar(kResourceForkName[i]);
  resourceForkName->length = UInt16(sizeof kResourceForkName - 1);
  return noErr;
}

OSErr FSCreateFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName) {
  std::string path;
  struct statx info;
  if (!pathOfRef(ref, path, &info)) return errFSBadFSRef;
  // Only regular files have forks here; folders and links answer notAFileErr.
  if (!S_ISREG(info.stx_mode)) return notAFileErr;
  switch (kindOf(forkNameLength, forkName)) {
    case ForkKind::data:
      return errFSForkExists;  // a file always has its data fork
    case ForkKind::resource: {
      std::vector<UInt8> contents;
      int error = readAttribute(path, identityOf(info), kResourceForkAttribute, contents);
      if (error == 0) return errFSForkExists;
      if (error != ENODATA) return errorFromErrno(error);
      // The empty attribute is written only after the read reported ENODATA, so an existing
      // resource fork is never emptied by this call.
      error = writeAttribute(path, identityOf(info), kResourceForkAttribute, {});
      return errorFromErrno(error);
    }
    default:
      return errFSBadForkName;
  }
}

OSErr FSDeleteFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName) {
  std::string path;
  struct statx info;
  if (!pathOfRef(ref, path, &info)) return errFSBadFSRef;
  if (!S_ISREG(info.stx_mode)) return notAFileErr;
  switch (kindOf(forkNameLength, forkName)) {
    case ForkKind::data:
      // The data fork cannot go away; it becomes empty.
      return truncate(path.c_str(), 0) == 0 ? OSErr(noErr) : errorFromErrno(errno);
    case ForkKind::resource: {
      int error = removeAttribute(path, identityOf(info), kResourceForkAttribute);
      return error == ENODATA ? errFSForkNotFound : errorFromErrno(error);
    }
    default:
      return errFSBadForkName;
  }
}

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum) {
  if (!forkRefNum) return paramErr;
  *forkRefNum = -1;
  std::string path;
  struct statx info;
  if (!pathOfRef(ref, path, &info)) return errFSBadFSRef;
  if (!S_ISREG(info.stx_mode)) return notAFileErr;
  OpenFork fork;
  fork.kind = kindOf(forkNameLength, forkName);
  switch (fork.kind) {
    case ForkKind::data: {
      int flags = O_CLOEXEC | (permissions == fsRdPerm   ? O_RDONLY
                               : permissions == fsWrPerm ? O_WRONLY
                                                         : O_RDWR);
      fork.file = open(path.c_str(), flags);
      // With fsCurPerm, read-write access is tried first and read-only is the fallback. fsRdWrPerm
      // and any unlisted value open read-write.
      if (fork.file < 0 && permissions == fsCurPerm) fork.file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fork.file < 0) return errno == EACCES ? permErr : errorFromErrno(errno);
      break;
    }
    case ForkKind::resource: {
      // permissions plays no part for the resource fork; it is read whole into memory and is only
      // ever read back from that copy.
      int error = readAttribute(path, identityOf(info), kResourceForkAttribute, fork.contents);
      if (error == ENODATA) return errFSForkNotFound;
      if (error) return errorFromErrno(error);
      break;
    }
    default:
      return errFSBadForkName;
  }
  // addFork takes the descriptor over and closes it itself if no number is free.
  return addFork(std::move(fork), forkRefNum);
}

OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount) {
  if (actualCount) *actualCount = 0;
  if (!buffer && requestCount) return paramErr;
  // The lock is held for the whole read, including pread, so reads on all forks run one at a time.
  std::lock_guard<std::mutex> hold(sForksLock);
  auto found = openForks().find(forkRefNum);
  if (found == openForks().end()) return rfNumErr;
  OpenFork& fork = found->second;
  SInt64 size = 0;
  if (fork.kind == ForkKind::data) {
    struct stat info;
    if (fstat(fork.file, &info) != 0) return errorFromErrno(errno);
    size = info.st_size;
  } else {
    size = SInt64(fork.contents.size());
  }
  SInt64 position = 0;
  // Only the low two bits choose the mode. With fsFromLEOF, an offset of -10 on a 100-byte fork
  // starts at 90. A negative start answers posErr and leaves the mark unchanged.
  switch (positionMode & 3) {
    case fsAtMark:
      position = fork.mark;
      break;
    case fsFromStart:
      position = positionOffset;
      break;
    case fsFromLEOF:
      position = size + positionOffset;
      break;
    case fsFromMark:
      position = fork.mark + positionOffset;
      break;
  }
  if (position < 0) return posErr;
  ByteCount done = 0;
  if (fork.kind == ForkKind::data) {
    // Repeats after short reads and EINTR until the request is met or pread returns 0 at the end
    // of the file.
    while (done < requestCount) {
      ssize_t got = pread(fork.file, static_cast<char*>(buffer) + done, requestCount - done, position + done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return errorFromErrno(errno);
      if (got == 0) break;
      done += ByteCount(got);
    }
  } else if (position < size) {
    done = ByteCount(std::min<SInt64>(size - position, SInt64(requestCount)));
    std::memcpy(buffer, fork.contents.data() + position, done);
  }
  // The mark moves past what was read even on a short read. With a 100-byte fork, a mark of 90 and
  // a request for 20, 10 bytes arrive, the mark becomes 100 and eofErr is returned.
  fork.mark = position + SInt64(done);
  if (actualCount) *actualCount = done;
  return done < requestCount ? eofErr : OSErr(noErr);
}

OSErr FSCloseFork(FSIORefNum forkRefNum) {
  std::lock_guard<std::mutex> hold(sForksLock);
  auto found = openForks().find(forkRefNum);
  if (found == openForks().end()) return rfNumErr;
  // The entry is erased even when close fails, so the number can be reused and ioErr is the only
  // trace of the failure.
  int result = found->second.file >= 0 ? close(found->second.file) : 0;
  openForks().erase(found);
  return result == 0 ? OSErr(noErr) : ioErr;
}
