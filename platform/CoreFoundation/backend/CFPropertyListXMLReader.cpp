// Documents are parsed with libxml2, without network access and without loading the DTD
// that property lists name.
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "backend/CFPropertyListXML.h"

namespace CFPropertyListXML {

namespace {

// Deleters let unique_ptr free the libxml2 document and parser context on every return path of
// read, including the early failures.
struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct ContextDeleter {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// Compares an element's name exactly and case-sensitively, so <Dict> is not <dict>.
bool named(const xmlNode* node, const char* name) {
  return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Strips leading and trailing spaces, tabs, CRs and LFs; empty or all-blank text gives "".
// Example: " \n42\t" finds first=2 and last=3, giving substr(2, 2) = "42".
std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Walks a libxml2 tree recursively and builds one CF object per element, each returned +1 to its
// caller. Containers release what they built when a child fails, and only the first error message
// is kept. Entity expansion is budgeted separately and checked by read after the walk.
class Reader {
 public:
  // `documentSize` bounds what entity references may add to the document's text.
  Reader(CFOptionFlags mutability, size_t documentSize, std::string& error)
      : mMutability(mutability), mExpansionLeft(documentSize), mError(error) {}

  // Whether entity references would have made the text larger than the document: a few
  // nested entity declarations would otherwise grow a small document past any memory.
  bool overExpanded() const { return mOverExpanded; }

  // The element children of a node; false (with the error) when other content stands between them.
  bool elementChildren(const xmlNode* node, std::vector<const xmlNode*>& children) {
    // Comments, processing instructions and entity references between children are skipped. Only
    // non-blank text or CDATA is refused, so indentation between values is allowed.
    for (const xmlNode* child = node->children; child; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) {
        children.push_back(child);
      } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
        if (!trimmed(text(child)).empty())
          return fail(child, "text \"" + trimmed(text(child)) + "\" outside a value");
      }
    }
    return true;
  }

  // The value of a document: the one value its <plist> holds, or its root element.
  CFPropertyListRef document(const xmlNode* root) {
    // A document without a <plist> wrapper is read as a bare value, so a lone <string>a</string>
    // gives a string.
    if (!named(root, "plist")) return value(root, 0);
    std::vector<const xmlNode*> children;
    if (!elementChildren(root, children)) return nullptr;
    // An empty <plist/> and a <plist> with two values are both refused, and the count goes into
    // the message, e.g. "<plist> holds 0 values instead of one".
    if (children.size() != 1) {
      return failNull(root, "<plist> holds " + std::to_string(children.size()) + " values instead of one");
    }
    return value(children[0], 0);
  }

  // Dispatches on the element name, so an unknown name fails, and so does a <key> outside a
  // dictionary. Each container adds one to depth. Values at depths 0 through kMaximumDepth are
  // read; a value one level deeper fails.
  CFPropertyListRef value(const xmlNode* node, int depth) {
    if (depth > kMaximumDepth) return failNull(node, "values nested too deeply");
    if (named(node, "dict")) return dictionary(node, depth);
    if (named(node, "array")) return array(node, depth);
    // String text is kept untrimmed, unlike integers, reals and dates, whose surrounding
    // whitespace is ignored.
    if (named(node, "string")) return string(text(node));
    if (named(node, "integer")) return integer(node);
    if (named(node, "real")) return real(node);
    // Booleans are the shared constants, retained so that the caller's release balances as it does
    // for every other result.
    if (named(node, "true")) return CFRetain(kCFBooleanTrue);
    if (named(node, "false")) return CFRetain(kCFBooleanFalse);
    if (named(node, "data")) return data(node);
    if (named(node, "date")) return date(node);
    return failNull(node,
                    std::string("unexpected element <") + reinterpret_cast<const char*>(node->name) + ">");
  }

 private:
  // The text of a node and what it holds, entity references expanded within the budget.
  std::string text(const xmlNode* node) {
    std::string out;
    // Starts outside any entity at depth 0, so only text reached through entity references is
    // charged to the budget.
    appendText(node, out, false, 0);
    return out;
  }

  // Text and CDATA append their content. Elements recurse into their children at the same depth,
  // so markup inside a value adds its text. Entity references are looked up in the document and
  // their children expanded one level deeper. Other node types, such as comments, add nothing.
  void appendText(const xmlNode* node, std::string& out, bool expanded, int depth) {
    // Once the budget is exceeded, every later append is skipped; read discards whatever result
    // the walk produces.
    if (mOverExpanded) return;
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (node->content) append(reinterpret_cast<const char*>(node->content), out, expanded);
        return;
      case XML_ELEMENT_NODE:
        for (const xmlNode* child = node->children; child; child = child->next)
          appendText(child, out, expanded, depth);
        return;
      case XML_ENTITY_REF_NODE: {
        const xmlEntity* entity = xmlGetDocEntity(node->doc, node->name);
        // An entity that cannot be found contributes nothing rather than failing.
        if (!entity) return;
        // The depth limit also ends an entity that refers to itself, directly or through others.
        if (depth >= kMaximumDepth) {
          mOverExpanded = true;
          return;
        }
        // An entity with no parsed child nodes contributes its raw replacement text instead.
        if (!entity->children && entity->content)
          append(reinterpret_cast<const char*>(entity->content), out, true);
        for (const xmlNode* child = entity->children; child; child = child->next)
          appendText(child, out, true, depth + 1);
        return;
      }
      default:
        return;
    }
  }

  // The budget starts at the document's byte length. Literal text costs nothing, so entities may
  // add at most as many bytes as the document has. Example: a 1,000-byte document whose entities
  // expand to 1,001 bytes in total is refused.
  void append(const char* text, std::string& out, bool expanded) {
    const size_t size = std::strlen(text);
    if (expanded) {
      // An expansion that does not fit is dropped whole, not truncated, and the flag stops all
      // later text gathering.
      if (size > mExpansionLeft) {
        mOverExpanded = true;
        return;
      }
      mExpansionLeft -= size;
    }
    out += text;
  }

  bool fail(const xmlNode* node, const std::string& message) {
    if (mError.empty()) mError = "line " + std::to_string(xmlGetLineNo(node)) + ": " + message;
    return false;
  }
  CFPropertyListRef failNull(const xmlNode* node, const std::string& message) {
    fail(node, message);
    return nullptr;
  }

  // Children must alternate <key> and value, and keys are read as UTF-8 text. A repeated key
  // replaces the earlier value, because CFDictionarySetValue overwrites.
  CFPropertyListRef dictionary(const xmlNode* node, int depth) {
    std::vector<const xmlNode*> children;
    if (!elementChildren(node, children)) return nullptr;
    CFMutableDictionaryRef result = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks);
    // Stepping by two pairs each key with the element after it. With children key, string, key:
    // i=0 succeeds, then at i=2 i+1 equals 3, so "has no value" fails.
    for (size_t i = 0; i < children.size(); i += 2) {
      if (!named(children[i], "key")) {
        CFRelease(result);
        return failNull(children[i], "a dictionary entry without a <key>");
      }
      if (i + 1 == children.size()) {
        CFRelease(result);
        return failNull(children[i], "the key \"" + text(children[i]) + "\" has no value");
      }
      CFStringRef key = plainString(text(children[i]));
      // The value is read only after its key converted; a key that fails skips the value entirely.
      CFPropertyListRef entry = key ? value(children[i + 1], depth + 1) : nullptr;
      if (!entry) {
        // A failed value has already set its own message, so only a failed key conversion needs
        // one here.
        if (key)
          CFRelease(key);
        else
          fail(children[i], "a key that is not UTF-8 text");
        CFRelease(result);
        return nullptr;
      }
      // The dictionary retains both key and value, so the local references are released right
      // after insertion.
      CFDictionarySetValue(result, key, entry);
      CFRelease(key);
      CFRelease(entry);
    }
    // Both mutable options keep the container as built; only kCFPropertyListImmutable pays for a
    // copy.
    if (mMutability != kCFPropertyListImmutable) return result;
    CFDictionaryRef immutable = CFDictionaryCreateCopy(nullptr, result);
    CFRelease(result);
    return immutable;
  }

  CFPropertyListRef array(const xmlNode* node, int depth) {
    std::vector<const xmlNode*> children;
    if (!elementChildren(node, children)) return nullptr;
    CFMutableArrayRef result = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const xmlNode* child : children) {
      CFPropertyListRef entry = value(child, depth + 1);
      if (!entry) {
        CFRelease(result);
        return nullptr;
      }
      CFArrayAppendValue(result, entry);
      CFRelease(entry);
    }
    if (mMutability != kCFPropertyListImmutable) return result;
    CFArrayRef immutable = CFArrayCreateCopy(nullptr, result);
    CFRelease(result);
    return immutable;
  }

  // CFStringCreateWithBytes returns null for bytes that are not valid UTF-8.
  static CFStringRef plainString(const std::string& text) {
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                   static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
  }

  // Leaves become mutable only under kCFPropertyListMutableContainersAndLeaves.
  CFPropertyListRef string(const std::string& text) {
    CFStringRef result = plainString(text);
    if (!result || mMutability != kCFPropertyListMutableContainersAndLeaves) return result;
    CFMutableStringRef mutableString = CFStringCreateMutableCopy(nullptr, 0, result);
    CFRelease(result);
    return mutableString;
  }

  // Accepts an optional sign, then decimal digits or 0x/0X hexadecimal. The sign is stripped first
  // because from_chars takes none for unsigned types. Examples: "-0x10" gives -16, "+7" gives 7,
  // and "--1" fails.
  CFPropertyListRef integer(const xmlNode* node) {
    std::string digits = trimmed(text(node));
    bool negative = !digits.empty() && digits[0] == '-';
    size_t start = !digits.empty() && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    int base = 10;
    if (digits.compare(start, 2, "0x") == 0 || digits.compare(start, 2, "0X") == 0) {
      base = 16;
      start += 2;
    }
    // Parsed as a magnitude so that the most negative value fits.
    unsigned long long magnitude = 0;
    const char* first = digits.data() + start;
    const char* last = digits.data() + digits.size();
    auto [end, failure] = std::from_chars(first, last, magnitude, base);
    // A negative value may reach 2^63, because negating that in unsigned arithmetic gives
    // INT64_MIN; positive values stop at 2^63-1. So "-9223372036854775808" reads, but
    // "9223372036854775808" fails.
    bool inRange = negative ? magnitude <= 9223372036854775808ULL : magnitude <= 9223372036854775807ULL;
    // Empty digits, trailing characters, unsigned overflow and out-of-range magnitudes all share
    // one message.
    if (first == last || end != last || failure != std::errc() || !inRange) {
      return failNull(node, "\"" + digits + "\" is not a 64-bit integer");
    }
    // 0 - magnitude wraps modulo 2^64, and the cast gives the matching negative number; a
    // magnitude of 2^63 becomes INT64_MIN.
    SInt64 number = negative ? static_cast<SInt64>(0 - magnitude) : static_cast<SInt64>(magnitude);
    return CFNumberCreate(nullptr, kCFNumberSInt64Type, &number);
  }

  // Only a leading '+' is stripped, because from_chars accepts '-' but not '+'. It also takes
  // "inf", "infinity" and "nan" in any case, so the "+infinity" the writer produces reads back.
  CFPropertyListRef real(const xmlNode* node) {
    std::string digits = trimmed(text(node));
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    bool positiveSign = first != last && *first == '+';
    if (positiveSign) ++first;
    double number = 0;
    auto [end, failure] = std::from_chars(first, last, number);
    // Out-of-range values read as infinities or zero, as a C reader would take them.
    if (first == last || end != last ||
        (failure != std::errc() && failure != std::errc::result_out_of_range)) {
      return failNull(node, "\"" + digits + "\" is not a real number");
    }
    return CFNumberCreate(nullptr, kCFNumberFloat64Type, &number);
  }

  // Decodes base64 with whitespace allowed anywhere. Each character adds six bits, and a byte is
  // emitted once eight are pending. Example: "TWE=" emits 0x4D after W and 0x61 after E, giving
  // "Ma"; the two bits left over are dropped.
  CFPropertyListRef data(const xmlNode* node) {
    std::string encoded = text(node), bytes;
    unsigned buffer = 0;
    int bits = 0;
    size_t padding = 0;
    for (unsigned char c : encoded) {
      if (std::isspace(c)) continue;
      int sextet;
      if (c >= 'A' && c <= 'Z')
        sextet = c - 'A';
      else if (c >= 'a' && c <= 'z')
        sextet = c - 'a' + 26;
      else if (c >= '0' && c <= '9')
        sextet = c - '0' + 52;
      else if (c == '+')
        sextet = 62;
      else if (c == '/')
        sextet = 63;
      else if (c == '=') {
        // '=' is counted, not decoded. A data character after any '=' fails, so padding may only
        // end the text.
        ++padding;
        continue;
      } else
        return failNull(node, "data that is not base64");
      if (padding) return failNull(node, "data that is not base64");
      buffer = (buffer << 6) | static_cast<unsigned>(sextet);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes += static_cast<char>((buffer >> bits) & 0xFF);
      }
    }
    // More than two '=' fail, but missing padding is accepted.
    if (padding > 2) return failNull(node, "data that is not base64");
    const UInt8* start = reinterpret_cast<const UInt8*>(bytes.data());
    // Only the leaves option gives mutable data; the other options give immutable data.
    if (mMutability == kCFPropertyListMutableContainersAndLeaves) {
      CFMutableDataRef result = CFDataCreateMutable(nullptr, 0);
      CFDataAppendBytes(result, start, static_cast<CFIndex>(bytes.size()));
      return result;
    }
    return CFDataCreate(nullptr, start, static_cast<CFIndex>(bytes.size()));
  }

  // Dates are written in UTC to the second: "2001-01-01T00:00:00Z".
  CFPropertyListRef date(const xmlNode* node) {
    // The text must match exactly: a trailing Z and nothing after it. If the Z is missing, %n is
    // never reached and consumed stays 0. fields must be 6 because %n is not counted.
    std::string written = trimmed(text(node));
    std::tm parts{};
    int consumed = 0;
    int fields = std::sscanf(written.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &parts.tm_year, &parts.tm_mon,
                             &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed);
    // Day 31 is allowed in every month and second 60 is allowed; timegm normalises, so
    // "2001-02-31T00:00:00Z" becomes 3 March.
    bool valid = fields == 6 && consumed == static_cast<int>(written.size()) && parts.tm_mon >= 1 &&
                 parts.tm_mon <= 12 && parts.tm_mday >= 1 && parts.tm_mday <= 31 && parts.tm_hour <= 23 &&
                 parts.tm_min <= 59 && parts.tm_sec <= 60 && parts.tm_hour >= 0 && parts.tm_min >= 0 &&
                 parts.tm_sec >= 0;
    if (!valid) return failNull(node, "\"" + written + "\" is not a date");
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm reads the fields as UTC. Subtracting kCFAbsoluteTimeIntervalSince1970 turns Unix
    // seconds into CF absolute time, so "2001-01-01T00:00:00Z" gives 0.
    double seconds = static_cast<double>(timegm(&parts));
    return CFDateCreate(nullptr, seconds - kCFAbsoluteTimeIntervalSince1970);
  }

  CFOptionFlags mMutability;
  // Bytes that entity expansion may still add, counted down by append.
  size_t mExpansionLeft;
  bool mOverExpanded = false;
  // The caller's string, so the message outlives the Reader.
  std::string& mError;
};

}  // namespace

// Parses with libxml2, then walks the tree with a Reader. Returns a +1 object, or null with error
// set.
CFPropertyListRef read(const UInt8* bytes, size_t length, CFOptionFlags mutability, std::string& error) {
  static std::once_flag initialised;
  // xmlInitParser runs once per process, before the first parse on whichever thread reads first.
  std::call_once(initialised, xmlInitParser);
  std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xmlNewParserCtxt());
  if (!context) {
    error = "no XML parser";
    return nullptr;
  }
  // libxml2 takes the length as an int, so larger documents are refused before the cast.
  if (length > static_cast<size_t>(INT32_MAX)) {
    error = "the document is too large";
    return nullptr;
  }
  // Options: no network fetches, no messages printed by libxml2, and CDATA merged into text.
  // Entities are not substituted, so they stay as reference nodes that the Reader expands under
  // its budget.
  std::unique_ptr<xmlDoc, DocumentDeleter> document(xmlCtxtReadMemory(
      context.get(), reinterpret_cast<const char*>(bytes), static_cast<int>(length), nullptr, nullptr,
      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
  // A tree is used only when the parser also marked the input well-formed.
  if (!document || !context->wellFormed) {
    const char* message = context->lastError.message;
    // The parser's own message, trimmed of surrounding whitespace, is preferred over the generic
    // one.
    error = "line " + std::to_string(context->lastError.line) + ": " +
            trimmed(message ? message : "the document is not well-formed XML");
    return nullptr;
  }
  const xmlNode* root = xmlDocGetRootElement(document.get());
  if (!root) {
    error = "the document holds no property list";
    return nullptr;
  }
  // The budget is the document's own length.
  Reader reader(mutability, length, error);
  CFPropertyListRef result = reader.document(root);
  // Checked after the walk, because text cut short by the budget can still produce a value; any
  // such value is released.
  if (reader.overExpanded()) {
    if (result) CFRelease(result);
    error = "entities expand the document past its own size";
    return nullptr;
  }
  return result;
}

}  // namespace CFPropertyListXML
