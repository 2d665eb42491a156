/*
 * Renders one key channel's monitor on each display-link tick. displayLink_renderForTime keeps the
 * tick's stamp while the base view runs renderSceneBegin, renderSceneSelf and renderSceneEnd.
 * renderSceneSelf sizes the filters, asks the keying schedule whether the channel keys now, and
 * updates the camera filter and chroma key under the shared context's lock when it takes a new
 * frame. It then hands the output channel's keyed surface to the completion block and draws the
 * chosen monitor source. The block and the schedule sit behind mBlockLock, so other threads can
 * replace them while the link thread works on copies. The filters are reached through weak
 * outlets, each held in a RefPtr for the length of a call.
 */
#include "KeyChannelMonitorView.h"

#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSSet.h>
#include <OpenGL/gl.h>
#include <objc/MethodTable.h>

#include <algorithm>
#include <cmath>

#include "ApplicationStartup.h"
#include "CoreMachDebug.h"
#include "NSDictionary_PropertyListArchiving.h"
#include "NSOGLImageFilterShaderSourceCode.h"
#include "NSOGLSharingContext.h"
#include "NSOGLVideoCVInputFilterAV.h"
#include "OpenGLErrors.h"
#include "UPersistentObjectsController.h"
#include "namespace_OpenGL_CGLContextState.h"
#include "tagOpenGL_FBOState.h"

// Registers the class and its key-value names: outlets for the nib connections, read-only filter
// accessors for bindings, and the settable channel number, output flag, monitor source and texture
// flag.
OBJC_CLASS_DEFINE(KeyChannelMonitorView)
NS_PROPERTIES(KeyChannelMonitorView,
              NS_OUTLET("outletLogoOverlayImageView", &KeyChannelMonitorView::outletLogoOverlayImageView),
              NS_OUTLET("outletVideoCaptureInputFilter",
                        &KeyChannelMonitorView::outletVideoCaptureInputFilter),
              NS_OUTLET("outletCameraInputFilter", &KeyChannelMonitorView::outletCameraInputFilter),
              NS_OUTLET("outletChromaKeyFilter", &KeyChannelMonitorView::outletChromaKeyFilter),
              NS_OUTLET("outletPersistenceController", &KeyChannelMonitorView::outletPersistenceController),
              NS_OUTLET("outletDisplayLink", &KeyChannelMonitorView::outletDisplayLink),
              NS_READONLY_PROPERTY("cameraInputFilter", &KeyChannelMonitorView::cameraInputFilter),
              NS_READONLY_PROPERTY("chromaKeyFilter", &KeyChannelMonitorView::chromaKeyFilter),
              NS_PROPERTY("channelNumber", &KeyChannelMonitorView::channelNumber,
                          &KeyChannelMonitorView::setChannelNumber),
              NS_PROPERTY("channelOutEnabled", &KeyChannelMonitorView::channelOutEnabled,
                          &KeyChannelMonitorView::setChannelOutEnabled),
              NS_PROPERTY("monitorSource", &KeyChannelMonitorView::monitorSource,
                          &KeyChannelMonitorView::setMonitorSource),
              NS_PROPERTY("textureNeedsUpdating", &KeyChannelMonitorView::textureNeedsUpdating,
                          &KeyChannelMonitorView::setTextureNeedsUpdating))
OBJC_METHODS(KeyChannelMonitorView, OBJC_METHOD("textureUpdate", &KeyChannelMonitorView::textureUpdate))
// The filters are the outlets': a binding through "cameraInputFilter.<key>" follows the filter
// object the outlet holds.
NS_DEPENDENT_KEYS(KeyChannelMonitorView, "cameraInputFilter", {"outletCameraInputFilter"})
NS_DEPENDENT_KEYS(KeyChannelMonitorView, "chromaKeyFilter", {"outletChromaKeyFilter"})

namespace {

// The filters' colours are among the saved settings.
[[maybe_unused]] const bool sColoursArchived =
    (NSDictionary_PropertyListArchiving::allowClassInArchives(NSColor::class_()), true);

// The shared context's lock, taken before a filter locks its input texture: the capture queue
// takes them in that order too (context, then texture), so the two never wait on each other.
class SharedContextLock {
 public:
  // With no shared context yet, nothing is locked and the destructor unlocks nothing, so the pair
  // stays balanced.
  SharedContextLock() : mContext(NSOGLSharingContext::existingSharedContextObj()) {
    if (mContext) CGLLockContext(mContext);
  }
  ~SharedContextLock() {
    if (mContext) CGLUnlockContext(mContext);
  }

 private:
  CGLContextObj mContext;
};

// A wiring fault of the channel nib: stop in a debugger, go on without one.
void debuggerHook(const char* what) {
  _CoreMachDebugVerifyBody("KeyChannelMonitorView", "KeyChannelMonitorView", 0, what);
}

// Saves the blend source and destination factors and restores them when the scope ends, so code in
// the scope can change glBlendFunc freely.
struct BlendFactors {
  BlendFactors() {
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
  }
  ~BlendFactors() { glBlendFunc(GLenum(source), GLenum(destination)); }
  GLint source = GL_ONE, destination = GL_ZERO;
};

// Saves the framebuffer state and restores it when the scope ends, early returns included, so
// whatever the scope binds, the earlier binding is back afterwards.
struct FramebufferState {
  FramebufferState() { OpenGL_FBOStateSave(&state); }
  ~FramebufferState() { OpenGL_FBOStateRestore(&state); }
  tagOpenGL_FBOState state{};
};

}  // namespace

// The frame initializer and the coder path both end in initKeyChannelMonitorView, so a view made
// in code starts with the same defaults as one loaded from the nib.
NSOpenGLView* KeyChannelMonitorView::initWithFrame_pixelFormat(NSRect frame, NSOpenGLPixelFormat* format) {
  NSOGLDisplayLinkMasterOrSlaveView::initWithFrame_pixelFormat(frame, format);
  initKeyChannelMonitorView();
  return this;
}

NSObject* KeyChannelMonitorView::initWithCoder(NSCoder* coder) {
  NSOGLDisplayLinkMasterOrSlaveView::initWithCoder(coder);
  initKeyChannelMonitorView();
  return this;
}

// Channel 0, marked as the output, showing the keyed picture over white: the same values as the
// members' initializers.
void KeyChannelMonitorView::initKeyChannelMonitorView() {
  mChannelNumber = 0;
  mChannelOutEnabled = true;
  mMonitorSource = kMonitorKeyedOverWhite;
}

// The block and the schedule are cleared through their setters, which take mBlockLock, before the
// base class tears the view down.
void KeyChannelMonitorView::dealloc() {
  setFrameCompletionBlock(nullptr);
  setKeyingSchedule(nullptr);
  mMatteDisplayShaderProgram.set(nullptr);
  NSOGLDisplayLinkMasterOrSlaveView::dealloc();
}

void KeyChannelMonitorView::awakeFromNib() {
  // The filters run the built-in shaders unless the nib names others.
  if (RefPtr<NSOGLCameraInputFilterController> camera = outletCameraInputFilter.get();
      camera && !camera->outletShaderName)
    camera->outletShaderName = RefPtr<NSString>(NSSTR("NSOGLCameraInputFilter"));
  if (RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyFilter.get(); key && !key->outletShaderName)
    key->outletShaderName = RefPtr<NSString>(NSSTR("NSOGLChromaKeyShader"));
  NSOGLDisplayLinkMasterOrSlaveView::awakeFromNib();
  if (RefPtr<UPersistentObjectsController> persistence = outletPersistenceController.get())
    persistence->registerPersistentObject(this);
  // The chroma key is told the channel once the outlets are connected, because setChannelNumber
  // passes the number on only when the outlet is already set.
  if (RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyFilter.get())
    key->setKeyChannel(NSUInteger(mChannelNumber));
}

void KeyChannelMonitorView::setChannelNumber(NSInteger number) {
  mChannelNumber = number;
  if (RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyFilter.get())
    key->setKeyChannel(NSUInteger(number));
}

KeyChannelFrameCompletionBlock KeyChannelMonitorView::frameCompletionBlock() const {
  Locker locker(mBlockLock);
  return mFrameCompletionBlock;
}

// The old block is swapped into `previous`, which is declared before the locker, so it is
// destroyed after the lock is released. Whatever its captures free runs outside mBlockLock.
void KeyChannelMonitorView::setFrameCompletionBlock(KeyChannelFrameCompletionBlock block) {
  KeyChannelFrameCompletionBlock previous;
  Locker locker(mBlockLock);
  previous.swap(mFrameCompletionBlock);
  mFrameCompletionBlock = std::move(block);
}

// Returns a copy of the pointer, taken under the lock. The caller keeps the schedule alive for its
// tick even if setKeyingSchedule replaces it meanwhile.
std::shared_ptr<KeyChannelKeyingSchedule> KeyChannelMonitorView::keyingSchedule() const {
  Locker locker(mBlockLock);
  return mKeyingSchedule;
}

void KeyChannelMonitorView::setKeyingSchedule(std::shared_ptr<KeyChannelKeyingSchedule> schedule) {
  Locker locker(mBlockLock);
  mKeyingSchedule.swap(schedule);
}

// leak hands the RefPtr's reference to autorelease. The caller gets a pointer that stays valid for
// the current pool even if the weak outlet empties.
NSOGLCameraInputFilterController* KeyChannelMonitorView::cameraInputFilter() const {
  RefPtr<NSOGLCameraInputFilterController> camera = outletCameraInputFilter.get();
  if (!camera) {
    debuggerHook(" code : self.outletCameraInputFilter");
    return nullptr;
  }
  return static_cast<NSOGLCameraInputFilterController*>(camera.leak()->autorelease());
}

NSOGLChromaKeyShaderController* KeyChannelMonitorView::chromaKeyFilter() const {
  RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyFilter.get();
  if (!key) {
    debuggerHook(" code : self.outletChromaKeyFilter");
    return nullptr;
  }
  return static_cast<NSOGLChromaKeyShaderController*>(key.leak()->autorelease());
}

// Null when the chroma key outlet is empty; otherwise whatever renderWithShader answers.
RefPtr<NSOGLRenderTextureFBOWithShader> KeyChannelMonitorView::outputChannelTexture() const {
  RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyFilter.get();
  return key ? key->renderWithShader() : nullptr;
}

void KeyChannelMonitorView::prepareOpenGL() {
  NSOGLDisplayLinkMasterOrSlaveView::prepareOpenGL();
  // Without a context of its own or a shared context, the filters are not initialized and the
  // matte program stays null.
  if (!openGLContext()) return;
  NSOpenGLContext* shared = NSOGLSharingContext::defaultSharedContext();
  if (!shared) return;
  // The shared context's state lock is held until the method returns, covering the three filters'
  // setup and the matte program's creation.
  OpenGL::CGLContextStateLock guard(shared->CGLContextObj());
  if (RefPtr<NSOGLVideoCVInputFilterAV> input = outletVideoCaptureInputFilter.get())
    input->drawableInitialize(this);
  if (RefPtr<NSOGLCameraInputFilterController> camera = outletCameraInputFilter.get())
    camera->drawableInitialize(this);
  if (RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyFilter.get()) key->drawableInitialize(this);
  NSOGLSLShaderProgram* matte = NSOGLSLShaderProgram::shaderProgramWithResourceName_shaderSourceClass(
      NSSTR("NSOGLPixelKeyMatteShader"), NSOGLImageFilterShaderSourceCode::class_());
  mMatteDisplayShaderProgram.set(matte);
  // The view is the matte program's delegate, but shaderProgram_enabled is empty, so the callbacks
  // do nothing.
  if (matte) matte->setDelegate(this);
}

void KeyChannelMonitorView::renderSceneBegin() {
  NSOpenGLContext* context = openGLContext();
  if (!context) return;
  context->makeCurrentContext();
  const CGRect bounds = renderBounds();
  // The viewport takes the render bounds truncated to whole pixels. The orthographic setup that
  // follows clears to transparent black and turns on alpha blending.
  glViewport(0, 0, GLsizei(bounds.size.width), GLsizei(bounds.size.height));
  drawableOrthoBegin(bounds);
}

bool KeyChannelMonitorView::renderSceneEnd(bool flush) {
  // Always answers true, with or without a context.
  if (!openGLContext()) return true;
  drawableOrthoEnd(renderBounds());
  if (flush) glFlush();
  return true;
}

void KeyChannelMonitorView::drawableOrthoBegin(CGRect rect) {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  // Both matrices are pushed here and popped in drawableOrthoEnd. The two must run in pairs, as
  // renderSceneBegin and renderSceneEnd call them.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  // Aspects compared in whole hundredths, so that a drawable a pixel off 16:9 counts as 16:9.
  // The aspect of the frames the channels render, which the projection keeps.
  const CGSize frame = ApplicationStartup::defaultFrameSize();
  const double sourceAspect = frame.width / frame.height;
  const int source = int(sourceAspect * 100.0);
  const double drawableAspect = rect.size.height > 0 ? rect.size.width / rect.size.height : 1.0;
  const int drawable = int(drawableAspect * 100.0);
  // Take a 1280 x 720 frame: source is 177. A drawable of 800 x 600 gives 133, so the picture is
  // letterboxed with scale 1.333. y then spans -0.667 to 0.667, and the unit square fills all 800
  // pixels of width and 450 of the 600 of height, keeping 16:9. A drawable of zero height counts
  // as aspect 1.
  if (drawable == source) {
    glLoadIdentity();
    glOrtho(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5);
  } else if (drawable < source) {
    // Letterboxed above and below.
    const double scale = sourceAspect / drawableAspect;
    glLoadIdentity();
    glOrtho(-0.5, 0.5, -0.5 * scale, 0.5 * scale, -0.5, 0.5);
  } else {
    // Pillarboxed left and right.
    const double scale = drawableAspect / sourceAspect;
    glLoadIdentity();
    glOrtho(-0.5 * scale, 0.5 * scale, -0.5, 0.5, -0.5, 0.5);
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

// Leaves blending off with factors GL_ONE, GL_ONE and the modelview matrix current. It then drains
// the GL errors queued during the frame so they are not charged to later calls.
void KeyChannelMonitorView::drawableOrthoEnd(CGRect) {
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  OpenGL::drainErrors();
}

void KeyChannelMonitorView::displayLink_renderForTime(NSObject* link, const CVTimeStamp* time) {
  // mTick points at the caller's stamp only while the base class renders this tick. It is cleared
  // afterwards, so a render outside a tick finds null and keys every time.
  mTick = time;
  NSOGLDisplayLinkMasterOrSlaveView::displayLink_renderForTime(link, time);
  mTick = nullptr;
}

bool KeyChannelMonitorView::keysOnThisRender(bool channelOutEnabled) {
  // Without a tick nothing tells one tick from the next, so the channel keys.
  if (!mTick) return true;
  // The output asks too: a channel that stops being the output waits for its turns from its
  // last frame as the output.
  const std::shared_ptr<KeyChannelKeyingSchedule> schedule = keyingSchedule();
  // No schedule: the channel keys on every render.
  return !schedule || schedule->keysOnTick(*mTick, mChannelNumber, channelOutEnabled);
}

void KeyChannelMonitorView::renderSceneSelf() {
  // Blending stays off while the camera frame is keyed and handed on; the saved blend factors
  // return when the method ends.
  BlendFactors saved;
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  const CGRect rect = drawableRectFromRenderBoundsRect(renderBounds());
  RefPtr<NSOGLVideoCVInputFilterAV> input = outletVideoCaptureInputFilter.get();
  RefPtr<NSOGLCameraInputFilterController> camera = outletCameraInputFilter.get();
  RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyFilter.get();
  // A new size renders the last frame again: the monitor and the output go on from it at once,
  // the channel's turn or not.
  const bool resized = updateFilterRenderSize(camera.get(), key.get());
  // Taken once, for the whole tick: the camera filter and the hand-off see the same frame, and
  // a frame uploaded meanwhile leaves the flag set for the next tick instead of being cleared
  // unseen. Off the channel's turn it stays set for the turn.
  const bool keys = keysOnThisRender(mChannelOutEnabled) || resized;
  // The && order matters: takeOutputImageUpdated runs only when the channel keys. A frame that
  // arrives off its turn is never consumed early.
  const bool newCameraFrame = keys && input && input->takeOutputImageUpdated();
  // Sticky once any frame has been taken. A resize before the camera's first frame therefore
  // re-keys nothing; after that, a resize on a tick with no new frame re-keys the last one.
  mCameraFrameSeen = mCameraFrameSeen || newCameraFrame;
  const bool cameraFrameUpdated = newCameraFrame || (resized && mCameraFrameSeen);
  if (cameraFrameUpdated && camera) {
    SharedContextLock locked;
    camera->textureUpdate();
  }
  // Called on every tick; without a new frame it returns at once.
  renderSceneSelfCameraInputFrameIntoSceneRendererFBO(cameraFrameUpdated);
  // An unknown source value falls to the default and shows the keyed picture over white.
  switch (mMonitorSource.load()) {
    case kMonitorMatte:
      glFinish();
      if (key) {
        static const tagNSOGLNormalTextureMatrix zeros{0.0f, 0.0f, 0.0f, 0.0f};
        RefPtr<protocol_NSOGLDynamicTexture> matte = key->outputImage();
        drawableDrawQuad_texture_textureMatrix_shaderProgram(rect, matte.get(), &zeros,
                                                             mMatteDisplayShaderProgram.copy().get());
      }
      break;
    case kMonitorAdjusted:
      // kMonitorAdjusted draws the camera filter's output and kMonitorCamera the capture input's,
      // neither of them keyed.
      if (camera) renderImageFilterTexture_drawableRect(camera->outputImage().get(), rect);
      break;
    case kMonitorCamera:
      if (input) renderImageFilterTexture_drawableRect(input->outputImage().get(), rect);
      break;
    default:
      renderSceneSelfCameraInputFrameFromSceneRendererFBO(rect);
      break;
  }
}

// Take a 1280 x 720 frame. A 640 x 480 drawable gives scale min(0.5, 0.667, 1) = 0.5, so 640 x
// 360. A 2560 x 1440 drawable is capped at scale 1, giving 1280 x 720. The output channel, or an
// empty drawable, gets the full frame.
CGSize KeyChannelMonitorView::filterRenderSize(bool channelOutEnabled, CGSize drawable) {
  const CGSize frame = NSOGLImageFilterBase::textureSize();
  if (channelOutEnabled || drawable.width <= 0 || drawable.height <= 0) return frame;
  const double scale = std::min({drawable.width / frame.width, drawable.height / frame.height, CGFloat(1.0)});
  // Rounded up to whole pixels; a side that fills the drawable is its size, not a pixel over.
  const auto side = [scale](CGFloat length) {
    // For a 427 x 240 drawable, scale is 1/3. Height 720/3 can come out a hair over 240, and the
    // 1e-6 keeps ceil at 240, not 241. The floor of 1 keeps a tiny drawable from giving a zero
    // side.
    return std::max(std::ceil(length * scale - 1e-6), CGFloat(1.0));
  };
  return CGSizeMake(side(frame.width), side(frame.height));
}

bool KeyChannelMonitorView::updateFilterRenderSize(NSOGLCameraInputFilterController* camera,
                                                   NSOGLChromaKeyShaderController* key) {
  const CGSize size = filterRenderSize(mChannelOutEnabled, renderBounds().size);
  SharedContextLock locked;
  bool changed = false;
  if (camera) changed = camera->setRenderSize(size);
  // The key's setRenderSize is evaluated before `changed`, so it always runs even when the camera
  // already reported a change.
  if (key) changed = key->setRenderSize(size) || changed;
  return changed;
}

void KeyChannelMonitorView::renderSceneSelfCameraInputFrameIntoSceneRendererFBO(bool cameraFrameUpdated) {
  // The framebuffer state is saved before the early return, so it is restored on both paths.
  FramebufferState savedFramebuffer;
  if (!cameraFrameUpdated) return;
  if (RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyFilter.get()) {
    {
      SharedContextLock locked;
      key->textureUpdate();
    }
    // Counts every key update, output or not, including re-keys after a resize.
    ++mKeyedFrames;
    // Only the output channel fetches the block. It gets a copy, so the block runs without
    // mBlockLock held and may itself replace the block without deadlocking.
    KeyChannelFrameCompletionBlock block = mChannelOutEnabled ? frameCompletionBlock() : nullptr;
    RefPtr<NSOGLRenderTextureFBOWithShader> keyed = key->renderWithShader();
    if (block && keyed) {
      if (IOSurfaceRef surface = keyed->surface()) {
        // The surface is retained across the lock, the call and the unlock. If the read lock
        // fails, the block is skipped for this frame, though the frame has still been counted.
        CFRetain(surface);
        if (IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr) == kIOReturnSuccess) {
          block(mChannelNumber, surface, keyed.get());
          IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
        }
        CFRelease(surface);
      }
    }
  }
}

void KeyChannelMonitorView::renderSceneSelfCameraInputFrameFromSceneRendererFBO(CGRect rect) {
  FramebufferState savedFramebuffer;
  BlendFactors saved;
  // An opaque white quad is drawn with blending off, then the keyed texture is blended over it by
  // source alpha. Where the key is transparent, the monitor shows white.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyFilter.get();
  // With no chroma key or no keyed output nothing is drawn, and the cleared transparent black
  // stays.
  if (RefPtr<protocol_NSOGLDynamicTexture> keyed = key ? key->outputImage() : nullptr) {
    glDisable(GL_BLEND);
    drawableDrawQuad_color_R_G_B_A(rect, 1, 1, 1, 1);
    glEnable(GL_BLEND);
    renderImageFilterTexture_drawableRect(keyed.get(), rect);
  }
  glDisable(GL_BLEND);
}

void KeyChannelMonitorView::renderImageFilterTexture_drawableRect(protocol_NSOGLDynamicTexture* texture,
                                                                  CGRect rect) {
  // A null texture draws nothing. Otherwise the texture is locked around the draw so its contents
  // do not change mid-draw.
  if (!texture) return;
  texture->lock();
  drawableDrawQuad_texture(rect, texture);
  texture->unlock();
}

void KeyChannelMonitorView::displayLinkFlushDrawable(NSObject* link) {
  NSOGLDisplayLinkMasterOrSlaveView::displayLinkFlushDrawable(link);
  // After the base flushes, the key's updated flag is cleared, so a later set marks a frame keyed
  // after this flush.
  if (RefPtr<NSOGLChromaKeyShaderController> key = outletChromaKeyFilter.get())
    key->setOutputImageUpdated(false);
}

NSSet* KeyChannelMonitorView::persistentObjectKeyPaths() const {
  // Every path goes through the read-only filter properties, whose dependent keys follow the
  // outlets. The values saved are those of the filter objects the nib connected.
  return NSSet::setWithArray(NSArray::arrayWithObjects(
      {NSSTR("cameraInputFilter.cameraExposure"), NSSTR("cameraInputFilter.cameraBrightness"),
       NSSTR("cameraInputFilter.cameraContrast"), NSSTR("cameraInputFilter.cameraWhiteBalance"),
       NSSTR("cameraInputFilter.cameraSwapTexCoords"), NSSTR("cameraInputFilter.cameraFlipHorizontal"),
       NSSTR("cameraInputFilter.cameraFlipVertical"), NSSTR("chromaKeyFilter.keyThreshold"),
       NSSTR("chromaKeyFilter.keySensitivity"), NSSTR("chromaKeyFilter.keyAlphaFloor"),
       NSSTR("chromaKeyFilter.keyColor"), NSSTR("chromaKeyFilter.keyBackgroundColor"),
       NSSTR("chromaKeyFilter.keyBackgroundMode"), NSSTR("chromaKeyFilter.keyOutputMode"),
       NSSTR("chromaKeyFilter.keyWhiteBalanceOut")}));
}

NSString* KeyChannelMonitorView::persistenceObjectKey() {
  // Channel 2 gives "KeyChannelMonitorView.2", so each channel's settings are kept apart; two
  // views with the same number share one entry.
  return NSString::stringWithFormat(NSSTR("%@.%d"), NSSTR("KeyChannelMonitorView"), int(mChannelNumber));
}

NSString* KeyChannelMonitorView::description() const {
  return NSString::stringWithFormat(NSSTR("KeyChannelMonitorView.channelNumber=%d\n"), int(mChannelNumber));
}
