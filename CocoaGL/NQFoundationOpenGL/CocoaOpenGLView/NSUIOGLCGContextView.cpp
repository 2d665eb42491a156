/*
 * An AppKit view that draws through its own NSOpenGLContext, made from the shared pixel format and
 * sharing objects with the default shared context. Both initializers run the same setup, which
 * makes the context, reshapes and draws once, and subscribes the view to its own frame changes so
 * that each change reshapes the viewport. renderScene wraps the subclass drawing between a begin
 * step that makes the context current and an end step that runs the flush function and may flush
 * the buffer, calling OpenGL::drainErrors between the steps. Methods that need the context check
 * for it and do nothing when its creation failed.
 */
#include "NSUIOGLCGContextView.h"

#include <CoreMachDebug.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSString.h>
#include <OpenGL/gl.h>
#include <objc/MethodTable.h>

#include "NSOGLSharingContext.h"
#include "OpenGLErrors.h"
#include "namespace_OpenGL_CGLContextState.h"

OBJC_CLASS_DEFINE(NSUIOGLCGContextView)
OBJC_METHODS(NSUIOGLCGContextView,
             OBJC_METHOD("handleReshapeViewport:", &NSUIOGLCGContextView::handleReshapeViewport),
             OBJC_METHOD("applicationWillTerminate:", &NSUIOGLCGContextView::applicationWillTerminate))

#define VERIFY_TEXT(text) _CoreMachDebugVerifyBody(__FUNCTION__, __FILE__, __LINE__, " code : " text)

NSView* NSUIOGLCGContextView::initWithFrame(NSRect frame) {
  NSView::initWithFrame(frame);
  // Views made in code and views loaded from an archive get the same setup.
  initInstance();
  return this;
}

NSObject* NSUIOGLCGContextView::initWithCoder(NSCoder* coder) {
  NSView::initWithCoder(coder);
  initInstance();
  return this;
}

void NSUIOGLCGContextView::initInstance() {
  _glContext = nullptr;
  _glPixelFormat = nullptr;
  // No flush function by default; renderSceneEnd then flushes only the buffer, and only when
  // asked.
  setFlushFunction(OpenGL_Flush_None);
  setRenderSceneEndFlushOpenGLContext(true);
  // The context must exist before the first draw; without it renderScene logs and returns.
  createGLContext();
  renderSceneInit();
  setPostsFrameChangedNotifications(true);
  // Only this view is observed as the object, so frame changes of other views do not reshape this
  // one.
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      this, SELECTOR("handleReshapeViewport:"), NSViewFrameDidChangeNotification, this);
}

void NSUIOGLCGContextView::createGLContext() {
  _glPixelFormat = RefPtr<NSOpenGLPixelFormat>(NSOGLSharingContext::defaultSharedPixelFormat());
  if (!_glPixelFormat) {
    // Logs the failed step and leaves the context null, which later methods check for.
    VERIFY_TEXT("_glPixelFormat = [[NSOGLSharingContext defaultSharedPixelFormat] retain]");
    return;
  }
  _glContext =
      adopt(NSOpenGLContext::alloc()->initWithFormat_shareContext(_glPixelFormat.get(), glSharingContext()));
  if (!_glContext) {
    VERIFY_TEXT(
        "_glContext = [[NSOpenGLContext alloc] initWithFormat:_glPixelFormat "
        "shareContext:self.glSharingContext]");
    return;
  }
  initializeGLContext();
}

void NSUIOGLCGContextView::initializeGLContext() {
  const GLint interval = 1;
  // A swap interval of 1 ties buffer swaps to the display refresh.
  _glContext->setValues_forParameter(&interval, NSOpenGLCPSwapInterval);
}

NSOpenGLContext* NSUIOGLCGContextView::glSharingContext() {
  return NSOGLSharingContext::defaultSharedContext();
}

CGLContextObj NSUIOGLCGContextView::renderContext() {
  return _glContext ? _glContext->CGLContextObj() : nullptr;
}

void NSUIOGLCGContextView::makeContextCurrent() {
  if (_glContext) _glContext->makeCurrentContext();
}

NSArray* NSUIOGLCGContextView::rendererNames() {
  NSMutableArray* names = NSMutableArray::array();
  if (!_glContext || !_glPixelFormat) return names;
  OpenGL::CGLContextState guard(_glContext.get());
  // One name per virtual screen of the pixel format, read from GL_RENDERER after switching the
  // context to that screen; a null string becomes an empty name.
  for (GLint screen = 0; screen < _glPixelFormat->numberOfVirtualScreens(); ++screen) {
    _glContext->setCurrentVirtualScreen(screen);
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    names->addObject(NSString::stringWithUTF8String(renderer ? renderer : ""));
  }
  return names;
}

void NSUIOGLCGContextView::setRendererIndex(int index) {
  if (_glContext) _glContext->setCurrentVirtualScreen(index);
}

void NSUIOGLCGContextView::setGLContextBackingDimensions(NSSize size) {
  CGLContextObj context = renderContext();
  if (!context) return;
  OpenGL::CGLContextState guard(context);
  // Sizes are truncated to whole pixels, so 640.7 by 480.2 becomes 640 by 480.
  const GLint dimensions[2] = {static_cast<GLint>(size.width), static_cast<GLint>(size.height)};
  CGLSetParameter(context, kCGLCPSurfaceBackingSize, dimensions);
  // The size set above takes effect only once this capability is on.
  CGLEnable(context, kCGLCESurfaceBackingSize);
  OpenGL::drainErrors();
}

void NSUIOGLCGContextView::lockFocus() {
  NSView::lockFocus();
  if (!_glContext) {
    VERIFY_TEXT("context");
    return;
  }
  // The context is attached to this view only when it is not already, then made current for the
  // drawing that follows.
  if (_glContext->view() != this) _glContext->setView(this);
  _glContext->makeCurrentContext();
}

void NSUIOGLCGContextView::renderSceneInit() {
  // The reshape comes before the first draw.
  renderSceneReshape();
  renderScene();
}

void NSUIOGLCGContextView::renderScene(bool flush) {
  if (!_glContext) {
    VERIFY_TEXT("_glContext");
    return;
  }
  renderSceneBegin();
  OpenGL::drainErrors();
  renderSceneSelf();
  OpenGL::drainErrors();
  renderSceneEnd(flush);
}

#undef VERIFY_TEXT

void NSUIOGLCGContextView::renderSceneBegin() {
  makeContextCurrent();
  OpenGL::drainErrors();
}

bool NSUIOGLCGContextView::renderSceneEnd(bool flush) {
  makeContextCurrent();
  // The flush function runs on every end call with the flag; the buffer is flushed only when the
  // flag and renderSceneEndFlushOpenGLContext are both true.
  OpenGL::FlushFn(&_flushFunction, flush);
  if (flush && renderSceneEndFlushOpenGLContext() && _glContext) _glContext->flushBuffer();
  // Returns the flag it was given.
  return flush;
}

void NSUIOGLCGContextView::handleReshapeViewport(NSNotification*) { renderSceneReshape(); }

void NSUIOGLCGContextView::applicationWillTerminate(NSNotification*) { stopObservingFrame(); }

void NSUIOGLCGContextView::stopObservingFrame() {
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(this, NSViewFrameDidChangeNotification,
                                                                    this);
}

void NSUIOGLCGContextView::dealloc() {
  // The frame observer is removed before the context and pixel format are released.
  stopObservingFrame();
  _glContext = nullptr;
  _glPixelFormat = nullptr;
  NSView::dealloc();
}
