/*
 * A plain record of one menu entry: almost every accessor reads or writes one private field
 * inline, and items start enabled, visible, off, with tag 0 and no action. The item keeps weak
 * links to its target and to the menu it is in, and it retains its submenu, represented object,
 * image, tooltip and strings. setTitle, setState and initWithTitle_action_keyEquivalent are
 * virtual, so a subclass may override them.
 */
#pragma once
// A menu's entry: a title, an action sent to a target (not retained), a state mark, a tag, and
// a key equivalent with the modifiers it is pressed with (Command unless told otherwise).
// From a nib: "title", "tag", "state", "enabled", "keyEquivalent",
// "keyEquivalentModifierMask", "submenu" and "representedObject".
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>
#include <objc/Selector.h>
#include <objc/WeakPtr.h>

#include <AppKit/AppKitDefines.h>
#include <AppKit/NSEvent.h>

class NSCoder;
class NSImage;
class NSMenu;

typedef NSInteger NSControlStateValue;
// The mixed mark is -1, which is why state values are signed.
enum : NSInteger { NSMixedState = -1, NSOffState = 0, NSOnState = 1 };

class APPKIT_CLASS NSMenuItem : public NSObject {
  OBJC_CLASS_DECL(NSMenuItem, NSObject)

 public:
  static NSMenuItem* separatorItem();

  NSObject* init() override {
    // Every plain init passes through the designated initializer, with empty title and key
    // equivalent and no action.
    return initWithTitle_action_keyEquivalent(NSString::string(), nullptr, NSString::string());
  }
  virtual NSMenuItem* initWithTitle_action_keyEquivalent(NSString* title, SEL action,
                                                         NSString* keyEquivalent);
  NSObject* initWithCoder(NSCoder* coder) override;

  NSString* title() const { return mTitle.get(); }
  virtual void setTitle(NSString* title);
  SEL action() const { return mAction; }
  void setAction(SEL action) { mAction = action; }
  // mTarget does not keep the target alive, so this reads null once the target is gone.
  NSObject* target() const { return mTarget.get().get(); }
  void setTarget(NSObject* target) { mTarget = target; }
  NSInteger tag() const { return mTag; }
  void setTag(NSInteger tag) { mTag = tag; }
  NSInteger state() const { return mState; }
  virtual void setState(NSInteger state) { mState = state; }
  bool isEnabled() const { return mEnabled; }
  void setEnabled(bool enabled) { mEnabled = enabled; }
  bool isHidden() const { return mHidden; }
  void setHidden(bool hidden) { mHidden = hidden; }
  bool isSeparatorItem() const { return mSeparator; }
  NSString* keyEquivalent() const { return mKeyEquivalent.get(); }
  // Holds a reference to the given string; null is accepted.
  void setKeyEquivalent(NSString* key) { mKeyEquivalent = RefPtr<NSString>(key); }
  NSEventModifierFlags keyEquivalentModifierMask() const { return mKeyEquivalentModifierMask; }
  void setKeyEquivalentModifierMask(NSEventModifierFlags mask) { mKeyEquivalentModifierMask = mask; }
  NSObject* representedObject() const { return mRepresentedObject.get(); }
  void setRepresentedObject(NSObject* object) { mRepresentedObject = RefPtr<NSObject>(object); }
  NSImage* image() const { return mImage.get(); }
  void setImage(NSImage* image);
  NSString* toolTip() const { return mToolTip.get(); }
  void setToolTip(NSString* toolTip) { mToolTip = RefPtr<NSString>(toolTip); }
  // The menu the item is in (not retained), and the menu it opens.
  NSMenu* menu() const;
  APPKIT_PRIVATE void setMenu(NSMenu* menu);
  NSMenu* submenu() const { return mSubmenu.get(); }
  void setSubmenu(NSMenu* submenu);
  bool hasSubmenu() const { return mSubmenu.get() != nullptr; }

 protected:
  NSMenuItem() = default;
  ~NSMenuItem() override;

 private:
  RefPtr<NSString> mTitle;
  // Null means choosing the item sends no action of its own.
  SEL mAction = nullptr;
  WeakPtr<NSObject> mTarget;
  NSInteger mTag = 0;
  NSInteger mState = NSOffState;
  bool mEnabled = true;
  bool mHidden = false;
  // Only readable through isSeparatorItem; this class has no public setter for it.
  bool mSeparator = false;
  RefPtr<NSString> mKeyEquivalent;
  NSEventModifierFlags mKeyEquivalentModifierMask = NSCommandKeyMask;
  RefPtr<NSObject> mRepresentedObject;
  RefPtr<NSImage> mImage;
  RefPtr<NSString> mToolTip;
  // Weak, so an item never keeps its own menu alive, while mSubmenu below is retained.
  WeakPtr<NSMenu> mMenu;
  RefPtr<NSMenu> mSubmenu;
};
