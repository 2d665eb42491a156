/*
 * Gives every NSObject bind, unbind and infoForBinding by installing a KeyValueBinding category
 * when this library is statically initialized. Each bind makes a KeyValueBinder that observes the
 * observed object's key path. When the path changes, the binder reads it, passes the value through
 * an optional transformer and sets the result on the element under the binding name. An element's
 * binders sit in an ElementBindings map attached to it, keyed by the UTF-8 binding name and
 * guarded by its own mutex.
 */
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueBinding.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSValueTransformer.h>
#include <objc/FoundationCategories.h>
#include <objc/MethodTable.h>
#include <objc/SideTable.h>
#include <objc/WeakPtr.h>

#include <map>
#include <mutex>
#include <string>

#include "backend/FoundationSupport.h"

NSString* const NSObservedObjectKey = NSSTR("NSObservedObject");
NSString* const NSObservedKeyPathKey = NSSTR("NSObservedKeyPath");
NSString* const NSOptionsKey = NSSTR("NSOptions");
NSString* const NSValueTransformerNameBindingOption = NSSTR("NSValueTransformerName");
NSString* const NSValueTransformerBindingOption = NSSTR("NSValueTransformer");

namespace {

// Only the address matters: it is the observation context, and notifications that carry any other
// context are ignored.
const int kBinderContext = 0;

// Keeps one binding of an element: observes the observed key path and copies its value in.
// Neither the element nor the observed object is kept alive by it.
class KeyValueBinder : public NSObject {
  OBJC_CLASS_DECL(KeyValueBinder, NSObject)

 public:
  KeyValueBinder(NSObject* element, NSString* binding, NSObject* observable, NSString* keyPath,
                 NSDictionary* options, NSValueTransformer* transformer)
      : mElement(element),
        mBinding(NSString::stringWithString(binding)),
        mObservable(observable),
        mKeyPath(NSString::stringWithString(keyPath)),
        mOptions(options),
        mTransformer(transformer) {}

  // The bound element, which observed objects may ask their observers for.
  NSObject* object() const { return mElement.get().get(); }

  // The observation is registered with no options, so the change dictionary carries no values and
  // refresh reads the path itself. The first refresh gives the element the current value at once.
  // Nothing happens if the observed object is already gone.
  void start() {
    RefPtr<NSObject> observable = mObservable.get();
    if (!observable) return;
    observable->addObserver_forKeyPath_options_context(this, mKeyPath.get(), 0,
                                                       const_cast<int*>(&kBinderContext));
    // The flag is set only after the observer was added, so stop never removes an observation that
    // was never made.
    mObserving = true;
    refresh();
  }

  void stop() {
    RefPtr<NSObject> observable = mObservable.get();
    // This returns early if the binder was never started or was already stopped. Clearing the flag
    // before removal makes a second stop do nothing.
    if (!observable || !mObserving) return;
    mObserving = false;
    try {
      observable->removeObserver_forKeyPath(this, mKeyPath.get());
    } catch (const NSException::Raised&) {
      // The observed object already let the observation go.
    }
  }

  void observeValueForKeyPath_ofObject_change_context(NSString*, NSObject*, NSDictionary*,
                                                      void* context) override {
    if (context == &kBinderContext) refresh();
  }

  // The result is null once the observed object is gone. With no options given, NSOptionsKey still
  // gets an empty dictionary.
  NSDictionary* info() const {
    RefPtr<NSObject> observable = mObservable.get();
    if (!observable) return nullptr;
    return NSDictionary::dictionaryWithObjects_forKeys(
        {observable.get(), mKeyPath.get(), mOptions ? mOptions.get() : NSDictionary::dictionary()},
        {NSObservedObjectKey, NSObservedKeyPathKey, NSOptionsKey});
  }

 private:
  KeyValueBinder() = default;

  // If either side has been released, the element keeps its last value.
  void refresh() {
    RefPtr<NSObject> element = mElement.get();
    RefPtr<NSObject> observable = mObservable.get();
    if (!element || !observable) return;
    NSObject* value = observable->valueForKeyPath(mKeyPath.get());
    if (mTransformer) value = mTransformer->transformedValue(value);
    // A binding name may be a key path: an element such as a segmented control answers
    // key paths that name one of its parts.
    element->setValue_forKeyPath(value, mBinding.get());
  }

  WeakPtr<NSObject> mElement;
  RefPtr<NSString> mBinding;
  WeakPtr<NSObject> mObservable;
  RefPtr<NSString> mKeyPath;
  RefPtr<NSDictionary> mOptions;
  RefPtr<NSValueTransformer> mTransformer;
  bool mObserving = false;
};
OBJC_CLASS_DEFINE_NO_FACTORY(KeyValueBinder)
OBJC_METHODS(KeyValueBinder, OBJC_METHOD("object", &KeyValueBinder::object))
NS_PROPERTIES(KeyValueBinder, NS_READONLY_PROPERTY("object", &KeyValueBinder::object))

// The bindings of one element; they end when the element goes.
struct ElementBindings : objc::AttachedState {
  // The mutex guards only byName. Binders are started and stopped outside it.
  std::mutex lock;
  std::map<std::string, RefPtr<KeyValueBinder>> byName;

  // Each remaining binder removes its observation from its observed object.
  ~ElementBindings() override {
    for (auto& [name, binder] : byName) binder->stop();
  }
};

// Its address is the key of the attached ElementBindings.
const int kElementBindingsKey = 0;

// An NSValueTransformer object given directly wins over a transformer name. Entries of the wrong
// type count as absent. A name with no registered transformer raises NSInvalidArgumentException.
NSValueTransformer* transformerOf(NSDictionary* options) {
  if (!options) return nullptr;
  if (auto* transformer =
          NSDynamicCast<NSValueTransformer>(options->objectForKey(NSValueTransformerBindingOption))) {
    return transformer;
  }
  auto* name = NSDynamicCast<NSString>(options->objectForKey(NSValueTransformerNameBindingOption));
  if (!name) return nullptr;
  NSValueTransformer* transformer = NSValueTransformer::valueTransformerForName(name);
  if (!transformer) {
    NSException::raise_format(NSInvalidArgumentException, NSSTR("Cannot find value transformer with name %@"),
                              name);
  }
  return transformer;
}

class KeyValueBinding final : public objc::KeyValueBindingCategory {
 public:
  // A null binding, observable or key path is ignored. The transformer is resolved first, so a bad
  // transformer name raises before any existing binding under this name is dropped. Binding a name
  // again replaces the old binder.
  void bind(NSObject* self, NSString* binding, NSObject* observable, NSString* keyPath,
            NSDictionary* options) override {
    if (!binding || !observable || !keyPath) return;
    NSValueTransformer* transformer = transformerOf(options);
    self->unbind(binding);
    RefPtr<KeyValueBinder> binder =
        adopt(new KeyValueBinder(self, binding, observable, keyPath, options, transformer));
    auto& bindings = objc::attachedStateOf<ElementBindings>(self, &kElementBindingsKey);
    {
      std::lock_guard<std::mutex> guard(bindings.lock);
      bindings.byName[Foundation::utf8(binding)] = binder;
    }
    // The binder is started only after it is stored and the lock is released, so the observer
    // registration and the first refresh run without holding the lock.
    binder->start();
  }

  // An element with no bindings, or a name that is not bound, is left unchanged. The binder is
  // taken out under the lock and stopped after the lock is released.
  void unbind(NSObject* self, NSString* binding) override {
    auto* bindings = static_cast<ElementBindings*>(objc::attachedState(self, &kElementBindingsKey));
    if (!bindings) return;
    RefPtr<KeyValueBinder> binder;
    {
      std::lock_guard<std::mutex> guard(bindings->lock);
      auto found = bindings->byName.find(Foundation::utf8(binding));
      if (found == bindings->byName.end()) return;
      binder = found->second;
      bindings->byName.erase(found);
    }
    binder->stop();
  }

  NSDictionary* infoForBinding(NSObject* self, NSString* binding) override {
    auto* bindings = static_cast<ElementBindings*>(objc::attachedState(self, &kElementBindingsKey));
    if (!bindings) return nullptr;
    std::lock_guard<std::mutex> guard(bindings->lock);
    auto found = bindings->byName.find(Foundation::utf8(binding));
    // The result is null for an unbound name, or when the binding's observed object is gone.
    return found == bindings->byName.end() ? nullptr : found->second->info();
  }
};

// This runs once at static initialization. The static category object lives for the rest of the
// program.
[[maybe_unused]] const bool keyValueBindingInstalled = [] {
  static KeyValueBinding binding;
  objc::installKeyValueBinding(&binding);
  return true;
}();

}  // namespace
