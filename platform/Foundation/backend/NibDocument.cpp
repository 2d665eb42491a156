/*
 * Parses XML bytes with CFXMLTree into a tree of NibElement values. Each element holds its name,
 * its attributes as UTF-8 strings, its child elements in order and the text of its direct text
 * children. Only the first element at the document's top level becomes the root; comments,
 * processing instructions and other node kinds are dropped.
 */
#include "backend/NibDocument.h"

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFXMLParser.h>

namespace Foundation {

namespace {

// Converts through a worst-case buffer and cuts the result at the first null; a null string or a
// failed conversion answers empty text.
std::string utf8(CFStringRef string) {
  if (!string) return {};
  CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string text(size_t(size), '\0');
  if (!CFStringGetCString(string, text.data(), size, kCFStringEncodingUTF8)) return {};
  text.resize(text.find('\0'));
  return text;
}

// The five entities that XML predefines; the parser leaves their references as nodes.
std::string predefinedEntity(const std::string& name) {
  if (name == "amp") return "&";
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  return {};
}

// Recurses once per nested element, so the call depth follows the document's nesting. Text, CDATA
// and whitespace are joined in document order into one text, with no mark where child elements
// stood: in <a>x<b/>y</a>, the text of a is xy.
std::unique_ptr<NibElement> elementOf(CFXMLTreeRef tree) {
  CFXMLNodeRef node = CFXMLTreeGetNode(tree);
  auto element = std::make_unique<NibElement>();
  element->name = utf8(CFXMLNodeGetString(node));
  if (auto* info = static_cast<const CFXMLElementInfo*>(CFXMLNodeGetInfoPtr(node));
      info && info->attributes) {
    // The parser's attribute dictionary is copied out pair by pair into attributes, keyed by UTF-8
    // name.
    CFIndex count = CFDictionaryGetCount(info->attributes);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(info->attributes, keys.data(), values.data());
    for (CFIndex i = 0; i < count; ++i) {
      element->attributes[utf8(static_cast<CFStringRef>(keys[size_t(i)]))] =
          utf8(static_cast<CFStringRef>(values[size_t(i)]));
    }
  }
  for (CFIndex i = 0, count = CFTreeGetChildCount(tree); i < count; ++i) {
    CFXMLTreeRef child = CFTreeGetChildAtIndex(tree, i);
    CFXMLNodeRef childNode = CFXMLTreeGetNode(child);
    switch (CFXMLNodeGetTypeCode(childNode)) {
      case kCFXMLNodeTypeElement:
        element->children.push_back(elementOf(child));
        break;
      case kCFXMLNodeTypeText:
      case kCFXMLNodeTypeCDATASection:
      case kCFXMLNodeTypeWhitespace:
        element->text += utf8(CFXMLNodeGetString(childNode));
        break;
      case kCFXMLNodeTypeEntityReference:
        element->text += predefinedEntity(utf8(CFXMLNodeGetString(childNode)));
        break;
      default:
        break;
    }
  }
  return element;
}

}  // namespace

// Null when the element has no such attribute; the pointer stays usable while the element and its
// attributes are unchanged.
const std::string* NibElement::attribute(const char* attributeName) const {
  auto found = attributes.find(attributeName);
  return found == attributes.end() ? nullptr : &found->second;
}

// CFDataCreate copies the bytes, so the caller's buffer need not outlive the call. A parse failure
// or a document with no element answers null.
std::unique_ptr<NibElement> readNibDocument(const void* bytes, size_t length) {
  CFDataRef data = CFDataCreate(nullptr, static_cast<const UInt8*>(bytes), CFIndex(length));
  CFXMLTreeRef document =
      CFXMLTreeCreateFromData(nullptr, data, nullptr, kCFXMLParserSkipWhitespace, kCFXMLNodeCurrentVersion);
  CFRelease(data);
  if (!document) return nullptr;
  std::unique_ptr<NibElement> root;
  for (CFIndex i = 0, count = CFTreeGetChildCount(document); i < count && !root; ++i) {
    CFXMLTreeRef child = CFTreeGetChildAtIndex(document, i);
    if (CFXMLNodeGetTypeCode(CFXMLTreeGetNode(child)) == kCFXMLNodeTypeElement) root = elementOf(child);
  }
  // The NibElement tree holds its own copies of every string, so releasing the parsed tree here
  // leaves it intact.
  CFRelease(document);
  return root;
}

}  // namespace Foundation
