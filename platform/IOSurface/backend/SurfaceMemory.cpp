/*
 * Makes and maps the shared memory behind a surface: create sizes a new memfd, seals its size,
 * maps it and writes the header, while map takes a descriptor from elsewhere, requires the shrink
 * seal and keeps the memory only if its header's geometry fits the mapping. Each SurfaceMemory
 * owns its own descriptor and mapping; only the created side is the owner that marks the header
 * released and leaves the registry.
 */
#include "backend/SurfaceMemory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "backend/SurfaceRegistry.h"

namespace IOSurfaceLayer {

namespace {

// Rounds up to whole pages: with 4096-byte pages, a header of 4096 plus 20000 bytes of pixels,
// 24096, becomes 24576.
size_t pageRounded(uint64_t size) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return static_cast<size_t>((size + page - 1) / page * page);
}

}  // namespace

bool geometryFits(const SurfaceGeometry& geometry, uint64_t pixelBytes) {
  const SurfaceGeometry& g = geometry;
  // The bounds on width, bytesPerElement and bytesPerRow are tested before the products that use
  // them, so each product stays below 2^48 and cannot wrap.
  return g.width >= 1 && g.width <= kMaximumDimension && g.height >= 1 && g.height <= kMaximumDimension &&
         g.bytesPerElement >= 1 && g.bytesPerElement <= kMaximumBytesPerElement &&
         g.bytesPerRow >= g.width * g.bytesPerElement && g.bytesPerRow <= kMaximumAllocSize &&
         g.allocSize <= kMaximumAllocSize && g.bytesPerRow * g.height <= g.allocSize &&
         g.allocSize <= pixelBytes;
}

SurfaceMemory::SurfaceMemory(int fd, void* mapping, size_t mappingSize, bool owned)
    : mFD(fd), mMapping(mapping), mMappingSize(mappingSize), mOwned(owned) {}

SurfaceMemory::~SurfaceMemory() {
  // Only the maker marks the surface released, so lookups through mappings in other processes fail
  // from then on; a mapping from map never touches the shared flag.
  if (mOwned) {
    header().released.store(1);
    SurfaceRegistry::shared().remove(mID);
  }
  munmap(mMapping, mMappingSize);
  close(mFD);
}

std::shared_ptr<SurfaceMemory> SurfaceMemory::create(const SurfaceGeometry& geometry, uint32_t id,
                                                     bool global) {
  const size_t mappingSize = pageRounded(kHeaderSize + geometry.allocSize);
  int fd = memfd_create("IOSurface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    std::fprintf(stderr, "IOSurface: no shared memory for a surface: %s\n", std::strerror(errno));
    return nullptr;
  }
  // ftruncate fills the new size with zeros, which is what leaves a new surface's pixels zeroed.
  if (ftruncate(fd, static_cast<off_t>(mappingSize)) != 0) {
    std::fprintf(stderr, "IOSurface: cannot size a surface of %zu bytes: %s\n", mappingSize,
                 std::strerror(errno));
    close(fd);
    return nullptr;
  }
  // The size is fixed for good, so a process that maps the surface later can trust it.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  void* mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapping == MAP_FAILED) {
    std::fprintf(stderr, "IOSurface: cannot map a surface: %s\n", std::strerror(errno));
    close(fd);
    return nullptr;
  }
  auto* header = new (static_cast<char*>(mapping) + kDriverRecordSize) SurfaceHeader{};
  header->magic = kMagic;
  header->headerSize = kHeaderSize;
  header->id = id;
  header->ownerPid = getpid();
  header->width = geometry.width;
  header->height = geometry.height;
  header->bytesPerElement = geometry.bytesPerElement;
  header->bytesPerRow = geometry.bytesPerRow;
  header->allocSize = geometry.allocSize;
  header->pixelFormat = geometry.pixelFormat;
  header->global = global ? 1 : 0;
  header->seed.store(1);
  header->useCount.store(0);
  header->writers.store(0);
  header->released.store(0);

  std::shared_ptr<SurfaceMemory> memory(new SurfaceMemory(fd, mapping, mappingSize, true));
  memory->mID = id;
  memory->mGlobal = global;
  memory->mOwnerPid = getpid();
  memory->mGeometry = geometry;
  return memory;
}

bool SurfaceMemory::isFindable() const {
  if (header().released.load() != 0) return false;
  // kill with signal 0 only probes for the owner, and any failure but ESRCH (such as EPERM) counts
  // it as running; the pid must be positive, as kill with 0 or less addresses process groups.
  if (mOwned || mOwnerPid == getpid()) return true;
  return mOwnerPid > 0 && !(kill(mOwnerPid, 0) != 0 && errno == ESRCH);
}

std::shared_ptr<SurfaceMemory> SurfaceMemory::map(int fd) {
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<uint64_t>(status.st_size) < kHeaderSize)
    return nullptr;
  const int seals = fcntl(fd, F_GET_SEALS);
  // Only F_SEAL_SHRINK is required: the memory must not shrink below what is mapped here.
  if (seals < 0 || !(seals & F_SEAL_SHRINK)) return nullptr;
  const size_t mappingSize = static_cast<size_t>(status.st_size);
  // A duplicate of its own, so the object can close it while the caller's descriptor stays open.
  int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  void* mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_SHARED, own, 0);
  if (mapping == MAP_FAILED) {
    close(own);
    return nullptr;
  }
  // Not owned: if the checks below fail, destroying this object unmaps and closes only its own
  // copy and leaves the maker's released flag alone.
  std::shared_ptr<SurfaceMemory> memory(new SurfaceMemory(own, mapping, mappingSize, false));

  // Everything below is read once and checked against the mapping that really exists.
  const SurfaceHeader& header = memory->header();
  SurfaceGeometry geometry;
  geometry.width = header.width;
  geometry.height = header.height;
  geometry.bytesPerElement = header.bytesPerElement;
  geometry.bytesPerRow = header.bytesPerRow;
  geometry.allocSize = header.allocSize;
  geometry.pixelFormat = header.pixelFormat;
  const bool wellFormed = header.magic == kMagic && header.headerSize == kHeaderSize &&
                          geometryFits(geometry, mappingSize - kHeaderSize);
  if (!wellFormed) return nullptr;
  memory->mID = header.id;
  memory->mGlobal = header.global != 0;
  memory->mOwnerPid = header.ownerPid;
  memory->mGeometry = geometry;
  return memory;
}

}  // namespace IOSurfaceLayer
