// The root class's methods that Foundation's categories carry out (objc/FoundationCategories.h).
#include <objc/FoundationCategories.h>
#include <objc/NSObject.h>

// Forwards to the provider that objc::keyValueCoding() answers; without a provider the getters
// here answer null.
NSObject* NSObject::valueForKey(NSString* key) {
  auto* coding = objc::keyValueCoding();
  return coding ? coding->valueForKey(this, key) : nullptr;
}

// Without a key-value coding provider the value is dropped and nothing changes.
void NSObject::setValue_forKey(NSObject* value, NSString* key) {
  if (auto* coding = objc::keyValueCoding()) coding->setValue_forKey(this, value, key);
}

// Splitting and walking the key path is left entirely to the provider.
NSObject* NSObject::valueForKeyPath(NSString* keyPath) {
  auto* coding = objc::keyValueCoding();
  return coding ? coding->valueForKeyPath(this, keyPath) : nullptr;
}

void NSObject::setValue_forKeyPath(NSObject* value, NSString* keyPath) {
  if (auto* coding = objc::keyValueCoding()) coding->setValue_forKeyPath(this, value, keyPath);
}

// Answers null when no provider is present, so a missing key reads as nil.
NSObject* NSObject::valueForUndefinedKey(NSString* key) {
  auto* coding = objc::keyValueCoding();
  return coding ? coding->valueForUndefinedKey(this, key) : nullptr;
}

void NSObject::setValue_forUndefinedKey(NSObject* value, NSString* key) {
  if (auto* coding = objc::keyValueCoding()) coding->setValue_forUndefinedKey(this, value, key);
}

// Without an observing provider the registration is dropped, so removing the observer and the
// will/did change calls below also do nothing.
void NSObject::addObserver_forKeyPath_options_context(NSObject* observer, NSString* keyPath,
                                                      unsigned long options, void* context) {
  if (auto* observing = objc::keyValueObserving())
    observing->addObserver(this, observer, keyPath, options, context);
}

void NSObject::removeObserver_forKeyPath(NSObject* observer, NSString* keyPath) {
  if (auto* observing = objc::keyValueObserving()) observing->removeObserver(this, observer, keyPath);
}

// Forwarded on its own; callers bracket a change with this call before it and didChangeValueForKey
// after it.
void NSObject::willChangeValueForKey(NSString* key) {
  if (auto* observing = objc::keyValueObserving()) observing->willChangeValueForKey(this, key);
}

void NSObject::didChangeValueForKey(NSString* key) {
  if (auto* observing = objc::keyValueObserving()) observing->didChangeValueForKey(this, key);
}

// An observer that does not handle its notifications lets them pass.
void NSObject::observeValueForKeyPath_ofObject_change_context(NSString*, NSObject*, NSDictionary*, void*) {}

// Without a binding provider the binding is dropped, and infoForBinding later answers null.
void NSObject::bind_toObject_withKeyPath_options(NSString* binding, NSObject* observable, NSString* keyPath,
                                                 NSDictionary* options) {
  if (auto* binder = objc::keyValueBinding()) binder->bind(this, binding, observable, keyPath, options);
}

void NSObject::unbind(NSString* binding) {
  if (auto* binder = objc::keyValueBinding()) binder->unbind(this, binding);
}

NSDictionary* NSObject::infoForBinding(NSString* binding) {
  auto* binder = objc::keyValueBinding();
  return binder ? binder->infoForBinding(this, binding) : nullptr;
}

// The coder is ignored: decoding an NSObject gives the same object plain init() gives.
NSObject* NSObject::initWithCoder(NSCoder*) { return init(); }

// Does nothing here, so a subclass that overrides it need not call this version.
void NSObject::awakeFromNib() {}
