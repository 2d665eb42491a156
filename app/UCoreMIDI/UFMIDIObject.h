#pragma once
// The common face of the MIDI wrappers: a CoreMIDI object reference and its properties.
#include <CoreMIDI/MIDIServices.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

int import_UCoreMIDI();

class UFMIDIObject : public NSObject {
  OBJC_CLASS_DECL(UFMIDIObject, NSObject)

 public:
  // Subclasses answer their reference; the wrapper itself has none and raises
  // "REQUIRED FAILED".
  virtual MIDIObjectRef midiObject() const;

  // The display name, or "<class> midiObject:<reference>" when the object has none.
  NSString* displayName() const;
  // Autoreleased; nil when the reference is 0 or the object has no such property.
  NSString* stringPropertyWithID(CFStringRef propertyID) const;
  // 0 when the reference is 0 or the object has no such property.
  SInt32 integerPropertyWithID(CFStringRef propertyID) const;
  // The object's properties; empty, never nil, when they cannot be had.
  NSDictionary* midiProperties(bool deep) const;
  NSString* description() const;
  const __CFString* copyDescription() const override;

 protected:
  UFMIDIObject() = default;
};
