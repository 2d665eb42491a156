/*
 * Builds autoreleased events through make, which sets type, location, flags, time and window,
 * before the factory methods fill in mouse, key or other fields. An event tied to a known window
 * also records its screen location, so locationInWindow converts it through the window's current
 * frame. The global mouse location, modifier flags and pressed buttons live in one mutex-guarded
 * record. noteInputState writes that record, and the class accessors read it.
 */
#include <AppKit/NSApplication.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSWindow.h>

#include <mutex>

OBJC_CLASS_DEFINE(NSEvent)

namespace {

struct InputState {
  std::mutex lock;
  NSPoint location{};
  NSEventModifierFlags flags = 0;
  NSUInteger buttons = 0;
};

InputState& inputState() {
  // Allocated once and never deleted, so the record stays valid for the whole process.
  static InputState* const state = new InputState;
  return *state;
}

// Keeps only the device-independent bits, so the stored flags lose any device-specific ones.
NSEventModifierFlags independentFlags(NSEventModifierFlags flags) {
  return flags & NSDeviceIndependentModifierFlagsMask;
}

}  // namespace

NSEvent* NSEvent::make(NSEventType type, NSPoint location, NSEventModifierFlags flags, double time,
                       NSInteger windowNumber) {
  auto* event = new NSEvent();
  event->mType = type;
  event->mLocation = location;
  event->mModifierFlags = flags;
  event->mTimestamp = time;
  event->mWindowNumber = windowNumber;
  // Window number 0 means no window. For 0, or for a number with no matching window, the event
  // keeps only its window location and has no screen location.
  if (windowNumber) {
    NSWindow* window = NSApplication::sharedApplication()->windowWithWindowNumber(windowNumber);
    event->mWindow = window;
    if (window) {
      event->mScreenLocation = window->convertBaseToScreen(location);
      event->mHasScreenLocation = true;
    }
  }
  // The reference from new is handed to autorelease, so callers receive an event they do not own.
  return static_cast<NSEvent*>(event->autorelease());
}

NSEvent* NSEvent::
    mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
        NSEventType type, NSPoint location, NSEventModifierFlags flags, double time, NSInteger windowNumber,
        NSGraphicsContext*, NSInteger eventNumber, NSInteger clickCount, float pressure) {
  NSEvent* event = make(type, location, flags, time, windowNumber);
  event->mEventNumber = eventNumber;
  event->mClickCount = clickCount;
  event->mPressure = pressure;
  // Right-button events get button 1 and other-button events button 2; all other types leave the
  // button number as constructed.
  switch (type) {
    case NSEventTypeRightMouseDown:
    case NSEventTypeRightMouseUp:
    case NSEventTypeRightMouseDragged:
      event->mButtonNumber = 1;
      break;
    case NSEventTypeOtherMouseDown:
    case NSEventTypeOtherMouseUp:
    case NSEventTypeOtherMouseDragged:
      event->mButtonNumber = 2;
      break;
    default:
      break;
  }
  return event;
}

NSEvent* NSEvent::
    keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
        NSEventType type, NSPoint location, NSEventModifierFlags flags, double time, NSInteger windowNumber,
        NSGraphicsContext*, NSString* characters, NSString* charactersIgnoringModifiers, bool isARepeat,
        unsigned short keyCode) {
  NSEvent* event = make(type, location, flags, time, windowNumber);
  event->mCharacters = RefPtr<NSString>(characters);
  event->mCharactersIgnoringModifiers = RefPtr<NSString>(charactersIgnoringModifiers);
  event->mIsARepeat = isARepeat;
  event->mKeyCode = keyCode;
  return event;
}

NSEvent*
NSEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
    NSEventType type, NSPoint location, NSEventModifierFlags flags, double time, NSInteger windowNumber,
    NSGraphicsContext*, short subtype, NSInteger data1, NSInteger data2) {
  NSEvent* event = make(type, location, flags, time, windowNumber);
  event->mSubtype = subtype;
  event->mData1 = data1;
  event->mData2 = data2;
  return event;
}

// The window location is derived from the screen point. With a null window, the window number
// becomes 0 and the location is the screen point itself.
void NSEvent::attachToWindow(NSWindow* window, NSPoint screenLocation) {
  mWindow = window;
  mWindowNumber = window ? window->windowNumber() : 0;
  mScreenLocation = screenLocation;
  mHasScreenLocation = window != nullptr;
  mLocation = window ? window->convertScreenToBase(screenLocation) : screenLocation;
}

// Events without a screen location, or whose window is gone, answer the stored location. Otherwise
// the stored screen point is converted through the window's current frame.
NSPoint NSEvent::locationInWindow() const {
  if (!mHasScreenLocation) return mLocation;
  RefPtr<NSWindow> window = mWindow.get();
  return window ? window->convertScreenToBase(mScreenLocation) : mLocation;
}

NSWindow* NSEvent::window() const {
  // Borrowed, as the platform's accessor answers it: the application keeps its windows.
  return mWindow.get().get();
}

// The three values are written under one lock, so readers never see a location from one update
// with flags from another.
void NSEvent::noteInputState(NSPoint screenLocation, NSEventModifierFlags flags, NSUInteger buttons) {
  InputState& state = inputState();
  std::lock_guard<std::mutex> lock(state.lock);
  state.location = screenLocation;
  state.flags = independentFlags(flags);
  state.buttons = buttons;
}

NSPoint NSEvent::mouseLocation() {
  InputState& state = inputState();
  std::lock_guard<std::mutex> lock(state.lock);
  return state.location;
}

NSEventModifierFlags NSEvent::classModifierFlags() {
  InputState& state = inputState();
  std::lock_guard<std::mutex> lock(state.lock);
  return state.flags;
}

NSUInteger NSEvent::pressedMouseButtons() {
  InputState& state = inputState();
  std::lock_guard<std::mutex> lock(state.lock);
  return state.buttons;
}
