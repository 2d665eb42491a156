/*
 * Defines the error domain constants and an NSError class that is always a CFError underneath. The
 * constructor creates a CFError, and the accessors read from it, autoreleasing the objects that CF
 * returns owned.
 */
#include <Foundation/NSError.h>

#include "backend/FoundationSupport.h"

NSString* const NSPOSIXErrorDomain = NSSTR("NSPOSIXErrorDomain");
NSString* const NSOSStatusErrorDomain = NSSTR("NSOSStatusErrorDomain");
NSString* const NSMachErrorDomain = NSSTR("NSMachErrorDomain");
NSString* const NSCocoaErrorDomain = NSSTR("NSCocoaErrorDomain");
NSString* const NSLocalizedDescriptionKey = NSSTR("NSLocalizedDescription");

// NSError has no factory: an NSError can only be made as a CFError.
Class NSError::class_() {
  static const objc_class cls{"NSError", NSObject::class_(), nullptr};
  return &cls;
}
// Registers the class at static initialization.
[[maybe_unused]] static const Class registeredErrorClass = objc_registerClass(NSError::class_());

NSError* NSError::errorWithDomain_code_userInfo(NSString* domain, NSInteger code, NSDictionary* userInfo) {
  // A null domain creates no error and gives nullptr.
  if (!domain) return nullptr;
  return Foundation::autoreleased<NSError>(
      CFErrorCreate(nullptr, domain->cfString(), code, bridge_cast<const __CFDictionary*>(userInfo)));
}

NSString* NSError::domain() const { return toNSString(CFErrorGetDomain(cfError())); }

NSInteger NSError::code() const { return CFErrorGetCode(cfError()); }

NSDictionary* NSError::userInfo() const {
  // CFErrorCopyUserInfo returns an owned dictionary, and autoreleased balances that reference.
  return Foundation::autoreleased<NSDictionary>(CFErrorCopyUserInfo(cfError()));
}

NSString* NSError::localizedDescription() const {
  return Foundation::autoreleased<NSString>(CFErrorCopyDescription(cfError()));
}

NSString* NSError::description() const {
  return Foundation::autoreleased<NSString>(CFCopyDescription(cfError()));
}
