#pragma once
// A CoreMIDI client: owns the ports made through it and passes CoreMIDI's notifications (a
// setup change above all) to its delegate, on CoreMIDI's receiving thread.
#include <objc/WeakPtr.h>

#include "UFMIDIObject.h"

class UFMIDIClient;
class UFMIDIClientInputPort;

class protocol_UFMIDIClientDelegate {
 public:
  virtual void midiClient_notificationMessage(UFMIDIClient* client, const MIDINotification* message) = 0;

 protected:
  virtual ~protocol_UFMIDIClientDelegate() = default;
};

class UFMIDIClient : public UFMIDIObject {
  OBJC_CLASS_DECL(UFMIDIClient, UFMIDIObject)

 public:
  // Autoreleased; the client has no reference (0) when CoreMIDI refused it.
  static UFMIDIClient* midiClientWithName(NSString* name);
  UFMIDIClient* initWithClientName(NSString* name);

  MIDIObjectRef midiObject() const override { return mMidiClient; }
  MIDIClientRef midiClient() const { return mMidiClient; }
  NSString* midiClientName() const { return mMidiClientName.get(); }
  RefPtr<NSObject> delegate() const { return mDelegate.get(); }
  void setDelegate(NSObject* delegate) { mDelegate = delegate; }

  // An input port of `portClass` (UFMIDIClientInputPort or a subclass), autoreleased.
  UFMIDIClientInputPort* inputPortWithName_portClass(NSString* name, Class portClass);
  void midiNotificationMessage(const MIDINotification* message);

 protected:
  UFMIDIClient() = default;
  void dealloc() override;

 private:
  static void notify(const MIDINotification* message, void* refCon);

  MIDIClientRef mMidiClient = 0;
  WeakPtr<NSObject> mDelegate;
  RefPtr<NSString> mMidiClientName;
  void* mCallbackToken = nullptr;
};
