/*
 * Makes surfaces in a class's pixel format and keeps a rectangle texture bound to one. The format
 * comes from the receiving class's Meta, so a subclass can change it: surfaceProperties builds the
 * format dictionary, and surfaceWithSurfaceWidth_surfaceHeight_globalShared adds the size and the
 * global flag. During init, setSurface stores the surface before the texture has a name, so
 * binding waits for initTextureProperties. Later setSurface calls rebind through bindSurface.
 * mSurfaceGuard guards mSurface, and code that works outside the lock takes a retained copy from
 * surfaceCopy.
 */
#include "NSOGLTextureIOSurface.h"

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <OpenGL/CGLIOSurface.h>
#include <objc/ClassMethods.h>

#include <cstring>

#include "OpenGLErrors.h"
#include "OpenGLSomeContext.h"
#include "UIOSurfaceAPI.h"
#include "namespace_OpenGL_CGLContextState.h"

OBJC_CLASS_DEFINE(NSOGLTextureIOSurface)

namespace {

// The dictionary's type callbacks retain the number, so the creation reference is released at
// once.
void setNumber(CFMutableDictionaryRef dictionary, CFStringRef key, long long value) {
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberLongLongType, &value);
  CFDictionarySetValue(dictionary, key, number);
  CFRelease(number);
}

}  // namespace

const NSOGLTextureIOSurface::Meta& NSOGLTextureIOSurface::meta(Class cls) {
  return objc::classMethods<NSOGLTextureIOSurface>(cls);
}

CFMutableDictionaryRef NSOGLTextureIOSurface::surfaceProperties(Class cls) {
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (!properties) return nullptr;
  // Both values are asked of cls, so a subclass's Meta decides the format.
  setNumber(properties, kIOSurfacePixelFormat, meta(cls).surfaceCVPixelBufferPixelFormatType(cls));
  setNumber(properties, kIOSurfaceBytesPerElement,
            static_cast<long long>(meta(cls).surfaceCVPixelBufferPixelFormatTypeBytesPerElement(cls)));
  return properties;
}

IOSurfaceRef NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight_globalShared(int width, int height,
                                                                                       bool globalShared,
                                                                                       Class cls) {
  CFMutableDictionaryRef properties = surfaceProperties(cls);
  if (!properties) return nullptr;
  setNumber(properties, kIOSurfaceWidth, width);
  setNumber(properties, kIOSurfaceHeight, height);
  CFDictionarySetValue(properties, kIOSurfaceIsGlobal, globalShared ? kCFBooleanTrue : kCFBooleanFalse);
  // The surface is made from an immutable copy. Both dictionaries are released, so the caller owns
  // only the returned surface, or null.
  CFDictionaryRef frozen = CFDictionaryCreateCopy(nullptr, properties);
  CFRelease(properties);
  if (!frozen) return nullptr;
  IOSurfaceRef surface = IOSurfaceCreate(frozen);
  CFRelease(frozen);
  return surface;
}

IOSurfaceRef NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight(int width, int height, Class cls) {
  return surfaceWithSurfaceWidth_surfaceHeight_globalShared(width, height, false, cls);
}

NSOGLTextureIOSurface* NSOGLTextureIOSurface::textureWithIOSurface(IOSurfaceRef surface) {
  NSOGLTextureIOSurface* texture = NSOGLTextureIOSurface::alloc()->initWithIOSurface(surface);
  // Init releases the object and answers null for a null surface, so only a live texture is
  // autoreleased.
  return texture ? static_cast<NSOGLTextureIOSurface*>(texture->autorelease()) : nullptr;
}

NSOGLTextureIOSurface* NSOGLTextureIOSurface::copyTextureWithIOSurfaceWithManagedUseCount(
    IOSurfaceRef surface) {
  // Not autoreleased; the caller owns the result.
  return NSOGLTextureIOSurface::alloc()->initWithIOSurface_manageUseCount(surface, true);
}

NSOGLTextureIOSurface* NSOGLTextureIOSurface::initWithIOSurface(IOSurfaceRef surface) {
  return initWithIOSurface_manageUseCount(surface, false);
}

NSOGLTextureIOSurface* NSOGLTextureIOSurface::initWithIOSurface_manageUseCount(IOSurfaceRef surface,
                                                                               bool manageUseCount) {
  // The object from alloc is released here, so a caller of init must not use it after a null
  // answer.
  if (!surface) {
    release();
    return nullptr;
  }
  // Set before setSurface, so that the first surface's use count is raised too.
  mManageSurfaceUseCount = manageUseCount;
  // The texture takes the surface's size.
  const auto width = static_cast<uint32_t>(IOSurfaceGetWidth(surface));
  const auto height = static_cast<uint32_t>(IOSurfaceGetHeight(surface));
  // No texture name exists yet, so bindSurface returns early; the surface waits for
  // initTextureProperties.
  setSurface(surface);
  initWithTextureTarget_textureWidth_textureHeight(GL_TEXTURE_RECTANGLE_ARB, width, height);
  return this;
}

void NSOGLTextureIOSurface::initTextureProperties() {
  NSOGLTextureBase::initTextureProperties();
  // Runs after the base properties are set, binding the new texture to the stored surface.
  textureUpdateWithSurface();
}

void NSOGLTextureIOSurface::textureUpdateWithSurface() {
  // The adopted copy keeps the surface alive even if another thread's setSurface releases mSurface
  // meanwhile.
  RefPtr<__IOSurface> surface = adopt(surfaceCopy());
  if (!surface) return;
  OpenGL::CGLContextState guard;
  // With no context from the guard, nothing is bound.
  if (!guard.contextObj()) return;
  const Meta& format = meta(classObject());
  const Class cls = classObject();
  // Attaches plane 0 of the surface to whatever texture is bound on the target now, at the
  // texture's current size.
  CGLTexImageIOSurface2D(guard.contextObj(), textureTarget(),
                         format.textureTexImageIOSurface2D_internal_format(cls),
                         static_cast<GLsizei>(textureWidth()), static_cast<GLsizei>(textureHeight()),
                         format.textureTexImageIOSurface2D_format(cls),
                         format.textureTexImageIOSurface2D_type(cls), surface.get(), 0);
  OpenGL::drainErrors();
}

bool NSOGLTextureIOSurface::textureUpdate() {
  // Nothing is uploaded, since the texture shows the surface itself; the update flag is only
  // cleared, and the answer is always true.
  if (textureUpdateNeeded()) setTextureUpdateNeeded(false);
  return true;
}

IOSurfaceRef NSOGLTextureIOSurface::surface() const {
  std::lock_guard<std::recursive_mutex> guard(mSurfaceGuard);
  return mSurface;
}

IOSurfaceRef NSOGLTextureIOSurface::surfaceCopy() const {
  std::lock_guard<std::recursive_mutex> guard(mSurfaceGuard);
  // A +1 reference for the caller, or null.
  if (mSurface) CFRetain(mSurface);
  return mSurface;
}

void NSOGLTextureIOSurface::setSurface(IOSurfaceRef surface) {
  bool changed = false;
  {
    std::lock_guard<std::recursive_mutex> guard(mSurfaceGuard);
    // The same surface again changes nothing: no rebind, and the use count is untouched.
    if (surface == mSurface) return;
    if (mSurface) {
      // Lowering the use count before the release pairs it with the raise made when this surface
      // was taken.
      if (mManageSurfaceUseCount) UIOSurfaceAPI::surfaceDecrementUseCount(mSurface);
      CFRelease(mSurface);
    }
    mSurface = surface;
    if (surface) {
      CFRetain(surface);
      if (mManageSurfaceUseCount) UIOSurfaceAPI::surfaceIncrementUseCount(surface);
    }
    changed = true;
  }
  // The rebind happens outside the lock. A null surface, as at dealloc, binds nothing.
  if (changed && surface) bindSurface();
}

void NSOGLTextureIOSurface::bindSurface() {
  // Before the texture has a name (during init) there is nothing to bind yet.
  if (textureName() == kNoTextureName || textureName() == 0) return;
  const uint32_t width = static_cast<uint32_t>(IOSurfaceGetWidth(surface()));
  const uint32_t height = static_cast<uint32_t>(IOSurfaceGetHeight(surface()));
  OpenGL::inSomeContext([&] {
    setTextureWidth(width);
    setTextureHeight(height);
    // textureUpdateWithSurface acts on whatever is bound to the target, so this texture is bound
    // first and the earlier binding restored after.
    const GLint remembered = currentBinding();
    glBindTexture(textureTarget(), textureName());
    textureUpdateWithSurface();
    restoreBinding(remembered);
    // Lets a subclass reattach the possibly new texture object, with the context still current.
    surfaceRebound();
    OpenGL::drainErrors();
  });
}

bool NSOGLTextureIOSurface::setSurfacePixelsValue_withSyncLock(int64_t value, bool) {
  RefPtr<__IOSurface> surface = adopt(surfaceCopy());
  if (!surface) return false;
  // If the lock fails, nothing is written.
  if (IOSurfaceLock(surface.get(), 0, nullptr) != kIOReturnSuccess) return false;
  void* base = IOSurfaceGetBaseAddress(surface.get());
  // Only the low byte is used: 0x1FF fills with 0xFF. The whole allocation is filled, including
  // any row padding.
  if (base) std::memset(base, static_cast<int>(value & 0xFF), IOSurfaceGetAllocSize(surface.get()));
  IOSurfaceUnlock(surface.get(), 0, nullptr);
  // False when the surface had no base address; it is unlocked either way.
  return base != nullptr;
}

void NSOGLTextureIOSurface::dealloc() {
  // Drops the surface's retain, and its use count when managed, before the base class tears down
  // the texture.
  setSurface(nullptr);
  NSOGLTextureBase::dealloc();
}

const __CFString* NSOGLTextureIOSurface::copyDescription() const {
  CFStringRef base = NSOGLTextureBase::copyDescription();
  CFStringRef description = CFStringCreateWithFormat(
      nullptr, nullptr, CFSTR("NSOGLTextureIOSurface{%lx,manageUseCount:%d {%@}}"),
      reinterpret_cast<unsigned long>(surface()), mManageSurfaceUseCount ? 1 : 0, base);
  // The formatted string already holds the base description, so this reference is released.
  CFRelease(base);
  return description;
}
