/*
 * Declares NSException, its standard name constants and the nested Raised type that carries it as
 * a C++ exception.
 */
#pragma once
// Exceptions. raise() throws an NSException::Raised, a C++ exception that holds a reference
// to the exception object; catch it by reference:
//   try { ... } catch (const NSException::Raised& raised) { raised.exception()->reason(); }
#include <exception>
#include <string>

#include <CoreFoundation/CFDictionary.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

#pragma GCC visibility push(default)

class NSDictionary;

FOUNDATION_EXPORT NSString* const NSGenericException;
FOUNDATION_EXPORT NSString* const NSInvalidArgumentException;
FOUNDATION_EXPORT NSString* const NSInternalInconsistencyException;
FOUNDATION_EXPORT NSString* const NSRangeException;

class NSException : public NSObject {
  OBJC_CLASS_DECL(NSException, NSObject)

 public:
  // Raised keeps its own reference, so the exception object stays alive for as long as the thrown
  // Raised does.
  class Raised : public std::exception {
   public:
    explicit Raised(NSException* exception);
    NSException* exception() const { return mException.get(); }
    // Returns the text fixed when the Raised was built.
    const char* what() const noexcept override { return mWhat.c_str(); }

   private:
    RefPtr<NSException> mException;
    std::string mWhat;
  };

  // Autoreleased.
  static NSException* exceptionWithName_reason_userInfo(NSString* name, NSString* reason,
                                                        NSDictionary* userInfo);
  [[noreturn]] static void raise_format(NSString* name, NSString* format, ...);

  NSException* initWithName_reason_userInfo(NSString* name, NSString* reason, NSDictionary* userInfo);
  [[noreturn]] void raise();

  NSString* name() const { return toNSString(mName); }
  NSString* reason() const { return toNSString(mReason); }
  // Null when no userInfo was given.
  NSDictionary* userInfo() const { return bridge_cast<NSDictionary*>(mUserInfo); }
  // The reason, as the platform describes an exception.
  NSString* description() const;
  const __CFString* copyDescription() const override;

 protected:
  // Protected, so instances come from alloc() followed by init, or from the factory.
  NSException() = default;
  ~NSException() override;

 private:
  // Owned CF references that are null when unset and released by the destructor.
  CFStringRef mName = nullptr;
  CFStringRef mReason = nullptr;
  CFDictionaryRef mUserInfo = nullptr;
};

#pragma GCC visibility pop
