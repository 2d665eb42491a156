/*
 * Checks CFError creation, its accessors and its description text. Errors are built through
 * makeError or CFErrorCreate, and what the copy functions return is compared with expected UTF-8
 * strings. The helpers utf8 and take turn CFString results into std::string; take also drops the
 * reference that a Copy call hands back. Where several inputs share one check the test is
 * table-driven, and each row carries a name for its failure message.
 */
#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <gtest/gtest.h>
#include <objc/RefPtr.h>

#include <cerrno>
#include <string>

namespace {

using Error = RefPtr<__CFError>;

// Gives "<null>" both for a null string and for one that does not fit the 512-byte buffer with its
// terminator, so a failed conversion shows up as a mismatch rather than as stray bytes.
std::string utf8(CFStringRef string) {
  char buffer[512] = {};
  if (!string || !CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8)) return "<null>";
  return buffer;
}

// Meant for results of Copy or Create calls: converts the string, then releases the caller's
// reference. A null result becomes "<null>" and nothing is released.
std::string take(CFStringRef string) {
  std::string text = utf8(string);
  if (string) CFRelease(string);
  return text;
}

// Splits the key/value pairs into the two parallel arrays the C call takes. An empty list passes a
// count of zero, as in the rows with only a domain and a code, and adopt takes over the created
// reference.
Error makeError(CFStringRef domain, CFIndex code,
                std::initializer_list<std::pair<CFStringRef, CFTypeRef>> info) {
  std::vector<const void*> keys, values;
  for (auto& [key, value] : info) {
    keys.push_back(key);
    values.push_back(value);
  }
  return adopt(CFErrorCreateWithUserInfoKeysAndValues(nullptr, domain, code, keys.data(), values.data(),
                                                      static_cast<CFIndex>(keys.size())));
}

TEST(CFError, DescriptionComesFromTheBestInformationAtHand) {
  struct Row {
    const char* name;
    Error error;
    std::string description;
  };
  // Rows run from the most information to the least. A localized description is used as it is, and
  // a failure reason is appended to the generic sentence. A plain description is put in
  // parentheses with the domain and code, and with nothing else only the domain and code appear.
  // POSIX codes get the system's text for that errno value.
  const Row table[] = {
      {"localized description wins",
       makeError(CFSTR("MyDomain"), 5,
                 {{kCFErrorLocalizedDescriptionKey, CFSTR("Shown")},
                  {kCFErrorLocalizedFailureReasonKey, CFSTR("Why")}}),
       "Shown"},
      {"failure reason",
       makeError(CFSTR("MyDomain"), 5, {{kCFErrorLocalizedFailureReasonKey, CFSTR("The disk is full.")}}),
       "The operation couldn\u2019t be completed. The disk is full."},
      {"plain description", makeError(CFSTR("MyDomain"), 5, {{kCFErrorDescriptionKey, CFSTR("bad thing")}}),
       "The operation couldn\u2019t be completed. (MyDomain error 5 - bad thing)"},
      {"nothing but domain and code", makeError(kCFErrorDomainOSStatus, -50, {}),
       "The operation couldn\u2019t be completed. (NSOSStatusErrorDomain error -50.)"},
      {"POSIX codes are described by the system", makeError(kCFErrorDomainPOSIX, ENOENT, {}),
       "The operation couldn\u2019t be completed. No such file or directory"},
  };
  for (const Row& row : table) {
    // A null error would make the description check meaningless, so the test stops at the first
    // row that has none.
    ASSERT_TRUE(row.error) << row.name;
    EXPECT_EQ(take(CFErrorCopyDescription(row.error.get())), row.description) << row.name;
  }
}

TEST(CFError, KeepsDomainCodeAndACopyOfItsInformation) {
  RefPtr<__CFDictionary> info = adopt(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks));
  CFDictionarySetValue(info.get(), kCFErrorLocalizedRecoverySuggestionKey, CFSTR("Try again."));
  Error error = adopt(CFErrorCreate(nullptr, kCFErrorDomainCocoa, 260, info.get()));
  // Changed after creation: the error must hold its own copy, so the count read back below is
  // still 1.
  CFDictionarySetValue(info.get(), kCFErrorLocalizedFailureReasonKey, CFSTR("added later"));

  EXPECT_EQ(utf8(CFErrorGetDomain(error.get())), "NSCocoaErrorDomain");
  EXPECT_EQ(CFErrorGetCode(error.get()), 260);
  RefPtr<const __CFDictionary> kept = adopt(CFErrorCopyUserInfo(error.get()));
  EXPECT_EQ(CFDictionaryGetCount(kept.get()), 1);
  EXPECT_EQ(take(CFErrorCopyRecoverySuggestion(error.get())), "Try again.");
  // With no failure reason in the information this gives null, while the POSIX error on the next
  // line gets one from its errno value.
  EXPECT_EQ(CFErrorCopyFailureReason(error.get()), nullptr);
  EXPECT_EQ(take(CFErrorCopyFailureReason(makeError(kCFErrorDomainPOSIX, EACCES, {}).get())),
            "Permission denied");

  // Even with a null dictionary, CFErrorCopyUserInfo returns an empty, non-null user info.
  Error bare = adopt(CFErrorCreate(nullptr, kCFErrorDomainMach, 4, nullptr));
  RefPtr<const __CFDictionary> empty = adopt(CFErrorCopyUserInfo(bare.get()));
  ASSERT_TRUE(empty);
  EXPECT_EQ(CFDictionaryGetCount(empty.get()), 0);
  EXPECT_EQ(utf8(kCFErrorDomainMach), "NSMachErrorDomain");
}

TEST(CFError, MissingDomainIsRefusedAndDescriptionNamesEverything) {
  // Without a domain no error is made.
  EXPECT_EQ(CFErrorCreate(nullptr, nullptr, 1, nullptr), nullptr);
  Error error = makeError(kCFErrorDomainPOSIX, ENOENT, {{kCFErrorFilePathKey, CFSTR("/missing")}});
  std::string description = take(CFCopyDescription(error.get()));
  // rfind at position 0 is a starts-with test: the description must begin with the domain, the
  // code and an opening quote.
  EXPECT_EQ(description.rfind("Error Domain=NSPOSIXErrorDomain Code=2 \"", 0), 0u) << description;
  EXPECT_NE(description.find("NSFilePath=/missing"), std::string::npos) << description;
  // Equality includes the code: the same domain and information with EACCES instead of ENOENT
  // compares unequal.
  EXPECT_TRUE(CFEqual(
      error.get(), makeError(kCFErrorDomainPOSIX, ENOENT, {{kCFErrorFilePathKey, CFSTR("/missing")}}).get()));
  EXPECT_FALSE(CFEqual(
      error.get(), makeError(kCFErrorDomainPOSIX, EACCES, {{kCFErrorFilePathKey, CFSTR("/missing")}}).get()));
}

}  // namespace
