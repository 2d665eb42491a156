/*
 * Checks that raise throws NSException::Raised carrying the exception, and that the formatted
 * reason serves as name-free description and as what(). It checks that userInfo outlives the
 * caller's own dictionary reference and that `%@` prints an exception as its reason. It also
 * checks that NSError views a real CFError, whose domain, code and descriptions it reports.
 */
#include <CoreFoundation/CFDictionary.h>
#include <Foundation/Foundation.h>
#include <gtest/gtest.h>

namespace {

TEST(NSException, RaiseThrowsTheExceptionWithItsNameAndReason) {
  objc::AutoreleasePool pool;
  // The count is read inside the catch, while the Raised object and its reference still exist.
  long countWhileCaught = 0;
  try {
    // Format arguments are substituted before raising: 9 for `%d` and "bounds" for `%@`.
    NSException::raise_format(NSInvalidArgumentException, NSSTR("index %d beyond %@"), 9, NSSTR("bounds"));
    // FAIL is reached only if raise returned normally.
    FAIL() << "raise returned";
  } catch (const NSException::Raised& raised) {
    NSException* exception = raised.exception();
    ASSERT_NE(exception, nullptr);
    EXPECT_TRUE(exception->name()->isEqualToString(NSInvalidArgumentException));
    EXPECT_STREQ(exception->reason()->UTF8String(), "index 9 beyond bounds");
    EXPECT_STREQ(exception->description()->UTF8String(), "index 9 beyond bounds");
    EXPECT_STREQ(raised.what(), "index 9 beyond bounds");
    EXPECT_EQ(exception->userInfo(), nullptr);
    countWhileCaught = exception->retainCount();
  }
  // The thrown object held its own reference, beside the pool's.
  EXPECT_GE(countWhileCaught, 2);
}

TEST(NSException, KeepsItsUserInfoAndDescribesItselfForFormats) {
  objc::AutoreleasePool pool;
  const void* keys[] = {CFSTR("frame")};
  const void* values[] = {CFSTR("7")};
  CFDictionaryRef info = CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
  NSException* exception = NSException::exceptionWithName_reason_userInfo(
      NSGenericException, NSSTR("no frame"), bridge_cast<NSDictionary*>(info));
  // After this release the exception's own reference keeps the dictionary alive, so the lookup
  // below still finds "frame".
  CFRelease(info);
  EXPECT_EQ(CFDictionaryGetValue(bridge_cast<CFDictionaryRef>(exception->userInfo()), CFSTR("frame")),
            CFSTR("7"));
  NSString* line = NSString::stringWithFormat(NSSTR("NSException{ %@ }"), exception);
  EXPECT_STREQ(line->UTF8String(), "NSException{ no frame }");
  // Raising an exception that already exists throws the same Raised type.
  EXPECT_THROW(exception->raise(), NSException::Raised);
}

TEST(NSError, ViewsTheCFErrorItIs) {
  objc::AutoreleasePool pool;
  NSError* error = NSError::errorWithDomain_code_userInfo(NSPOSIXErrorDomain, 2, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(CFGetTypeID(error->cfError()), CFErrorGetTypeID());
  EXPECT_TRUE(error->domain()->isEqualToString(NSPOSIXErrorDomain));
  // NSPOSIXErrorDomain is equal to CoreFoundation's POSIX domain constant.
  EXPECT_TRUE(CFEqual(error->domain()->cfString(), kCFErrorDomainPOSIX));
  EXPECT_EQ(error->code(), 2);
  EXPECT_NE(error->userInfo(), nullptr);
  EXPECT_GT(error->localizedDescription()->length(), 0u);
  EXPECT_GT(error->description()->length(), 0u);
  // A null domain gives a null error rather than an error object.
  EXPECT_EQ(NSError::errorWithDomain_code_userInfo(nullptr, 1, nullptr), nullptr);
}

}  // namespace
