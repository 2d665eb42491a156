/*
 * Makes NSNotification's name, object and userInfo reachable by selector through the method table,
 * and builds notifications that hold all three.
 */
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNotification.h>
#include <objc/MethodTable.h>

OBJC_CLASS_DEFINE(NSNotification)
OBJC_METHODS(NSNotification, OBJC_METHOD("name", &NSNotification::name),
             OBJC_METHOD("object", &NSNotification::object),
             OBJC_METHOD("userInfo", &NSNotification::userInfo))

NSNotification* NSNotification::notificationWithName_object_userInfo(NSString* name, NSObject* object,
                                                                     NSDictionary* userInfo) {
  // alloc's reference passes through init, and autorelease balances it, so the caller owns
  // nothing.
  NSNotification* notification = alloc()->initWithName_object_userInfo(name, object, userInfo);
  notification->autorelease();
  return notification;
}

NSNotification* NSNotification::initWithName_object_userInfo(NSString* name, NSObject* object,
                                                             NSDictionary* userInfo) {
  // The name is held as a new string built from the argument. The object and userInfo are retained
  // as given.
  mName = RefPtr(NSString::stringWithString(name));
  mObject = RefPtr(object);
  mUserInfo = RefPtr(userInfo);
  return this;
}
