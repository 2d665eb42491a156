/*
 * Wraps a CoreMIDI client. The client registers itself in the callback table before creating the
 * CoreMIDI object, so that a notification can reach it through its token. Setup notifications go
 * to a delegate found by dynamic_cast. The client also makes input ports of any subclass, and it
 * unregisters before disposing of the client object.
 */
#include "UFMIDIClient.h"

#include <URequirements.h>

#include "UFMIDICallbackTargets.h"
#include "UFMIDIClientInputPort.h"

OBJC_CLASS_DEFINE(UFMIDIClient)

UFMIDIClient* UFMIDIClient::midiClientWithName(NSString* name) {
  return static_cast<UFMIDIClient*>(alloc()->initWithClientName(name)->autorelease());
}

UFMIDIClient* UFMIDIClient::initWithClientName(NSString* name) {
  // The token must exist before MIDIClientCreate, because the client is created with it as the
  // refCon, and notifications can arrive as soon as the client exists.
  mCallbackToken = UFMIDICallbackTargets<UFMIDIClient>::add(this);
  MIDIClientRef client = 0;
  // When creation fails, mMidiClient stays 0 and no name is stored. The object is still returned.
  if (REQUIRED_OSSTATUS(MIDIClientCreate(bridge_cast<CFStringRef>(name), notify, mCallbackToken, &client))) {
    mMidiClient = client;
    mMidiClientName = RefPtr(name);
  }
  return this;
}

void UFMIDIClient::notify(const MIDINotification* message, void* refCon) {
  objc::AutoreleasePool pool;
  // An empty reference means the client is released or being released, so the notification is
  // dropped.
  if (RefPtr<UFMIDIClient> client = UFMIDICallbackTargets<UFMIDIClient>::find(refCon))
    client->midiNotificationMessage(message);
}

void UFMIDIClient::midiNotificationMessage(const MIDINotification* message) {
  RefPtr<NSObject> target = mDelegate.get();
  if (auto* delegate = dynamic_cast<protocol_UFMIDIClientDelegate*>(target.get()))
    delegate->midiClient_notificationMessage(this, message);
}

UFMIDIClientInputPort* UFMIDIClient::inputPortWithName_portClass(NSString* name, Class portClass) {
  if (!portClass) portClass = UFMIDIClientInputPort::class_();
  // The instance is created from the class at run time. A class that is not a port subclass fails
  // the cast below and is released without being initialized.
  NSObject* made = class_createInstance(portClass);
  auto* port = dynamic_cast<UFMIDIClientInputPort*>(made);
  if (!port) {
    REQUIREMENT(port != nullptr);
    made->release();
    return nullptr;
  }
  return static_cast<UFMIDIClientInputPort*>(port->initWithClient_inputPortName(this, name)->autorelease());
}

void UFMIDIClient::dealloc() {
  // Removing the token first means a callback already in flight can no longer find this client
  // while it is being torn down.
  UFMIDICallbackTargets<UFMIDIClient>::remove(mCallbackToken);
  if (mMidiClient) REQUIRED_OSSTATUS(MIDIClientDispose(mMidiClient));
  UFMIDIObject::dealloc();
}
