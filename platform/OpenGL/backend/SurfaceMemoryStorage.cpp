#include "SurfaceMemoryStorage.h"

#include <IOSurface/backend/IOSurfaceHooks.h>
#include <OpenGL/gl.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "PixelStoreScope.h"
#include "RealGL.h"

namespace OpenGLBackend::SurfaceMemoryStorage {
namespace {

// The record the driver reads at the start of the memory.
struct DriverRecord {
  uint64_t size;
  uint64_t offset;
  uint8_t driver[16];
};

// The first 16 bytes of the SHA-1 of "llvmpipe", the name the driver recognises its memory by.
constexpr uint8_t kLLVMpipeDigest[16] = {0x6c, 0xb9, 0xee, 0x07, 0x4a, 0x0b, 0xad, 0x7b,
                                         0x01, 0x2e, 0x1b, 0xe9, 0x69, 0x7e, 0x53, 0x0f};

constexpr uint64_t kRowAlignment = 64;
constexpr uint64_t kRowsPerBlock = 4;

uint64_t roundedUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }
uint64_t driverRowBytes(GLsizei width) { return roundedUp(uint64_t(width) * 4, kRowAlignment); }
uint64_t driverImageBytes(GLsizei width, GLsizei height) {
  return driverRowBytes(width) * roundedUp(uint64_t(height), kRowsPerBlock);
}

bool copiesAskedFor() {
  const char* value = std::getenv("MOXICAM_SURFACE_TEXTURES");
  return value && std::strcmp(value, "copied") == 0;
}

// Says once, for each reason, why surfaces are copied.
void sayCopied(const std::string& why) {
  static std::mutex sMutex;
  static std::set<std::string>* const sSaid = new std::set<std::string>;
  std::lock_guard<std::mutex> lock(sMutex);
  if (!sSaid->insert(why).second) return;
  std::fprintf(stderr, "OpenGL: %s; such surfaces are copied between memory and GL\n", why.c_str());
}

bool hasExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (extension && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

bool writeRecord(int fd, uint64_t size, uint64_t offset) {
  DriverRecord record{size, offset, {}};
  std::memcpy(record.driver, kLLVMpipeDigest, sizeof record.driver);
  return pwrite(fd, &record, sizeof record, 0) == ssize_t(sizeof record) &&
         pwrite(fd, &offset, sizeof offset, off_t(offset - sizeof offset)) == ssize_t(sizeof offset);
}

// A descriptor with a file position of its own: the driver seeks and reads it.
int ownDescriptor(int fd) {
  if (fd < 0) return -1;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int own = open(path.c_str(), O_RDWR | O_CLOEXEC);
  close(fd);
  return own;
}

// Imports the memory of fd (which the driver takes over) as the storage of the texture bound
// to target; 0 when the driver refuses it.
GLuint importInto(GLenum target, int fd, uint64_t size, GLenum internalFormat, GLsizei width,
                  GLsizei height) {
  GLuint memoryObject = 0;
  glCreateMemoryObjectsEXT(1, &memoryObject);
  glImportMemoryFdEXT(memoryObject, size, GL_HANDLE_TYPE_OPAQUE_FD_EXT, fd);
  glTexParameteri(target, GL_TEXTURE_TILING_EXT, GL_LINEAR_TILING_EXT);
  glTexStorageMem2DEXT(target, 1, internalFormat, width, height, memoryObject, 0);
  // Asked of the texture: the driver may refuse the memory without an error of its own.
  GLint immutable = GL_FALSE;
  glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
  if (immutable == GL_TRUE) return memoryObject;
  glDeleteMemoryObjectsEXT(1, &memoryObject);
  return 0;
}

// Imports a small memory laid out as a surface's, with rows that tell each other apart, and
// checks that the texture shows them where the driver's layout puts them.
bool probe(std::string& why) {
  constexpr GLsizei kWidth = 5, kHeight = 6;
  const uint64_t offset = uint64_t(sysconf(_SC_PAGESIZE));
  const uint64_t size = offset + driverImageBytes(kWidth, kHeight);
  int fd = memfd_create("OpenGL probe", MFD_CLOEXEC);
  bool written = fd >= 0 && ftruncate(fd, off_t(size)) == 0 && writeRecord(fd, size, offset);
  for (GLsizei y = 0; written && y < kHeight; ++y) {
    const uint8_t first[4] = {uint8_t(y), 2, 3, 4};
    written =
        pwrite(fd, first, sizeof first, off_t(offset + y * driverRowBytes(kWidth))) == ssize_t(sizeof first);
  }
  if (!written) {
    if (fd >= 0) close(fd);
    why = "there is no memory to try the GL driver's memory objects with";
    return false;
  }
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  realGL().bindTexture(GL_TEXTURE_2D, texture);
  const GLuint memoryObject = importInto(GL_TEXTURE_2D, fd, size, GL_RGBA8, kWidth, kHeight);
  uint8_t texels[kWidth * kHeight * 4] = {};
  if (memoryObject) {
    PixelStoreScope pack(PixelStoreScope::Pack, 0);
    realGL().getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  }
  realGL().bindTexture(GL_TEXTURE_2D, GLuint(bound));
  realGL().deleteTextures(1, &texture);
  if (memoryObject) glDeleteMemoryObjectsEXT(1, &memoryObject);
  if (!memoryObject) {
    why = "the GL driver does not take memory laid out for it as a texture's storage";
    return false;
  }
  for (GLsizei y = 0; y < kHeight; ++y) {
    const uint8_t* texel = &texels[y * kWidth * 4];
    if (texel[0] != y || texel[1] != 2 || texel[2] != 3 || texel[3] != 4) {
      why = "the GL driver lays out a texture over memory otherwise than expected";
      return false;
    }
  }
  return true;
}

// Whether the driver takes a surface's memory at all, asked once on the first context.
bool driverTakesMemory() {
  static bool sTakes = false;
  static std::once_flag sOnce;
  std::call_once(sOnce, [] {
    std::string why;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!hasExtension("GL_EXT_memory_object") || !hasExtension("GL_EXT_memory_object_fd"))
      why = "the GL driver takes no memory from a descriptor (GL_EXT_memory_object_fd)";
    else if (!renderer || std::strncmp(renderer, "llvmpipe", 8) != 0)
      why = std::string("the GL driver (") + (renderer ? renderer : "unnamed") +
            ") takes only memory that it made itself";
    else
      sTakes = probe(why);
    if (!sTakes) sayCopied(why);
  });
  return sTakes;
}

// The texture format of bytes B, G, R, A: a GLES name, which a desktop GL may offer too.
constexpr GLenum kBGRA8 = 0x93A1;

bool formatSupported(GLenum target, GLenum format) {
  GLint supported = GL_FALSE;
  glGetInternalformativ(target, format, GL_INTERNALFORMAT_SUPPORTED, 1, &supported);
  return supported == GL_TRUE;
}

struct Format {
  GLenum internalFormat = GL_NONE;  // GL_NONE: the GL has none
  bool exchanged = false;
};

// The texture format whose texels are the surface's bytes as they lie, or, for bytes B, G, R, A
// where the GL has no format of their own, R, G, B, A with red and blue exchanged.
Format storageFormat(GLenum target, const SurfacePixelLayout& layout) {
  const bool alpha = layout.internalFormat == GL_RGBA || layout.internalFormat == GL_RGBA8 ||
                     layout.internalFormat == GL_SRGB8_ALPHA8;
  const bool bytesInOrder = layout.type == GL_UNSIGNED_BYTE || layout.type == GL_UNSIGNED_INT_8_8_8_8_REV;
  if (layout.bytesPerPixel != 4 || !alpha || !bytesInOrder) return {};
  const bool sRGB = layout.internalFormat == GL_SRGB8_ALPHA8;
  if (layout.format == GL_BGRA && !sRGB && formatSupported(target, kBGRA8)) return {kBGRA8, false};
  return {sRGB ? GLenum(GL_SRGB8_ALPHA8) : GLenum(GL_RGBA8), layout.format == GL_BGRA};
}

// Sampling gives red what the memory holds as blue, and blue what it holds as red.
void sampleExchanged(GLenum target) {
  glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
  glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GL_RED);
}

}  // namespace

Storage give(GLenum target, const SurfacePixelLayout& layout, GLsizei width, GLsizei height,
             IOSurfaceRef surface) {
  if (copiesAskedFor() || !driverTakesMemory()) return {};
  const Format format = storageFormat(target, layout);
  if (format.internalFormat == GL_NONE) return {};
  const uint64_t offset = _IOSurfaceGetPixelOffset(surface);
  if (IOSurfaceGetBytesPerRow(surface) != driverRowBytes(width)) {
    sayCopied("a surface's rows are not whole 64-byte lines, as the GL driver's rows are");
    return {};
  }
  const int fd = ownDescriptor(_IOSurfaceCopyFileDescriptor(surface));
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0 || offset < sizeof(DriverRecord) + sizeof(uint64_t) ||
      !writeRecord(fd, uint64_t(status.st_size), offset)) {
    if (fd >= 0) close(fd);
    sayCopied("a surface's memory cannot be handed to the GL driver");
    return {};
  }
  if (uint64_t(status.st_size) < offset + driverImageBytes(width, height)) {
    close(fd);
    sayCopied("a surface's memory ends before the GL driver's last block of four rows");
    return {};
  }
  const GLuint memoryObject =
      importInto(target, fd, uint64_t(status.st_size), format.internalFormat, width, height);
  if (memoryObject && format.exchanged) sampleExchanged(target);
  return {memoryObject, memoryObject && format.exchanged};
}

void release(GLuint memoryObject, IOSurfaceRef surface) {
  // Drawing still queued may reach the memory, which the driver unmaps at once.
  glFinish();
  // The driver finds the start of its mapping again from the memory itself: any process that
  // maps the surface could have changed those bytes since.
  const int fd = _IOSurfaceCopyFileDescriptor(surface);
  struct stat status;
  if (fd >= 0 && fstat(fd, &status) == 0)
    writeRecord(fd, uint64_t(status.st_size), _IOSurfaceGetPixelOffset(surface));
  if (fd >= 0) close(fd);
  glDeleteMemoryObjectsEXT(1, &memoryObject);
}

}  // namespace OpenGLBackend::SurfaceMemoryStorage
