/*
 * Turns a nib's XML tree into live objects for an owner. NSNib keeps only the file's bytes, and
 * each instantiation parses them and hands the tree to a temporary NibLoader. The loader indexes
 * object elements by id, then makes each one by allocating its class and calling initWithCoder
 * with a NibDecoder over that element. After that it applies the connections and sends
 * awakeFromNib. Decoder and loader call each other: decoding an object or reference value asks the
 * loader for that object, so objects are made on demand and cached per element. Structural errors
 * raise NSInternalInconsistencyException.
 */
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueBinding.h>
#include <Foundation/NSNib.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSValue.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backend/NibDocument.h"

OBJC_CLASS_DEFINE(NSNib)

using Foundation::NibElement;

namespace {

// The owner's place in a nib: connections name it by this id.
const char* const kOwnerID = "owner";

// Declared ahead because NibDecoder stores a loader pointer and calls its valueOf, which is
// defined later.
class NibLoader;

// The coder an object of a nib is initialised with: the values its element gives.
class NibDecoder : public NSCoder {
  OBJC_CLASS_DECL(NibDecoder, NSCoder)

 public:
  // Borrows the loader and the element. Both must outlive any use of the decoder.
  NibDecoder(NibLoader& loader, const NibElement& element) : mLoader(&loader), mElement(&element) {}

  bool requiresSecureCoding() const override { return false; }
  // True for any child carrying the key, even a <nil> one whose decoded value is null.
  bool containsValueForKey(NSString* key) override { return valueElement(key) != nullptr; }
  NSObject* decodeObjectForKey(NSString* key) override;
  NSObject* decodeObjectOfClass_forKey(Class cls, NSString* key) override;
  NSObject* decodeObjectOfClasses_forKey(const NSClassList& classes, NSString* key) override;
  bool decodeBoolForKey(NSString* key) override;
  // The narrower integer and float decoders convert the 64-bit or double value without any range
  // check.
  int decodeIntForKey(NSString* key) override { return int(decodeInt64ForKey(key)); }
  int32_t decodeInt32ForKey(NSString* key) override { return int32_t(decodeInt64ForKey(key)); }
  int64_t decodeInt64ForKey(NSString* key) override;
  NSInteger decodeIntegerForKey(NSString* key) override { return NSInteger(decodeInt64ForKey(key)); }
  float decodeFloatForKey(NSString* key) override { return float(decodeDoubleForKey(key)); }
  double decodeDoubleForKey(NSString* key) override;

 private:
  NibDecoder() = default;
  const NibElement* valueElement(NSString* key) const;
  NSNumber* number(NSString* key);

  NibLoader* mLoader = nullptr;
  const NibElement* mElement = nullptr;
};
OBJC_CLASS_DEFINE_NO_FACTORY(NibDecoder)

class NibLoader {
 public:
  // A nib made from data has no name, so messages use "(data)". The root is held by reference, so
  // the tree must outlive the loader.
  NibLoader(const NibElement& root, NSString* nibName, NSObject* owner)
      : mRoot(root), mName(nibName ? nibName->UTF8String() : "(data)"), mOwner(owner) {}

  void load(NSArray** topLevelObjects) {
    // Only <object> and <connections> may appear directly under <nib>; anything else raises.
    if (mRoot.name != "nib") malformed("the document is not a nib");
    // Ids are collected from the whole tree before any object is made, so a reference may name an
    // object that appears later in the file.
    collectIDs(mRoot);
    std::vector<NSObject*> topLevel;
    for (const auto& child : mRoot.children) {
      if (child->name == "object") {
        // The result is null when initWithCoder answered null; such entries are skipped when the
        // array is built.
        topLevel.push_back(objectFor(*child));
      } else if (child->name != "connections") {
        malformed("unexpected element <" + child->name + ">");
      }
    }
    // Objects that their containers never decoded are still objects of the nib.
    instantiateRemaining(mRoot);
    // Connections run only after every object exists, and before any awakeFromNib.
    for (const auto& child : mRoot.children) {
      if (child->name == "connections") connect(*child);
    }
    awake();
    if (topLevelObjects) {
      NSMutableArray* objects = NSMutableArray::arrayWithCapacity(topLevel.size());
      for (NSObject* object : topLevel) {
        if (object) objects->addObject(object);
      }
      *topLevelObjects = objects;
    }
  }

  // The value of a value element: a string, number, object, reference, array or nil.
  NSObject* valueOf(const NibElement& element) {
    const std::string& kind = element.name;
    if (kind == "string") return NSString::stringWithUTF8String(element.text.c_str());
    if (kind == "integer") return NSNumber::numberWithLongLong(integerText(element));
    if (kind == "real") return NSNumber::numberWithDouble(realText(element));
    if (kind == "bool") return NSNumber::numberWithBool(boolText(element));
    if (kind == "nil") return nullptr;
    if (kind == "object") return objectFor(element);
    // A reference resolves its ref id through endpoint, which makes the target object now if it
    // has not been made yet.
    if (kind == "reference") return endpoint(requiredAttribute(element, "ref"));
    if (kind == "array") {
      NSMutableArray* array = NSMutableArray::arrayWithCapacity(element.children.size());
      for (const auto& child : element.children) {
        NSObject* value = valueOf(*child);
        // Arrays cannot hold null, so a <nil> item becomes NSNull.
        array->addObject(value ? value : NSNull::null());
      }
      return array;
    }
    // malformed never returns, so this path needs no return value.
    malformed("unknown value element <" + kind + ">");
  }

  [[noreturn]] void malformed(const std::string& why) const {
    NSException::raise_format(NSInternalInconsistencyException, NSSTR("Malformed nib %s: %s"), mName.c_str(),
                              why.c_str());
  }

 private:
  void collectIDs(const NibElement& element) {
    for (const auto& child : element.children) {
      if (child->name == "object") {
        if (const std::string* id = child->attribute("id")) {
          // "owner" is reserved, and ids share one namespace at every depth, so an object claiming
          // "owner" or repeating any id raises.
          if (*id == kOwnerID || !mElementsByID.emplace(*id, child.get()).second)
            malformed("duplicate id \"" + *id + "\"");
        }
      }
      collectIDs(*child);
    }
  }

  void instantiateRemaining(const NibElement& element) {
    for (const auto& child : element.children) {
      // Already-made objects come back from objectFor's cache, so only elements no decoder asked
      // for are made here.
      if (child->name == "object") objectFor(*child);
      instantiateRemaining(*child);
    }
  }

  NSObject* objectFor(const NibElement& element) {
    // The lookup is by element address. A null result from initWithCoder is cached as well, so
    // that element is never initialised twice.
    if (auto found = mObjects.find(&element); found != mObjects.end()) return found->second.get();
    // The element stays marked while its initWithCoder runs. If A's decoding asks for B and B's
    // decoding asks for A, the second request for A finds the mark and raises.
    if (!mInProgress.insert(&element).second) malformed("objects that need each other to be made");
    const std::string& className = requiredAttribute(element, "class");
    Class cls = objc_getClass(className.c_str());
    if (!cls) malformed("unknown class " + className);
    NSObject* allocated = class_createInstance(cls);
    if (!allocated) malformed("class " + className + " cannot be made by name");
    RefPtr<NibDecoder> coder = adopt(new NibDecoder(*this, element));
    // initWithCoder takes over alloc's reference and answers the object to use; one that
    // raises over a bad value has taken over nothing, so the reference is let go here.
    NSObject* initialized = nullptr;
    try {
      initialized = allocated->initWithCoder(coder.get());
    } catch (...) {
      allocated->release();
      throw;
    }
    // mObjects keeps this reference until the loader is destroyed. That is why objects nothing
    // else keeps go when the load ends.
    RefPtr<NSObject> object = adopt(initialized);
    mInProgress.erase(&element);
    mObjects[&element] = object;
    // An object decoded inside another's initWithCoder finishes first. If A decodes B, the order
    // is B then A, and awakeFromNib follows the same order.
    if (object) mDecodeOrder.push_back(object.get());
    return object.get();
  }

  NSObject* endpoint(const std::string& id) {
    // The owner passed to the load, possibly null; it is never decoded from the nib.
    if (id == kOwnerID) return mOwner;
    auto found = mElementsByID.find(id);
    if (found == mElementsByID.end()) malformed("no object has the id \"" + id + "\"");
    return objectFor(*found->second);
  }

  void connect(const NibElement& connections) {
    for (const auto& connection : connections.children) {
      NSObject* source = endpoint(requiredAttribute(*connection, "source"));
      NSObject* destination = endpoint(requiredAttribute(*connection, "destination"));
      // The outlet is set on the source by key-value coding; a null destination sets nil. A source
      // whose initWithCoder answered null is skipped silently.
      if (connection->name == "outlet") {
        NSString* key = string(requiredAttribute(*connection, "key"));
        if (source) source->setValue_forKey(destination, key);
      } else if (connection->name == "action") {
        NSString* selector = string(requiredAttribute(*connection, "selector"));
        if (source) {
          // An action sets "target" to the destination and "action" to the selector's name as a
          // string.
          source->setValue_forKey(destination, NSSTR("target"));
          source->setValue_forKey(selector, NSSTR("action"));
        }
      } else if (connection->name == "binding") {
        NSString* binding = string(requiredAttribute(*connection, "binding"));
        NSString* keyPath = string(requiredAttribute(*connection, "keyPath"));
        NSDictionary* options = nullptr;
        // The optional transformer name becomes the only binding option.
        if (const std::string* transformer = connection->attribute("transformer")) {
          options = NSDictionary::dictionaryWithObject_forKey(string(*transformer),
                                                              NSValueTransformerNameBindingOption);
        }
        if (source && destination)
          source->bind_toObject_withKeyPath_options(binding, destination, keyPath, options);
      } else {
        malformed("unknown connection <" + connection->name + ">");
      }
    }
  }

  // Every object of the nib, then the owner; each once, however often the nib names it.
  void awake() {
    std::set<NSObject*> awakened;
    // The list is copied into strong references, the owner included, so every object stays alive
    // for the whole awake loop.
    std::vector<RefPtr<NSObject>> order(mDecodeOrder.begin(), mDecodeOrder.end());
    if (mOwner) order.push_back(RefPtr(mOwner));
    for (const RefPtr<NSObject>& object : order) {
      // Two elements can yield one object, for example a singleton whose initWithCoder answers its
      // shared instance; the set keeps it from waking twice.
      if (awakened.insert(object.get()).second) object->awakeFromNib();
    }
  }

  // The reference points into the element's attribute storage and is valid only as long as the
  // tree.
  const std::string& requiredAttribute(const NibElement& element, const char* name) const {
    const std::string* value = element.attribute(name);
    if (!value) malformed("<" + element.name + "> without " + name);
    return *value;
  }

  static NSString* string(const std::string& text) { return NSString::stringWithUTF8String(text.c_str()); }

  long long integerText(const NibElement& element) const {
    char* end = nullptr;
    errno = 0;
    // Base 10. strtoll skips leading whitespace, so " 12" gives 12. "12px", empty text and a value
    // out of range (errno set) raise.
    long long value = std::strtoll(element.text.c_str(), &end, 10);
    if (element.text.empty() || *end || errno) malformed("\"" + element.text + "\" is not an integer");
    return value;
  }

  double realText(const NibElement& element) const {
    char* end = nullptr;
    // Accepts any text strtod reads completely, so "1e3" gives 1000.0, while "1,5" raises.
    double value = std::strtod(element.text.c_str(), &end);
    if (element.text.empty() || *end) malformed("\"" + element.text + "\" is not a number");
    return value;
  }

  bool boolText(const NibElement& element) const {
    // Only these exact, case-sensitive spellings are accepted; "yes" raises.
    if (element.text == "YES" || element.text == "true" || element.text == "1") return true;
    if (element.text == "NO" || element.text == "false" || element.text == "0") return false;
    malformed("\"" + element.text + "\" is not a boolean");
  }

  const NibElement& mRoot;
  std::string mName;
  NSObject* mOwner;
  // Maps an id to its element. It is filled completely before any object is made.
  std::map<std::string, const NibElement*> mElementsByID;
  // Maps an element to the object made from it, or to null. It owns the references that keep nib
  // objects alive during the load.
  std::map<const NibElement*, RefPtr<NSObject>> mObjects;
  std::set<const NibElement*> mInProgress;
  // Holds pointers that are not owned, in the order initWithCoder finished; mObjects keeps these
  // objects alive.
  std::vector<NSObject*> mDecodeOrder;
};

const NibElement* NibDecoder::valueElement(NSString* key) const {
  if (!key) return nullptr;
  const char* name = key->UTF8String();
  // A linear scan of the element's children; if two children carry the same key, the first one
  // wins.
  for (const auto& child : mElement->children) {
    const std::string* childKey = child->attribute("key");
    if (childKey && *childKey == name) return child.get();
  }
  return nullptr;
}

NSObject* NibDecoder::decodeObjectForKey(NSString* key) {
  const NibElement* element = valueElement(key);
  // A missing key decodes as null, with no type check.
  return element ? mLoader->valueOf(*element) : nullptr;
}

NSObject* NibDecoder::decodeObjectOfClass_forKey(Class cls, NSString* key) {
  return decodeObjectOfClasses_forKey({cls}, key);
}

// A value of none of the listed classes answers null instead of raising, and an empty list always
// answers null.
NSObject* NibDecoder::decodeObjectOfClasses_forKey(const NSClassList& classes, NSString* key) {
  NSObject* value = decodeObjectForKey(key);
  for (Class cls : classes) {
    if (NSObjectIsKindOfClass(value, cls)) return value;
  }
  return nullptr;
}

// Any value that is not an NSNumber counts as absent. A <string>1</string> therefore decodes as
// false for a bool and 0 for an integer.
NSNumber* NibDecoder::number(NSString* key) { return NSDynamicCast<NSNumber>(decodeObjectForKey(key)); }

bool NibDecoder::decodeBoolForKey(NSString* key) {
  NSNumber* value = number(key);
  return value && value->boolValue();
}

int64_t NibDecoder::decodeInt64ForKey(NSString* key) {
  NSNumber* value = number(key);
  return value ? value->longLongValue() : 0;
}

double NibDecoder::decodeDoubleForKey(NSString* key) {
  NSNumber* value = number(key);
  return value ? value->doubleValue() : 0;
}

}  // namespace

NSNib* NSNib::initWithNibNamed_bundle(NSString* nibName, NSBundle* bundle) {
  // A null bundle means the main bundle. A null name, a missing resource or an unreadable file all
  // end in release and a null result.
  NSString* path =
      nibName ? (bundle ? bundle : NSBundle::mainBundle())->pathForResource_ofType(nibName, NSSTR("nib"))
              : nullptr;
  NSData* data = path ? NSData::dataWithContentsOfFile(path) : nullptr;
  if (!data) {
    release();
    return nullptr;
  }
  // The name is set before delegating, so later error messages can name the nib.
  mName = RefPtr(NSString::stringWithString(nibName));
  return initWithNibData_bundle(data, bundle);
}

NSNib* NSNib::initWithNibData_bundle(NSData* nibData, NSBundle*) {
  if (!nibData) {
    release();
    return nullptr;
  }
  // Only the bytes are kept. Parsing waits until instantiation, so a malformed file raises only
  // then.
  mData = RefPtr(nibData);
  return this;
}

bool NSNib::instantiateWithOwner_topLevelObjects(NSObject* owner, NSArray** topLevelObjects) {
  // The bytes are parsed again on every call, so one NSNib can be instantiated many times, each
  // time into a fresh object graph.
  std::unique_ptr<NibElement> root = Foundation::readNibDocument(mData->bytes(), mData->length());
  if (!root) {
    NSException::raise_format(NSInternalInconsistencyException,
                              NSSTR("Malformed nib %s: the file is not well-formed XML"),
                              mName ? mName->UTF8String() : "(data)");
  }
  // The loader is a temporary. Its destruction at the end of this statement drops the references
  // it held to the nib's objects.
  NibLoader(*root, mName.get(), owner).load(topLevelObjects);
  return true;
}
