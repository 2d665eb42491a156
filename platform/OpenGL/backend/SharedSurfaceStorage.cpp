#include "SharedSurfaceStorage.h"

#include <OpenGL/gl.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "PixelStoreScope.h"
#include "RealGL.h"

namespace OpenGLBackend::SharedSurfaceStorage {
namespace {

// What Mesa's software driver reads at the start of memory it imports: the size to map, where
// the texels begin, and a digest of the driver's name, so that it takes only memory meant for
// it. When it lets the memory go, it finds the start again from the offset it reads in the
// eight bytes right before the texels.
struct DriverHeader {
  uint64_t size;
  uint64_t offset;
  uint8_t driver[16];
};
static_assert(sizeof(DriverHeader) <= 64, "the surface leaves 64 bytes to the driver's header");

// The driver's rows: whole blocks of four pixels, padded to a cache line; whole blocks of four
// rows.
size_t driverRowBytes(GLsizei width) { return (((size_t(width) + 3) / 4 * 4 * 4) + 63) / 64 * 64; }
size_t driverImageBytes(GLsizei width, GLsizei height) {
  return (driverRowBytes(width) * ((size_t(height) + 3) / 4 * 4) + 63) / 64 * 64;
}

struct Driver {
  bool shares = false;
  uint8_t digest[16] = {};
};

bool hasExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (extension && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

// A descriptor of its own open file, so that the driver's seek and read meet no other reader.
int ownDescriptor(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int own = open(path.c_str(), O_RDWR | O_CLOEXEC);
  close(fd);
  return own;
}

bool writeDriverHeaders(int fd, uint64_t size, uint64_t offset, const uint8_t (&digest)[16]) {
  DriverHeader header{size, offset, {}};
  std::memcpy(header.driver, digest, sizeof header.driver);
  return pwrite(fd, &header, sizeof header, 0) == ssize_t(sizeof header) &&
         pwrite(fd, &offset, sizeof offset, off_t(offset - sizeof offset)) == ssize_t(sizeof offset);
}

// Storage of width x height over the memory of fd (which the GL takes over), on the current
// context; empty when the driver refuses it. The binding of GL_TEXTURE_2D is kept.
Storage importDescriptor(int fd, uint64_t size, GLsizei width, GLsizei height) {
  Storage storage;
  glCreateMemoryObjectsEXT(1, &storage.memoryObject);
  glImportMemoryFdEXT(storage.memoryObject, size, GL_HANDLE_TYPE_OPAQUE_FD_EXT, fd);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGenTextures(1, &storage.texture);
  realGL().bindTexture(GL_TEXTURE_2D, storage.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_TILING_EXT, GL_LINEAR_TILING_EXT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexStorageMem2DEXT(GL_TEXTURE_2D, 1, GL_RGBA8, width, height, storage.memoryObject, 0);
  // Asked of the texture, not of glGetError, so that an error of the caller stays pending.
  GLint immutable = GL_FALSE;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
  realGL().bindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  if (immutable != GL_TRUE) {
    release(storage);
    return {};
  }
  return storage;
}

// Imports a small memory whose rows tell each other apart and checks that the texture shows
// them where the driver's layout puts them.
bool probe(const Driver& driver, std::string& why) {
  constexpr GLsizei kWidth = 5, kHeight = 6;
  const long page = sysconf(_SC_PAGESIZE);
  const uint64_t size = uint64_t(page) + driverImageBytes(kWidth, kHeight);
  const int fd = memfd_create("OpenGL probe", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, off_t(size)) != 0 || !writeDriverHeaders(fd, size, uint64_t(page), driver.digest)) {
    if (fd >= 0) close(fd);
    why = "no memory for a probe";
    return false;
  }
  const size_t rowBytes = driverRowBytes(kWidth);
  for (GLsizei y = 0; y < kHeight; ++y) {
    const uint32_t first = 0x01000000u | uint32_t(y);
    if (pwrite(fd, &first, sizeof first, off_t(uint64_t(page) + y * rowBytes)) != ssize_t(sizeof first)) {
      close(fd);
      why = "no memory for a probe";
      return false;
    }
  }
  const Storage storage = importDescriptor(fd, size, kWidth, kHeight);
  if (!storage) {
    why = "it refuses memory made for it";
    return false;
  }
  uint32_t texels[kWidth * kHeight] = {};
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  realGL().bindTexture(GL_TEXTURE_2D, storage.texture);
  {
    PixelStoreScope pack(PixelStoreScope::Pack, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  }
  realGL().bindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  release(storage);
  for (GLsizei y = 0; y < kHeight; ++y) {
    if (texels[y * kWidth] != (0x01000000u | uint32_t(y))) {
      why = "its rows are not laid out as expected";
      return false;
    }
  }
  return true;
}

const Driver& driver() {
  static Driver sDriver;
  static std::once_flag sOnce;
  std::call_once(sOnce, [] {
    std::string why;
    if (!hasExtension("GL_EXT_memory_object") || !hasExtension("GL_EXT_memory_object_fd")) {
      why = "no GL_EXT_memory_object_fd";
    } else {
      // The driver's name: the renderer's first word ("llvmpipe (LLVM ...)").
      const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
      const std::string name = renderer ? std::string(renderer).substr(0, std::strcspn(renderer, " ")) : "";
      unsigned char digest[SHA_DIGEST_LENGTH];
      SHA1(reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest);
      std::memcpy(sDriver.digest, digest, sizeof sDriver.digest);
      sDriver.shares = probe(sDriver, why);
    }
    if (!sDriver.shares)
      std::fprintf(stderr,
                   "OpenGL: the driver cannot take a surface's memory as a texture's storage (%s); "
                   "surfaces are copied between memory and GL\n",
                   why.c_str());
  });
  return sDriver;
}

}  // namespace

Storage import(IOSurfaceRef surface, GLsizei width, GLsizei height) {
  const Driver& gpu = driver();
  if (!gpu.shares) return {};
  const size_t offset = _IOSurfaceGetPixelOffset(surface);
  if (offset < sizeof(DriverHeader) || IOSurfaceGetBytesPerRow(surface) != driverRowBytes(width)) return {};
  const int fd = ownDescriptor(_IOSurfaceCopyFileDescriptor(surface));
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0 ||
      uint64_t(status.st_size) < offset + driverImageBytes(width, height) ||
      !writeDriverHeaders(fd, uint64_t(status.st_size), offset, gpu.digest)) {
    if (fd >= 0) close(fd);
    return {};
  }
  return importDescriptor(fd, uint64_t(status.st_size), width, height);
}

void release(const Storage& storage) {
  if (storage.texture) realGL().deleteTextures(1, &storage.texture);
  if (storage.memoryObject) glDeleteMemoryObjectsEXT(1, &storage.memoryObject);
}

}  // namespace OpenGLBackend::SharedSurfaceStorage
