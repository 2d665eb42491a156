/*
 * Wraps a CGL context and connects its drawable to an NSView. Each wrapper is recorded in a
 * process-wide registry, under its CGL context for currentContext and under an integer presenter
 * key. The drawable is given that key instead of the object's address. When GL presents a frame,
 * present looks the key up, copies the pixels into a CGImage and paints them over the view's place
 * in the window's backing store, on the main thread. Construction registers the wrapper, the
 * destructor unregisters it before detaching the drawable, and setView or update re-attach the
 * drawable at the view's current bounds size.
 */
#include "NSOpenGLContext.h"

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSThread.h>
#include <OpenGL/backend/CGLDrawable.h>
#include <dispatch/dispatch.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "NSGraphicsContext.h"
#include "NSView.h"
#include "NSWindow.h"

OBJC_CLASS_DEFINE(NSOpenGLContext)

namespace {

// Which object stands for each CGL context, for currentContext, and the contexts that
// presenters may reach, by keys that are never used twice.
struct ContextRegistry {
  // Guards all three members below, since present can run on any thread.
  std::mutex mutex;
  // Non-owning pointers; an entry is removed only by the destructor of the wrapper it names.
  std::map<CGLContextObj, NSOpenGLContext*> byContext;
  // Weak, so a present that races with a wrapper's destruction gets null instead of a freed
  // object.
  std::map<uintptr_t, WeakPtr<NSOpenGLContext>> byPresenterKey;
  // Pre-incremented before use, so the first key handed out is 1.
  uintptr_t lastPresenterKey = 0;
};

ContextRegistry& registry() {
  // Never deleted, so the registry stays valid for any call made while statics are being
  // destroyed.
  static ContextRegistry* const sRegistry = new ContextRegistry;
  return *sRegistry;
}

// Release callback of the data provider: frees the malloc'd copy once the image no longer needs
// it.
void freePixels(void*, const void* data, size_t) { std::free(const_cast<void*>(data)); }

// A picture of presented pixels ('BGRA', rows from the top), owning a copy of them.
CGImageRef createImage(const void* pixels, size_t width, size_t height, size_t bytesPerRow) {
  // For example, 640 by 480 with 2560 bytes per row copies 1,228,800 bytes.
  const size_t size = bytesPerRow * height;
  // malloc(0) may return null, so an empty picture asks for one byte rather than reporting a
  // failure.
  void* copy = std::malloc(size ? size : 1);
  if (!copy) return nullptr;
  std::memcpy(copy, pixels, size);
  // From here the provider owns the copy; only if it cannot be made is the copy freed here.
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, copy, size, freePixels);
  if (!provider) {
    std::free(copy);
    return nullptr;
  }
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // 8 bits per component and 32 per pixel, little-endian with alpha first, which is BGRA byte
  // order in memory.
  CGImageRef image = CGImageCreate(width, height, 8, 32, bytesPerRow, space,
                                   kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst, provider,
                                   nullptr, false, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  // The image holds its own references, so releasing these leaves it the sole owner of the pixels.
  CGDataProviderRelease(provider);
  return image;
}

// Paints the picture over the view's place in its window's backing store, as GL shows a
// drawable: it replaces what was there. The place is in the window's base coordinates, also
// when a view's drawing (a focus, a drawRect) has moved the backing store's coordinates.
void paintIntoWindow(NSView* view, CGImageRef image) {
  NSWindow* window = view->window();
  if (!window) return;
  NSGraphicsContext* graphics = window->graphicsContext();
  CGContextRef context = graphics ? graphics->CGContext() : nullptr;
  if (!context) return;
  // Converting to a nil view yields the rectangle in the window's base coordinates.
  const NSRect place = view->convertRect_toView(view->bounds(), nullptr);
  CGContextSaveGState(context);
  // Multiplying by the inverse of the current CTM resets user space to the backing store's base
  // space, undoing any translation a focused view left behind.
  CGContextConcatCTM(context, CGAffineTransformInvert(CGContextGetCTM(context)));
  // Copy mode replaces the destination pixels, alpha included, instead of compositing over them.
  CGContextSetBlendMode(context, kCGBlendModeCopy);
  CGContextDrawImage(context, CGRectMake(place.origin.x, place.origin.y, place.size.width, place.size.height),
                     image);
  CGContextRestoreGState(context);
  window->flushWindow();
}

}  // namespace

NSOpenGLContext* NSOpenGLContext::initWithFormat_shareContext(NSOpenGLPixelFormat* format,
                                                              NSOpenGLContext* shareContext) {
  ::CGLContextObj context = nullptr;
  // A null format leaves context null, so the call falls through to the failure path.
  if (format)
    CGLCreateContext(format->CGLPixelFormatObj(), shareContext ? shareContext->CGLContextObj() : nullptr,
                     &context);
  if (!context) {
    // A failed initializer releases the allocated object and returns null.
    release();
    return nullptr;
  }
  NSOpenGLContext* made = initWithCGLContextObj(context);
  // initWithCGLContextObj retained the context itself, so the reference from CGLCreateContext is
  // dropped here.
  CGLReleaseContext(context);
  return made;
}

NSOpenGLContext* NSOpenGLContext::initWithCGLContextObj(::CGLContextObj context) {
  if (!context) {
    release();
    return nullptr;
  }
  mContext = CGLRetainContext(context);
  // adopt takes over the +1 reference from the pixel format's initializer.
  mPixelFormat = adopt(NSOpenGLPixelFormat::alloc()->initWithCGLPixelFormatObj(CGLGetPixelFormat(context)));
  ContextRegistry& contexts = registry();
  std::lock_guard<std::mutex> lock(contexts.mutex);
  // A second wrapper for the same CGL context replaces the first here; the first one's destructor
  // then leaves this entry alone, because it checks that the entry is its own.
  contexts.byContext[context] = this;
  mPresenterKey = ++contexts.lastPresenterKey;
  contexts.byPresenterKey.emplace(mPresenterKey, WeakPtr<NSOpenGLContext>(this));
  return this;
}

NSOpenGLContext::~NSOpenGLContext() {
  // A null context means initialization failed before anything was registered or retained.
  if (!mContext) return;
  {
    ContextRegistry& contexts = registry();
    std::lock_guard<std::mutex> lock(contexts.mutex);
    auto found = contexts.byContext.find(mContext);
    if (found != contexts.byContext.end() && found->second == this) contexts.byContext.erase(found);
    // Once the key is erased, a present that carries it finds no context and does nothing.
    contexts.byPresenterKey.erase(mPresenterKey);
  }
  _CGLDetachDrawable(mContext);
  CGLReleaseContext(mContext);
}

void NSOpenGLContext::makeCurrentContext() { CGLSetCurrentContext(mContext); }

NSOpenGLContext* NSOpenGLContext::currentContext() {
  ::CGLContextObj current = CGLGetCurrentContext();
  if (!current) return nullptr;
  ContextRegistry& contexts = registry();
  std::lock_guard<std::mutex> lock(contexts.mutex);
  auto found = contexts.byContext.find(current);
  // The entry is a raw pointer; if tryRetain fails, null is returned instead of that object.
  if (found == contexts.byContext.end() || !found->second->tryRetain()) return nullptr;
  // Retained, then autoreleased, so the caller gets an object that stays alive until the pool
  // drains without owning it.
  return static_cast<NSOpenGLContext*>(found->second->autorelease());
}

void NSOpenGLContext::clearCurrentContext() { CGLSetCurrentContext(nullptr); }

void NSOpenGLContext::setView(NSView* view) {
  mView = view;
  if (view)
    attachDrawable();
  else
    _CGLDetachDrawable(mContext);
}

void NSOpenGLContext::attachDrawable() {
  RefPtr<NSView> view = mView.get();
  if (!view) return;
  const NSRect bounds = view->bounds();
  // Sizes are truncated, so a width of 100.7 gives a 100-pixel drawable. The presenter key, not
  // this, is the callback's info, so present can only reach the wrapper through the registry.
  _CGLAttachDrawable(mContext, static_cast<GLint>(bounds.size.width), static_cast<GLint>(bounds.size.height),
                     &NSOpenGLContext::present, reinterpret_cast<void*>(mPresenterKey));
}

void NSOpenGLContext::update() {
  // Re-attaching at the current bounds keeps the drawable's size in step with the view after a
  // resize.
  if (mView) attachDrawable();
}

void NSOpenGLContext::flushBuffer() { CGLFlushDrawable(mContext); }

void NSOpenGLContext::present(void* info, const void* pixels, size_t width, size_t height,
                              size_t bytesPerRow) {
  RefPtr<NSOpenGLContext> context;
  {
    ContextRegistry& contexts = registry();
    std::lock_guard<std::mutex> lock(contexts.mutex);
    auto found = contexts.byPresenterKey.find(reinterpret_cast<uintptr_t>(info));
    if (found != contexts.byPresenterKey.end()) context = found->second.get();
  }
  // The RefPtrs keep the context and its view alive after the lock is released.
  RefPtr<NSView> view = context ? context->mView.get() : nullptr;
  if (!view) return;
  // The pixels are copied into the image before any dispatch, so painting does not rely on the
  // caller's buffer after present returns.
  CGImageRef image = createImage(pixels, width, height, bytesPerRow);
  if (!image) return;
  if (NSThread::isMainThread()) {
    paintIntoWindow(view.get(), image);
    CGImageRelease(image);
    return;
  }
  // The block captures a raw pointer, so the view is retained by hand here and released inside the
  // block.
  view->retain();
  dispatch_async(dispatch_get_main_queue(), [view = view.get(), image] {
    paintIntoWindow(view, image);
    CGImageRelease(image);
    view->release();
  });
}

void NSOpenGLContext::setValues_forParameter(const GLint* values, NSOpenGLContextParameter parameter) {
  CGLSetParameter(mContext, static_cast<CGLContextParameter>(parameter), values);
}

void NSOpenGLContext::getValues_forParameter(GLint* values, NSOpenGLContextParameter parameter) const {
  CGLGetParameter(mContext, static_cast<CGLContextParameter>(parameter), values);
}

GLint NSOpenGLContext::currentVirtualScreen() const {
  // Stays 0 if CGL does not fill it in.
  GLint screen = 0;
  CGLGetVirtualScreen(mContext, &screen);
  return screen;
}

void NSOpenGLContext::setCurrentVirtualScreen(GLint screen) { CGLSetVirtualScreen(mContext, screen); }

void NSOpenGLContext::createTexture_fromView_internalFormat(GLenum target, NSView* view, GLenum format) {
  if (!view) return;
  const NSRect frame = view->frame();
  const auto width = static_cast<size_t>(view->bounds().size.width);
  const auto height = static_cast<size_t>(view->bounds().size.height);
  // A view with a truncated width or height of zero leaves the texture untouched.
  if (width == 0 || height == 0) return;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // With null data the bitmap context allocates its own rows of width * 4 bytes.
  CGContextRef bitmap = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space,
                                              kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
  CGColorSpaceRelease(space);
  if (!bitmap) return;
  // The view draws as it would in its superview, moved so that its frame starts at the origin.
  CGContextTranslateCTM(bitmap, -frame.origin.x, -frame.origin.y);
  view->drawInContext(bitmap);
  const auto* rows = static_cast<const uint8_t*>(CGBitmapContextGetData(bitmap));
  // Bitmap rows run from the top, GL rows from the bottom.
  std::vector<uint8_t> bottomUp(width * 4 * height);
  for (size_t row = 0; row < height; ++row)
    std::memcpy(&bottomUp[row * width * 4], rows + (height - 1 - row) * CGBitmapContextGetBytesPerRow(bitmap),
                width * 4);
  CGContextRelease(bitmap);
  // Leaves this context current; the texture goes to whatever texture is bound to target in it.
  CGLSetCurrentContext(mContext);
  GLint alignment = 4;
  // The caller's unpack alignment is saved and restored below; rows of width * 4 bytes always suit
  // an alignment of 4.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(target, 0, static_cast<GLint>(format), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bottomUp.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}
