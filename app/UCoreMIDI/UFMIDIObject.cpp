/*
 * Reads properties of the CoreMIDI object that a subclass supplies through midiObject: string and
 * integer properties, the display name with a generated fallback, and the whole property
 * dictionary. description combines all of these for logging. A failed lookup gives nil, 0 or an
 * empty dictionary rather than an error.
 */
#include "UFMIDIObject.h"

#include <Foundation/NSException.h>

int import_UCoreMIDI() { return 1; }

OBJC_CLASS_DEFINE(UFMIDIObject)

MIDIObjectRef UFMIDIObject::midiObject() const {
  // Reached only when a subclass does not override midiObject; it raises instead of returning.
  NSException::raise_format(NSSTR("REQUIRED FAILED"), NSSTR("result:%d"), 0);
}

NSString* UFMIDIObject::stringPropertyWithID(CFStringRef propertyID) const {
  const MIDIObjectRef object = midiObject();
  if (!object) return nullptr;
  CFStringRef value = nullptr;
  if (MIDIObjectGetStringProperty(object, propertyID, &value) != noErr || !value) return nullptr;
  // Handed back autoreleased, so the caller has no release to balance.
  return static_cast<NSString*>(toNSString(value)->autorelease());
}

SInt32 UFMIDIObject::integerPropertyWithID(CFStringRef propertyID) const {
  const MIDIObjectRef object = midiObject();
  SInt32 value = 0;
  // 0 is both the failure answer and a possible real value.
  if (!object || MIDIObjectGetIntegerProperty(object, propertyID, &value) != noErr) return 0;
  return value;
}

NSString* UFMIDIObject::displayName() const {
  if (NSString* name = stringPropertyWithID(kMIDIPropertyDisplayName)) return name;
  // Example: a UFMIDIEndpoint with reference 0x2a and no display name gives "UFMIDIEndpoint
  // midiObject:0000002a".
  return NSString::stringWithFormat(NSSTR("%s midiObject:%08lx"), className(), (unsigned long)midiObject());
}

NSDictionary* UFMIDIObject::midiProperties(bool deep) const {
  CFPropertyListRef properties = nullptr;
  if (MIDIObjectGetProperties(midiObject(), &properties, deep) != noErr || !properties)
    return NSDictionary::dictionary();
  // Anything other than a dictionary is released and replaced by an empty dictionary, so callers
  // can always treat the result as one.
  if (CFGetTypeID(properties) != CFDictionaryGetTypeID()) {
    CFRelease(properties);
    return NSDictionary::dictionary();
  }
  return static_cast<NSDictionary*>(bridge_cast<NSDictionary*>(properties)->autorelease());
}

NSString* UFMIDIObject::description() const {
  return NSString::stringWithFormat(NSSTR("%s self.midiObject=%04lx %@ %@"), className(),
                                    (unsigned long)midiObject(), displayName(), midiProperties(true));
}

const __CFString* UFMIDIObject::copyDescription() const {
  // Retained to follow the copy rule: the caller owns the returned string.
  return bridge_cast<const __CFString*>(description()->retain());
}
