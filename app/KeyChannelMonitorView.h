#pragma once
// One key channel's monitor: an OpenGL view driven by the display link that, on every tick,
// runs the newest camera frame through the channel's camera filter and chroma key and shows
// the source the user picked. When the channel is the output, each keyed frame's surface is
// handed, locked for reading, to the frame-completion block, once per new camera frame: a tick
// takes the camera's new-frame flag once, so a frame that arrives during the tick is the next
// tick's. With a keying schedule, a channel that is not the output keys only on its turns; its
// monitor shows its last keyed frame between them, and a new frame waits for the turn.
#include <IOSurface/IOSurface.h>

#include <objc/Lock.h>
#include <atomic>
#include <functional>
#include <memory>

#include "KeyChannelKeyingSchedule.h"
#include "NSOGLCameraInputFilterController.h"
#include "NSOGLChromaKeyShaderController.h"
#include "NSOGLDisplayLinkMasterOrSlaveView.h"
#include "NSOGLSLShaderProgram.h"
#include "NSObject_PersistentObjectsController.h"
#include "UAtomicProperty.h"

class NSOGLVideoCVInputFilterAV;
class UPersistentObjectsController;

// Called on the display link's thread with the keyed frame that completed: its surface, locked
// for reading, and the texture that holds it.
using KeyChannelFrameCompletionBlock =
    std::function<void(NSInteger channel, IOSurfaceRef surface, NSOGLRenderTextureFBOWithShader* keyed)>;

class KeyChannelMonitorView : public NSOGLDisplayLinkMasterOrSlaveView,
                              public NSObject_PersistentObjectsController,
                              public NSOGLSLShaderProgramDelegate {
  OBJC_CLASS_DECL(KeyChannelMonitorView, NSOGLDisplayLinkMasterOrSlaveView)

 public:
  // What the monitor shows.
  enum : uint32_t { kMonitorCamera = 0, kMonitorAdjusted = 1, kMonitorMatte = 2, kMonitorKeyedOverWhite = 3 };

  NSOpenGLView* initWithFrame_pixelFormat(NSRect frame, NSOpenGLPixelFormat* format) override;
  NSObject* initWithCoder(NSCoder* coder) override;
  void awakeFromNib() override;
  // The drawable has come up: the channel's filters and the matte program are made on the
  // shared context.
  void prepareOpenGL() override;

  NSInteger channelNumber() const { return mChannelNumber; }
  void setChannelNumber(NSInteger number);
  bool channelOutEnabled() const { return mChannelOutEnabled; }
  void setChannelOutEnabled(bool enabled) { mChannelOutEnabled = enabled; }
  // The size the channel's filters render at, for a drawable of the size given: the published
  // frame's for the output channel; else the largest picture of the frame's aspect that fits the
  // drawable, as the projection shows it, and never larger than the frame.
  static CGSize filterRenderSize(bool channelOutEnabled, CGSize drawable);
  uint32_t monitorSource() const { return mMonitorSource; }
  void setMonitorSource(uint32_t source) { mMonitorSource = source; }
  KeyChannelFrameCompletionBlock frameCompletionBlock() const;
  void setFrameCompletionBlock(KeyChannelFrameCompletionBlock block);
  NSOGLSLShaderProgram* matteDisplayShaderProgram() const { return mMatteDisplayShaderProgram.get(); }
  // The turns the channel keys on, shared by the channels of its display link; none: every tick.
  std::shared_ptr<KeyChannelKeyingSchedule> keyingSchedule() const;
  void setKeyingSchedule(std::shared_ptr<KeyChannelKeyingSchedule> schedule);

  // The filter outlets; an empty one is a fault of the nib, reported, and answers null.
  NSOGLCameraInputFilterController* cameraInputFilter() const;
  NSOGLChromaKeyShaderController* chromaKeyFilter() const;
  // The keyed frame: the chroma key's render texture with its surface.
  RefPtr<NSOGLRenderTextureFBOWithShader> outputChannelTexture() const;
  // How many frames the channel has keyed so far: each a new picture for its monitor (and, for
  // the output channel, a frame handed on). Read from any thread.
  uint64_t keyedFrameCount() const { return mKeyedFrames; }

  // The render cycle.
  bool displayLink_shouldRenderForTime(NSObject*, const CVTimeStamp*) override { return true; }
  // A tick: its time stamp tells the keying schedule which tick it is.
  void displayLink_renderForTime(NSObject* link, const CVTimeStamp* time) override;
  void renderSceneBegin() override;
  void renderSceneSelf() override;
  bool renderSceneEnd(bool flush) override;
  // Keys the camera frame and hands it on, when the tick found a new one.
  void renderSceneSelfCameraInputFrameIntoSceneRendererFBO(bool cameraFrameUpdated);
  void renderSceneSelfCameraInputFrameFromSceneRendererFBO(CGRect rect);
  void renderImageFilterTexture_drawableRect(protocol_NSOGLDynamicTexture* texture, CGRect rect);
  void drawableOrthoBegin(CGRect rect);
  void drawableOrthoEnd(CGRect rect);
  void displayLinkFlushDrawable(NSObject* link) override;
  void shaderProgram_enabled(NSOGLSLShaderProgram*, bool) override {}
  // Asked as a texture is, the view never needs an update.
  void setTextureNeedsUpdating(bool) {}
  bool textureNeedsUpdating() const { return false; }
  void textureUpdate() {}

  // NSObject_PersistentObjectsController
  NSSet* persistentObjectKeyPaths() const override;
  NSString* persistenceObjectKey() override;

  NSString* description() const;

  // Outlets of the channel nib, not retained.
  WeakPtr<NSObject> outletLogoOverlayImageView;
  WeakPtr<NSOGLVideoCVInputFilterAV> outletVideoCaptureInputFilter;
  WeakPtr<NSOGLCameraInputFilterController> outletCameraInputFilter;
  WeakPtr<NSOGLChromaKeyShaderController> outletChromaKeyFilter;
  WeakPtr<UPersistentObjectsController> outletPersistenceController;

 protected:
  KeyChannelMonitorView() = default;
  void dealloc() override;

 private:
  void initKeyChannelMonitorView();
  // Whether the channel keys a new camera frame on this render: the output always, the others
  // on their turns when the render is a tick of a schedule's link.
  bool keysOnThisRender(bool channelOutEnabled);
  // Sets the filters' render size for this tick; answers whether it changed.
  bool updateFilterRenderSize(NSOGLCameraInputFilterController* camera, NSOGLChromaKeyShaderController* key);

  mutable Lock mBlockLock;
  KeyChannelFrameCompletionBlock mFrameCompletionBlock GUARDED_BY(mBlockLock);
  std::shared_ptr<KeyChannelKeyingSchedule> mKeyingSchedule GUARDED_BY(mBlockLock);
  std::atomic<uint32_t> mMonitorSource{kMonitorKeyedOverWhite};
  UAtomicProperty<NSOGLSLShaderProgram> mMatteDisplayShaderProgram;
  std::atomic<NSInteger> mChannelNumber{0};
  std::atomic<bool> mChannelOutEnabled{true};
  std::atomic<uint64_t> mKeyedFrames{0};
  // Whether the camera has delivered a frame; used on the display link's thread only.
  bool mCameraFrameSeen = false;
  // The tick being rendered, if any; used on the display link's thread only.
  const CVTimeStamp* mTick = nullptr;
};
