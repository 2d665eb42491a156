/*
 * Tests requirement-check helpers, the location text they format, and a few printing and memory
 * helpers. The verbose checks print one line through the console when a requirement fails and
 * return 0, and print nothing when it holds. The inline checks only return 1 or 0. A
 * MessageCollector gathers what is printed, so each test checks either the single message or that
 * nothing came.
 */
#include "RequiredInline.h"

#include <CoreFoundation/CFNumber.h>
#include <MessageCollector.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Converts to UTF-8 in a zeroed 1024-byte buffer, so a null string gives "".
std::string text(CFStringRef string) {
  char buffer[1024] = {};
  if (string) CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

TEST(RequiredInline, AFailedArgumentCheckIsReportedWithFunctionLineAndFile) {
  MessageCollector console;
  // A zero condition returns 0 and prints label, code text, function, line and file; the nonzero
  // condition 7 below comes back unchanged and prints nothing.
  EXPECT_EQ(__CFRequiredInlineVerbose(0, "main", "AuthDittoToolCocoaMain", 133, "SRC>>argc > 5", 0), 0);
  EXPECT_EQ(console.only(), "REQUIREMENT - SRC>>argc > 5 in main:133 (AuthDittoToolCocoaMain)");
  EXPECT_EQ(__CFRequiredInlineVerbose(7, "main", "AuthDittoToolCocoaMain", 133, "SRC>>argc > 5", 1), 7);
  EXPECT_TRUE(console.drain().empty());
}

TEST(RequiredInline, ANullObjectIsReportedAsRequiredNotNull) {
  MessageCollector console;
  // kCFNull counts as null: 0 is returned, and the message shows its address.
  EXPECT_EQ(__CFRequiredNotCFNullInlineVerbose(kCFNull, "Load", "Loader.cpp", 7, "plist"), 0);
  char value[32];
  // Formats the address the same way, as 0x%08lx, to build the expected text.
  snprintf(value, sizeof value, "0x%08lx", reinterpret_cast<unsigned long>(kCFNull));
  EXPECT_EQ(console.only(),
            std::string("REQUIRED_NOT_NULL ") + value + "==NULL : plist in Load LINE# 7 (Loader.cpp)\n");
  EXPECT_EQ(__CFRequiredNotCFNullInlineVerbose(CFSTR("x"), "Load", "Loader.cpp", 7, "plist"), 1);
  EXPECT_TRUE(console.drain().empty());
}

TEST(RequiredInline, ChecksAnswerWhetherTheirRequirementHolds) {
  objc::AutoreleasePool pool;
  int one = 1;
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberIntType, &one);
  dispatch_queue_t queue = dispatch_queue_create("RequiredInlineTest", DISPATCH_QUEUE_SERIAL);
  struct Case {
    const char* what;
    int answer;
    int expected;
  };
  // Every answer is computed once, here. kCFNull fails both the not-null check and the type check
  // even against its own type id, and NSNull fails not-nil.
  const Case cases[] = {
      {"condition 5", __CFRequiredInline(5), 1},
      {"condition 0", __CFRequiredInline(0), 0},
      {"not null: string", __CFRequiredNotCFNullInline(CFSTR("x")), 1},
      {"not null: null", __CFRequiredNotCFNullInline(nullptr), 0},
      {"not null: kCFNull", __CFRequiredNotCFNullInline(kCFNull), 0},
      {"type of: string", __CFRequiredTypeOfInline(CFSTR("x"), CFStringGetTypeID()), 1},
      {"type of: number as string", __CFRequiredTypeOfInline(number, CFStringGetTypeID()), 0},
      {"type of: kCFNull", __CFRequiredTypeOfInline(kCFNull, CFNullGetTypeID()), 0},
      {"ref count: number", __CFRequiredTypeHasRefCountInline(number), 1},
      {"ref count: null", __CFRequiredTypeHasRefCountInline(nullptr), 0},
      {"queue", __DispatchRequiredInline(queue), 1},
      {"no queue", __DispatchRequiredInline(nullptr), 0},
      {"not nil: string", __NSRequiredNotNilInline(NSSTR("x")), 1},
      {"not nil: nil", __NSRequiredNotNilInline(nullptr), 0},
      {"not nil: NSNull", __NSRequiredNotNilInline(NSNull::null()), 0},
      {"selector: nil", __NSRequiredHasSelectorInline(nullptr, sel_registerName("description")), 0},
      {"noErr", __OSStatusRequiredInline(noErr), 1},
      {"paramErr", __OSStatusRequiredInline(-50), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
  dispatch_release(queue);
  CFRelease(number);
}

TEST(RequiredInline, LocationsFormatAndAnswerEmptyTextsForWhatIsMissing) {
  const CFLogLocation full{"Tool.cpp", "main", 133, "SRC>>argc > 5"};
  const CFLogLocation bare{nullptr, nullptr, 9, nullptr};
  CFStringRef fullText = CFLocationErrorCopyString(&full, CFSTR("REQUIREMENT"));
  CFStringRef bareText = CFLocationErrorCopyString(&bare, CFSTR("REQUIREMENT"));
  CFStringRef noneText = CFLocationErrorCopyString(nullptr, CFSTR("REQUIREMENT"));
  EXPECT_EQ(text(fullText), "REQUIREMENT - SRC>>argc > 5 in main:133 (Tool.cpp)");
  // Missing parts print as empty texts around the fixed separators; only the line number, 9,
  // shows.
  EXPECT_EQ(text(bareText), "REQUIREMENT -  in :9 ()");
  // A null location gives an empty text.
  EXPECT_EQ(text(noneText), "");
  CFRelease(fullText);
  CFRelease(bareText);
  CFRelease(noneText);
  EXPECT_STREQ(CFLogLocationGetFileName(&bare), "");
  EXPECT_STREQ(CFLogLocationGetFunction(&bare), "");
  EXPECT_STREQ(CFLogLocationGetCode(nullptr), "");
  EXPECT_EQ(CFLogLocationGetLineNumber(&full), 133);
}

// The log hook reaches the collector; the concise description is "(nil)" for nil and otherwise the
// class name; autoreleasing inside a pool leaves the retain count as it was; the soft-link lookup
// finds CFAutorelease and answers null for an unknown name.
TEST(RequiredInline, PrintersAndSmallHelpers) {
  objc::AutoreleasePool pool;
  MessageCollector console;
  __NSLogString(CFSTR("through the hook"));
  EXPECT_EQ(console.only(), "through the hook");
  EXPECT_STREQ(NSObjectConciseDesc(nullptr)->UTF8String(), "(nil)");
  NSObject* object = NSObject::alloc()->init();
  EXPECT_STREQ(NSObjectConciseDesc(object)->UTF8String(), object->className());
  const long before = object->retainCount();
  EXPECT_EQ(MRR_SafeAutorelease(object), object);
  EXPECT_EQ(object->retainCount(), before);
  EXPECT_EQ(MRR_SafeAutorelease(nullptr), nullptr);
  EXPECT_NE(___softlink_CFTypeRefFunctionPointer("CFAutorelease"), nullptr);
  EXPECT_EQ(___softlink_CFTypeRefFunctionPointer("NoSuchFunction"), nullptr);
}

}  // namespace
