#include "SurfaceTextures.h"

#include <objc/RefPtr.h>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "PixelStoreScope.h"
#include "RealGL.h"
#include "SurfaceCopyCounter.h"
#include "SurfaceMemoryStorage.h"

namespace OpenGLBackend::SurfaceTextures {
namespace {

struct Binding {
  RefPtr<__IOSurface> surface;
  GLenum target;
  SurfacePixelLayout layout;
  GLsizei width;
  GLsizei height;
  // The surface's seed that the texture's contents match.
  uint32_t seed;
  // The memory object that gives the texture the surface's own memory as its storage; 0 when
  // the two are copied.
  GLuint memoryObject = 0;
  // Whether GL holds the surface's B, G, R, A bytes in that memory as R, G, B, A.
  bool exchanged = false;
  // Whether GL draws into that memory now, holding the surface's write lock meanwhile, as a CPU
  // writer would: a reader in another process that finds it held knows the frame is unfinished.
  bool drawing = false;
};

struct Table {
  std::mutex mutex;
  std::unordered_map<GLuint, Binding> bindings;
  // Lets the hooks pass by without the lock while no texture shows a surface.
  std::atomic<size_t> size{0};
};

Table& table() {
  static Table* const sTable = new Table;
  return *sTable;
}

bool find(GLuint texture, Binding& out) {
  Table& t = table();
  if (t.size.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard<std::mutex> lock(t.mutex);
  auto found = t.bindings.find(texture);
  if (found == t.bindings.end()) return false;
  out = found->second;
  return true;
}

void recordSeed(GLuint texture, const Binding& binding, uint32_t seed, bool drawing = false) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto found = t.bindings.find(texture);
  if (found == t.bindings.end() || found->second.surface != binding.surface) return;
  found->second.seed = seed;
  found->second.drawing = drawing;
}

// Forgets the texture's surface; answers what it was bound to.
Binding erase(GLuint texture) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Binding erased{};
  auto found = t.bindings.find(texture);
  if (found == t.bindings.end()) return erased;
  erased = std::move(found->second);
  t.bindings.erase(found);
  t.size = t.bindings.size();
  return erased;
}

GLenum bindingQuery(GLenum target) {
  switch (target) {
    case GL_TEXTURE_2D:
      return GL_TEXTURE_BINDING_2D;
    case GL_TEXTURE_RECTANGLE_ARB:
      return GL_TEXTURE_BINDING_RECTANGLE_ARB;
    default:
      return GL_NONE;
  }
}

// Memory rows become texture rows, into the texture bound to the binding's target: a new image
// (define) or new contents of the image it has. The surface is locked for reading meanwhile.
uint32_t upload(const Binding& binding, bool define) {
  countSurfaceCopy();
  IOSurfaceRef surface = binding.surface.get();
  uint32_t seed = 0;
  IOSurfaceLock(surface, kIOSurfaceLockReadOnly, &seed);
  const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface));
  const size_t rowBytes = IOSurfaceGetBytesPerRow(surface);
  const SurfacePixelLayout& layout = binding.layout;
  const RealGL& gl = realGL();
  if (rowBytes % layout.bytesPerPixel == 0) {
    PixelStoreScope unpack(PixelStoreScope::Unpack, static_cast<GLint>(rowBytes / layout.bytesPerPixel));
    if (define)
      gl.texImage2D(binding.target, 0, layout.internalFormat, binding.width, binding.height, 0, layout.format,
                    layout.type, base);
    else
      gl.texSubImage2D(binding.target, 0, 0, 0, binding.width, binding.height, layout.format, layout.type,
                       base);
  } else {
    PixelStoreScope unpack(PixelStoreScope::Unpack, 0);
    if (define)
      gl.texImage2D(binding.target, 0, layout.internalFormat, binding.width, binding.height, 0, layout.format,
                    layout.type, nullptr);
    for (GLsizei row = 0; row < binding.height; ++row)
      gl.texSubImage2D(binding.target, 0, 0, row, binding.width, 1, layout.format, layout.type,
                       base + row * rowBytes);
  }
  IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
  return seed;
}

// What the bound draw framebuffer holds becomes the surface's memory.
uint32_t readBack(const Binding& binding, GLuint framebuffer) {
  countSurfaceCopy();
  IOSurfaceRef surface = binding.surface.get();
  IOSurfaceLock(surface, 0, nullptr);
  auto* base = static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surface));
  const size_t rowBytes = IOSurfaceGetBytesPerRow(surface);
  const SurfacePixelLayout& layout = binding.layout;
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  realGL().bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  if (rowBytes % layout.bytesPerPixel == 0) {
    PixelStoreScope pack(PixelStoreScope::Pack, static_cast<GLint>(rowBytes / layout.bytesPerPixel));
    realGL().readPixels(0, 0, binding.width, binding.height, layout.format, layout.type, base);
  } else {
    PixelStoreScope pack(PixelStoreScope::Pack, 0);
    for (GLsizei row = 0; row < binding.height; ++row)
      realGL().readPixels(0, row, binding.width, 1, layout.format, layout.type, base + row * rowBytes);
  }
  realGL().bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  uint32_t seed = 0;
  IOSurfaceUnlock(surface, 0, &seed);
  return seed;
}

// A new surface for the draw that just left it, in every process: the drawing is in the
// memory by now, and the seed moves as after a CPU writer's unlock.
uint32_t drawingFinished(const Binding& binding) {
  glFinish();
  IOSurfaceRef surface = binding.surface.get();
  if (!binding.drawing) IOSurfaceLock(surface, 0, nullptr);
  uint32_t seed = 0;
  IOSurfaceUnlock(surface, 0, &seed);
  return seed;
}

// Lets go of what a texture that no longer shows its surface held of it.
void letGo(const Binding& binding) {
  if (binding.drawing) {
    glFinish();
    IOSurfaceUnlock(binding.surface.get(), 0, nullptr);
  }
  if (binding.memoryObject) SurfaceMemoryStorage::release(binding.memoryObject, binding.surface.get());
}

// The texture that the first colour attachment of the framebuffer bound to target is; 0 when it
// is none.
GLuint drawnTexture(GLenum target = GL_DRAW_FRAMEBUFFER) {
  GLint type = GL_NONE, name = 0;
  glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                        &type);
  if (type != GL_TEXTURE) return 0;
  glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                        &name);
  return static_cast<GLuint>(name);
}

bool exchanged(GLuint texture) {
  Binding binding;
  return texture != 0 && find(texture, binding) && binding.exchanged;
}

// A texture over a surface's memory cannot be given other storage: its name gets a new texture
// object with the same sampling, bound to target, and the memory goes once the old object is gone.
void renewTextureObject(GLenum target, GLuint texture, const Binding& shared) {
  GLint filters[4] = {};
  const GLenum names[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                           GL_TEXTURE_WRAP_T};
  for (int i = 0; i < 4; ++i) glGetTexParameteriv(target, names[i], &filters[i]);
  glFinish();
  realGL().deleteTextures(1, &texture);
  // In a compatibility context a name that is bound again gets a new object.
  realGL().bindTexture(target, texture);
  for (int i = 0; i < 4; ++i) glTexParameteri(target, names[i], filters[i]);
  letGo(shared);
}

}  // namespace

void attach(GLenum target, GLuint texture, const SurfacePixelLayout& layout, GLsizei width, GLsizei height,
            IOSurfaceRef surface) {
  const Binding previous = erase(texture);
  if (previous.memoryObject) renewTextureObject(target, texture, previous);
  Binding binding{RefPtr<__IOSurface>(surface), target, layout, width, height, 0};
  const SurfaceMemoryStorage::Storage storage =
      SurfaceMemoryStorage::give(target, layout, width, height, surface);
  binding.memoryObject = storage.memoryObject;
  binding.exchanged = storage.exchanged;
  binding.seed = binding.memoryObject ? IOSurfaceGetSeed(surface) : upload(binding, true);
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.bindings.insert_or_assign(texture, std::move(binding));
  t.size = t.bindings.size();
}

void textureBound(GLenum target, GLuint texture) {
  Binding binding;
  if (texture == 0 || !find(texture, binding) || binding.target != target) return;
  const uint32_t seed = IOSurfaceGetSeed(binding.surface.get());
  if (seed == binding.seed) return;
  // A texture over the surface's memory already holds what the writer put there.
  recordSeed(texture, binding, binding.memoryObject ? seed : upload(binding, false));
}

void drawFramebufferChanging(GLuint next) {
  if (table().size.load(std::memory_order_relaxed) == 0) return;
  GLint current = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &current);
  if (current == 0 || static_cast<GLuint>(current) == next) return;
  const GLuint drawn = drawnTexture();
  Binding binding;
  if (drawn == 0 || !find(drawn, binding)) return;
  if (binding.memoryObject) {
    recordSeed(drawn, binding, drawingFinished(binding));
    return;
  }
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;
  recordSeed(drawn, binding, readBack(binding, static_cast<GLuint>(current)));
}

void drawFramebufferBound() {
  if (table().size.load(std::memory_order_relaxed) == 0) return;
  GLint current = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &current);
  const GLuint drawn = current == 0 ? 0 : drawnTexture();
  Binding binding;
  if (drawn == 0 || !find(drawn, binding) || !binding.memoryObject || binding.drawing) return;
  IOSurfaceLock(binding.surface.get(), 0, nullptr);
  recordSeed(drawn, binding, binding.seed, true);
}

void deleteTextures(GLsizei count, const GLuint* textures) {
  if (table().size.load(std::memory_order_relaxed) == 0 || !textures || count <= 0) {
    realGL().deleteTextures(count, textures);
    return;
  }
  std::vector<Binding> shared;
  for (GLsizei i = 0; i < count; ++i) {
    Binding erased = erase(textures[i]);
    if (erased.memoryObject || erased.drawing) shared.push_back(std::move(erased));
  }
  realGL().deleteTextures(count, textures);
  for (const Binding& binding : shared) letGo(binding);
}

void textureRespecified(GLenum target, GLint level) {
  const GLenum query = bindingQuery(target);
  if (level != 0 || query == GL_NONE || table().size.load(std::memory_order_relaxed) == 0) return;
  GLint texture = 0;
  glGetIntegerv(query, &texture);
  if (texture == 0) return;
  const Binding previous = erase(static_cast<GLuint>(texture));
  if (previous.memoryObject) renewTextureObject(target, static_cast<GLuint>(texture), previous);
}

bool framebufferExchanged(GLenum target) {
  if (table().size.load(std::memory_order_relaxed) == 0) return false;
  GLint bound = 0;
  glGetIntegerv(target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING,
                &bound);
  return bound != 0 && exchanged(drawnTexture(target));
}

bool boundTextureExchanged(GLenum target) {
  const GLenum query = bindingQuery(target);
  if (query == GL_NONE || table().size.load(std::memory_order_relaxed) == 0) return false;
  GLint texture = 0;
  glGetIntegerv(query, &texture);
  return exchanged(static_cast<GLuint>(texture));
}

}  // namespace OpenGLBackend::SurfaceTextures
