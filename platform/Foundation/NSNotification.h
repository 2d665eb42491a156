/*
 * Declares a notification whose three parts are set once by init and kept by strong references.
 * The factory adds an autorelease; the accessors answer pointers that are not retained.
 */
#pragma once
// A notification: a name, the object that posted it and optional details.
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

#pragma GCC visibility push(default)

class NSDictionary;

class NSNotification : public NSObject {
  OBJC_CLASS_DECL(NSNotification, NSObject)

 public:
  // Autoreleased.
  static NSNotification* notificationWithName_object_userInfo(NSString* name, NSObject* object,
                                                              NSDictionary* userInfo);

  // Meant to be called once on a freshly allocated instance; it answers the receiver.
  NSNotification* initWithName_object_userInfo(NSString* name, NSObject* object, NSDictionary* userInfo);

  // The accessors answer borrowed pointers, valid only while the notification lives.
  NSString* name() const { return mName.get(); }
  NSObject* object() const { return mObject.get(); }
  NSDictionary* userInfo() const { return mUserInfo.get(); }

 protected:
  // Protected, so instances come from alloc.
  NSNotification() = default;

 private:
  RefPtr<NSString> mName;
  RefPtr<NSObject> mObject;
  RefPtr<NSDictionary> mUserInfo;
};

#pragma GCC visibility pop
