#pragma once
// A controller of one window: made with a window, or loading it from a nib (the nib's owner is
// the controller, whose "window" outlet the nib connects) the first time it is asked.
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

#include <AppKit/NSResponder.h>

class NSArray;
class NSWindow;

class APPKIT_CLASS NSWindowController : public NSResponder {
  OBJC_CLASS_DECL(NSWindowController, NSResponder)

 public:
  virtual NSWindowController* initWithWindow(NSWindow* window);
  virtual NSWindowController* initWithWindowNibName(NSString* windowNibName);

  // Loads the window first when there is none yet.
  NSWindow* window();
  virtual void setWindow(NSWindow* window);
  bool isWindowLoaded() const { return mWindow.get() != nullptr; }
  // Loads the nib named windowNibName from the main bundle, with the controller as owner.
  virtual void loadWindow();
  virtual void windowWillLoad() {}
  virtual void windowDidLoad() {}
  // Brings the window to the front and makes it key.
  virtual void showWindow(NSObject* sender);
  NSString* windowNibName() const { return mWindowNibName.get(); }

 protected:
  NSWindowController() = default;

 private:
  RefPtr<NSWindow> mWindow;
  RefPtr<NSString> mWindowNibName;
  RefPtr<NSArray> mTopLevelObjects;
  bool mLoading = false;
};
