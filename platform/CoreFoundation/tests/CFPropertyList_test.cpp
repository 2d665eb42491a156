/*
 * Tests reading and writing XML property lists. It covers round trips of a sample tree, output
 * read back by Python's plistlib, input in the forms other writers produce, refused documents and
 * values, and the mutability options. Every CF object is held in an Object, a RefPtr that adopts
 * one reference. read and write wrap the read-from-data and write-to-data calls, turning their
 * failures into a description string or "<failed>". sampleTree builds the dictionary that both the
 * round-trip test and the Python test use, so the expected text in both follows from its contents.
 */
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>
#include <gtest/gtest.h>
#include <objc/RefPtr.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TemporaryRoot.h"

namespace {

// An owned reference to any property-list object.
using Object = RefPtr<const NSObject>;

// Takes over the caller's reference, so pass only results of Create or Copy calls, or an object
// already retained.
Object own(CFTypeRef object) { return adopt(static_cast<const NSObject*>(object)); }

// Casts the held object to a CF reference type without checking its type.
template <class Reference>
Reference as(const Object& object) {
  return static_cast<Reference>(static_cast<CFTypeRef>(object.get()));
}

// Sizes the buffer for the UTF-8 maximum plus a terminator so no string is cut; returning c_str()
// trims the unused zero bytes. Anything that is not a string, null included, gives "<not a
// string>".
std::string utf8(CFTypeRef string) {
  if (!string || CFGetTypeID(string) != CFStringGetTypeID()) return "<not a string>";
  CFIndex length = CFStringGetLength(static_cast<CFStringRef>(string));
  std::string buffer(
      static_cast<size_t>(CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1), '\0');
  CFStringGetCString(static_cast<CFStringRef>(string), buffer.data(), static_cast<CFIndex>(buffer.size()),
                     kCFStringEncodingUTF8);
  return buffer.c_str();
}

CFDataRef dataOf(const std::string& text) {
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                      static_cast<CFIndex>(text.size()));
}

// Copies every byte, zero bytes included, into the std::string.
std::string textOf(CFDataRef data) {
  return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                     static_cast<size_t>(CFDataGetLength(data)));
}

// Reads a document; the error's description lands in error.
Object read(const std::string& document, std::string* error = nullptr, CFOptionFlags options = 0) {
  CFDataRef data = dataOf(document);
  CFErrorRef failure = nullptr;
  // Null on failure, in which case failure holds an error whose description is copied out before
  // both are released.
  Object result = own(CFPropertyListCreateWithData(nullptr, data, options, nullptr, &failure));
  CFRelease(data);
  if (failure) {
    CFStringRef description = CFErrorCopyDescription(failure);
    // error may be null; the description is released either way.
    if (error) *error = utf8(description);
    CFRelease(description);
    CFRelease(failure);
  }
  return result;
}

std::string write(CFPropertyListRef plist) {
  CFErrorRef error = nullptr;
  // Always XML format, with no options.
  CFDataRef data = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, &error);
  if (!data) {
    if (error) CFRelease(error);
    return "<failed>";
  }
  std::string text = textOf(data);
  CFRelease(data);
  return text;
}

// value is a local copy whose address CFNumberCreate reads, so T must be the C type that type
// names.
template <class T>
Object number(CFNumberType type, T value) {
  return own(CFNumberCreate(nullptr, type, &value));
}

// A tree holding every kind of value, with text that needs escaping.
Object sampleTree() {
  // The values test the writer: markup characters and quotes, CR and tab, a two-byte and a
  // four-byte UTF-8 character, and the smallest int64. There are also 0.1, negative infinity, an
  // empty string, empty and filled containers, and data bytes 0 to 199, many of which are not
  // valid UTF-8.
  CFMutableDictionaryRef root =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(root, CFSTR("string"), CFSTR("a < b & c > d \"q\" 'a'\r\n\ttab \u00e9\U0001F600"));
  // Written as -9223372036854775807 - 1 because the literal 9223372036854775808 does not fit
  // int64_t.
  CFDictionarySetValue(root, CFSTR("integer"),
                       number(kCFNumberSInt64Type, int64_t{-9223372036854775807 - 1}).get());
  CFDictionarySetValue(root, CFSTR("real"), number(kCFNumberDoubleType, 0.1).get());
  CFDictionarySetValue(root, CFSTR("infinity"),
                       number(kCFNumberDoubleType, -std::numeric_limits<double>::infinity()).get());
  CFDictionarySetValue(root, CFSTR("emptyString"), CFSTR(""));
  CFDictionarySetValue(root, CFSTR("true"), kCFBooleanTrue);
  CFDictionarySetValue(root, CFSTR("false"), kCFBooleanFalse);
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i);
  CFDataRef data = dataOf(bytes);
  CFDictionarySetValue(root, CFSTR("data"), data);
  CFRelease(data);
  // Seconds from the CF reference date; the round-trip test expects it written as
  // 2004-11-29T21:33:09Z.
  CFDateRef date = CFDateCreate(nullptr, 123456789.0);
  CFDictionarySetValue(root, CFSTR("date"), date);
  CFRelease(date);
  const void* values[] = {CFSTR("one"), kCFBooleanTrue};
  CFArrayRef array = CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks);
  CFArrayRef empty = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
  CFDictionarySetValue(root, CFSTR("array"), array);
  CFDictionarySetValue(root, CFSTR("empty"), empty);
  CFRelease(array);
  CFRelease(empty);
  CFMutableDictionaryRef nested =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(root, CFSTR("key with <markup>"), nested);
  CFRelease(nested);
  // root's create reference passes to the Object, and the dictionary holds its own references to
  // the values released above.
  return own((root));
}

TEST(CFPropertyList, WritesXMLThatReadsBackEqual) {
  Object tree = sampleTree();
  std::string document = write(tree.get());
  // rfind at position 0 checks that the document begins with the XML declaration and the doctype.
  ASSERT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist", 0), 0u) << document;
  // The empty nested dictionary is written as <dict/>, and the markup in its key is escaped.
  EXPECT_NE(document.find("<key>key with &lt;markup&gt;</key>\n\t<dict/>"), std::string::npos) << document;
  EXPECT_NE(document.find("<date>2004-11-29T21:33:09Z</date>"), std::string::npos) << document;
  EXPECT_NE(document.find("<real>0.1</real>"), std::string::npos) << document;
  EXPECT_NE(document.find("<integer>-9223372036854775808</integer>"), std::string::npos) << document;
  // Keys come out sorted, so one dictionary always gives one document.
  EXPECT_LT(document.find("<key>array</key>"), document.find("<key>true</key>"));

  std::string error;
  Object back = read(document, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(CFEqual(back.get(), tree.get()));
  // Writing the read-back tree again must give the same bytes, which sorted keys make possible.
  EXPECT_EQ(write(back.get()), document);
  EXPECT_TRUE(CFPropertyListIsValid(tree.get(), kCFPropertyListXMLFormat_v1_0));
}

// A value of many megabytes, of every width of character and every character the writer escapes,
// is written whole and reads back equal.
TEST(CFPropertyList, ALargeStringValueIsWrittenWhole) {
  // The piece is 14 UTF-16 units, the emoji taking two. The loop stops once text reaches 1<<20
  // units, at 74899 pieces or 1048586 units, a whole number of pieces, so the division below
  // leaves no remainder.
  const std::u16string piece = u"a<b>&c\r\n\t\u00e9\u4e2d\U0001F600 ";
  std::u16string text;
  while (text.size() < (1u << 20)) text += piece;
  Object value = own(CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                                  static_cast<CFIndex>(text.size())));
  CFMutableDictionaryRef settings =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(settings, CFSTR("large"), value.get());
  Object owned = own(settings);
  std::string document = write(settings);
  // The same piece as written: <, > and & become entities, CR becomes &#13;, LF and tab stay as
  // they are, and é, the CJK character and the emoji take 2, 3 and 4 UTF-8 bytes, 33 bytes in all.
  const std::string escapedPiece = "a&lt;b&gt;&amp;c&#13;\n\t\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80 ";
  size_t pieces = text.size() / piece.size();
  size_t start = document.find("<string>");
  ASSERT_NE(start, std::string::npos);
  size_t end = document.find("</string>", start);
  ASSERT_NE(end, std::string::npos);
  // 8 is the length of <string>, so the text between the tags must be 74899 × 33 bytes, with
  // nothing dropped or cut short.
  EXPECT_EQ(end - start - 8, pieces * escapedPiece.size());
  EXPECT_EQ(document.compare(start + 8, escapedPiece.size(), escapedPiece), 0);
  Object back = read(document);
  ASSERT_TRUE(back);
  EXPECT_TRUE(CFEqual(CFDictionaryGetValue(as<CFDictionaryRef>(back), CFSTR("large")), value.get()));
}

TEST(CFPropertyList, PythonReadsWhatIsWritten) {
  // Skipped, not failed, where python3 or plistlib is missing.
  if (system("python3 -c 'import plistlib' 2>/dev/null") != 0) GTEST_SKIP() << "no python3 here";
  moxicam::test::TemporaryRoot root;
  std::string path = root.writeFile("sample.plist", write(sampleTree().get()));
  // The script prints one line of the values read from the file. The string and data are compared
  // inside Python, so those fields print True rather than their contents.
  moxicam::test::ChildResult result = moxicam::test::runChild(
      "/usr/bin/env",
      {"python3", "-c",
       "import plistlib,sys\n"
       "p = plistlib.load(open(sys.argv[1], 'rb'))\n"
       "print(p['string'] == 'a < b & c > d \"q\" \\'a\\'\\r\\n\\ttab \\u00e9\\U0001F600', p['integer'], "
       "p['real'],\n"
       "      p['infinity'], p['true'], p['false'], p['data'] == bytes(range(200)), p['date'].isoformat(),\n"
       "      p['array'], p['empty'], p['key with <markup>'])\n",
       path});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Python prints the date without a trailing Z and the infinity as -inf.
  EXPECT_EQ(result.out,
            "True -9223372036854775808 0.1 -inf True False True 2004-11-29T21:33:09 ['one', True] [] {}\n");
}

TEST(CFPropertyList, ReadsWhatOtherWritersProduce) {
  std::string error;
  // Each of these must be accepted: blanks around a hex integer, a plus sign with an exponent,
  // CDATA, numeric character references, base64 split over lines, a comment, and the literal nan.
  Object plist = read(
      "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n"
      "  <!-- a comment -->\n"
      "  <key>hex</key><integer> 0x1F </integer>\n"
      "  <key>plus</key><real>+1.5e3</real>\n"
      "  <key>cdata</key><string><![CDATA[<raw> & text]]></string>\n"
      "  <key>entity</key><string>&#x41;&amp;&#66;</string>\n"
      "  <key>wrapped</key><data>\n  AAEC\n  Aw==\n</data>\n"
      "  <key>nan</key><real>nan</real>\n"
      "</dict></plist>",
      &error);
  ASSERT_TRUE(plist) << error;
  auto dictionary = as<CFDictionaryRef>(plist);
  int64_t hex = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary, CFSTR("hex"))),
                   kCFNumberSInt64Type, &hex);
  // 0x1F is 31.
  EXPECT_EQ(hex, 31);
  double plus = 0, nan = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary, CFSTR("plus"))),
                   kCFNumberDoubleType, &plus);
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary, CFSTR("nan"))),
                   kCFNumberDoubleType, &nan);
  EXPECT_EQ(plus, 1500.0);
  EXPECT_TRUE(std::isnan(nan));
  EXPECT_EQ(utf8(CFDictionaryGetValue(dictionary, CFSTR("cdata"))), "<raw> & text");
  EXPECT_EQ(utf8(CFDictionaryGetValue(dictionary, CFSTR("entity"))), "A&B");
  // AAECAw== decodes to the bytes 0, 1, 2, 3.
  EXPECT_EQ(textOf(static_cast<CFDataRef>(CFDictionaryGetValue(dictionary, CFSTR("wrapped")))),
            std::string("\0\1\2\3", 4));
  // A bare value without the <plist> element is read too.
  Object bare = read("<array><string>x</string></array>");
  ASSERT_TRUE(bare);
  EXPECT_EQ(CFArrayGetCount(as<CFArrayRef>(bare)), 1);
}

// Nine levels of entities, each ten of the one below: a billion characters if expanded.
std::string entityBomb() {
  // e0 is ten characters, and each later level refers ten times to the one below, so the size is
  // multiplied by ten per level.
  std::string document = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e0 \"aaaaaaaaaa\">";
  for (int level = 1; level <= 9; ++level) {
    document += "<!ENTITY e" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) document += "&e" + std::to_string(level - 1) + ";";
    document += "\">";
  }
  return document + "]><plist><string>&e9;</string></plist>";
}

// One entity of a few thousand characters, referred to a few thousand times: a small document
// whose text would be millions of characters.
std::string entityEchoes() {
  // 4000 characters referred to 5000 times would expand to 20,000,000 characters, from a document
  // of only about 34,000.
  std::string document =
      "<!DOCTYPE plist [<!ENTITY echo \"" + std::string(4000, 'x') + "\">]><plist><string>";
  for (int i = 0; i < 5000; ++i) document += "&echo;";
  return document + "</string></plist>";
}

TEST(CFPropertyList, EntitiesExpandWithinTheDocumentsOwnSize) {
  // Small expansions are still made, and &amp; is kept apart from entity references.
  Object greeting = read(
      "<!DOCTYPE plist [<!ENTITY who \"world\">]><plist><string>hello &who; &amp; &who;</string></plist>");
  ASSERT_TRUE(greeting);
  EXPECT_EQ(utf8(greeting.get()), "hello world & world");
}

TEST(CFPropertyList, MalformedDocumentsGiveAnErrorNotAValue) {
  struct Row {
    const char* name;
    std::string document;
    const char* inError;
  };
  // Each row names a fragment the error must contain. The external entity row has none and is
  // handled separately.
  const Row table[] = {
      {"not XML", "plain text", "line"},
      {"unclosed element", "<plist><dict><key>a</key><string>b</dict></plist>", "line"},
      {"key without value", "<plist><dict><key>a</key></dict></plist>", "has no value"},
      {"value without key", "<plist><dict><string>a</string></dict></plist>", "without a <key>"},
      {"unknown element", "<plist><widget/></plist>", "unexpected element <widget>"},
      {"two values", "<plist><true/><false/></plist>", "2 values"},
      {"empty plist", "<plist></plist>", "0 values"},
      {"integer with letters", "<plist><integer>12abc</integer></plist>", "not a 64-bit integer"},
      {"integer too large", "<plist><integer>9223372036854775808</integer></plist>", "not a 64-bit integer"},
      {"empty integer", "<plist><integer></integer></plist>", "not a 64-bit integer"},
      {"bad real", "<plist><real>1.5.5</real></plist>", "not a real number"},
      {"bad base64", "<plist><data>AA*A</data></plist>", "not base64"},
      {"bad date", "<plist><date>2004-13-01T00:00:00Z</date></plist>", "not a date"},
      {"stray text", "<plist><array>x<true/></array></plist>", "outside a value"},
      {"binary", "bplist00\x01\x02", "binary"},
      {"empty", "", "empty"},
      {"entity expansion bomb", entityBomb(), "entity"},
      {"entities echoed past the document's size", entityEchoes(), "entities expand"},
      {"external entity",
       "<!DOCTYPE p [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><plist><string>&e;</string></plist>", ""},
  };
  for (const Row& row : table) {
    std::string error;
    Object plist = read(row.document, &error);
    // The row is matched by name, so renaming it would send it through the general checks below.
    if (std::string(row.name) == "external entity") {
      // Never fetched: either refused or read as an empty string.
      EXPECT_TRUE(!plist || utf8(plist.get()).empty()) << utf8(plist.get());
      continue;
    }
    EXPECT_FALSE(plist) << row.name;
    EXPECT_NE(error.find(row.inError), std::string::npos) << row.name << ": " << error;
    // Every error must be in the Cocoa domain with code 3840, with the detail after the dash.
    EXPECT_EQ(error.rfind("The operation couldn\u2019t be completed. (NSCocoaErrorDomain error 3840 - ", 0),
              0u)
        << error;
  }

  CFStringRef legacyError = nullptr;
  CFDataRef data = dataOf("<plist><dict><key>a</key></dict></plist>");
  // The older API reports the same problem as a CFString instead of a CFError.
  EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, data, 0, &legacyError), nullptr);
  CFRelease(data);
  ASSERT_TRUE(legacyError);
  EXPECT_NE(utf8(legacyError).find("has no value"), std::string::npos) << utf8(legacyError);
  CFRelease(legacyError);
}

TEST(CFPropertyList, RefusesToWriteWhatCannotBeReadBack) {
  struct Row {
    const char* name;
    Object plist;
  };
  // cycle and numberKey are adopted by the table rows, which release them when the table is
  // destroyed at the end of the test.
  CFMutableArrayRef cycle = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  // The array retains itself, making a cycle the writer must detect rather than follow.
  CFArrayAppendValue(cycle, cycle);
  CFMutableDictionaryRef numberKey =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFDictionarySetValue(numberKey, number(kCFNumberIntType, 1).get(), CFSTR("v"));
  // Strings of two UTF-16 units that no XML document can carry: a high surrogate without a low
  // one, a low one without a high one, the two in reverse order, and the noncharacter 0xFFFE.
  const UniChar lone[] = {'a', 0xD800};
  const UniChar loneLow[] = {0xDC00, 'a'};
  const UniChar reversed[] = {0xDC00, 0xD800};
  const UniChar noncharacter[] = {'a', 0xFFFE};
  const Row table[] = {
      {"control character", own((CFSTR("bell \a")))},
      {"unpaired surrogate", own((CFStringCreateWithCharacters(nullptr, lone, 2)))},
      {"unpaired low surrogate", own((CFStringCreateWithCharacters(nullptr, loneLow, 2)))},
      {"surrogates in reverse order", own((CFStringCreateWithCharacters(nullptr, reversed, 2)))},
      {"noncharacter", own((CFStringCreateWithCharacters(nullptr, noncharacter, 2)))},
      {"array holding itself", own((cycle))},
      {"non-string key", own((numberKey))},
      {"not a property list", own(CFRetain(kCFNull))},
  };
  for (const Row& row : table) {
    CFErrorRef error = nullptr;
    EXPECT_EQ(CFPropertyListCreateData(nullptr, row.plist.get(), kCFPropertyListXMLFormat_v1_0, 0, &error),
              nullptr)
        << row.name;
    ASSERT_TRUE(error) << row.name;
    // Every refusal uses the write-invalid code.
    EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListWriteInvalidError);
    CFRelease(error);
  }
  // The validity check agrees with the writer on these inputs, and a deep copy refuses the cycle
  // as well.
  EXPECT_FALSE(CFPropertyListIsValid(cycle, kCFPropertyListXMLFormat_v1_0));
  EXPECT_FALSE(CFPropertyListIsValid(numberKey, kCFPropertyListXMLFormat_v1_0));
  EXPECT_EQ(CFPropertyListCreateDeepCopy(nullptr, cycle, 0), nullptr);
  CFArrayRemoveAllValues(cycle);  // breaks the cycle so that the array can go

  CFErrorRef error = nullptr;
  // Binary output is refused too, and an error is still returned.
  EXPECT_EQ(CFPropertyListCreateData(nullptr, CFSTR("x"), kCFPropertyListBinaryFormat_v1_0, 0, &error),
            nullptr);
  ASSERT_TRUE(error);
  CFRelease(error);
}

TEST(CFPropertyList, MutabilityOptionsReachTheRightLevels) {
  const std::string document =
      "<plist><dict><key>list</key><array><string>s</string><data>AA==</data></array></dict></plist>";
  // Immutable, mutable containers, and mutable containers and leaves; each option is checked on
  // the dictionary and on a string inside the array.
  for (CFOptionFlags options : {kCFPropertyListImmutable, kCFPropertyListMutableContainers,
                                kCFPropertyListMutableContainersAndLeaves}) {
    Object plist = read(document, nullptr, options);
    ASSERT_TRUE(plist);
    auto list = static_cast<CFArrayRef>(CFDictionaryGetValue(as<CFDictionaryRef>(plist), CFSTR("list")));
    // Mutation of an immutable object is refused, so trying it tells which kind each one is.
    CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(as<CFDictionaryRef>(plist)), CFSTR("k"),
                         CFSTR("v"));
    // The string is a leaf, so only the last option lets the append take effect.
    CFStringAppend(const_cast<CFMutableStringRef>(static_cast<CFStringRef>(CFArrayGetValueAtIndex(list, 0))),
                   CFSTR("+"));
    // Containers are mutable under both options other than immutable, and leaves only under the
    // last one.
    bool containers = options != kCFPropertyListImmutable;
    bool leaves = options == kCFPropertyListMutableContainersAndLeaves;
    EXPECT_EQ(CFDictionaryGetCount(as<CFDictionaryRef>(plist)), containers ? 2 : 1) << options;
    EXPECT_EQ(utf8(CFArrayGetValueAtIndex(list, 0)), leaves ? "s+" : "s") << options;

    // A deep copy with the same options is equal to the tree as mutated above, yet is a distinct
    // object.
    Object copy = own(CFPropertyListCreateDeepCopy(nullptr, plist.get(), options));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(CFEqual(copy.get(), plist.get()));
    EXPECT_NE(copy.get(), plist.get());
  }
}

}  // namespace
