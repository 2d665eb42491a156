// What Foundation installs into the root class: kept here, so that CoreFoundation reads it
// and Foundation writes it without either exporting the hooks.
#include <objc/FoundationCategories.h>

#include <atomic>

namespace {
// Each hook starts null, so a reader gets null until Foundation installs one; a later install
// replaces the earlier one.
std::atomic<objc::KeyValueCodingCategory*> installedCoding{nullptr};
std::atomic<objc::KeyValueObservingCategory*> installedObserving{nullptr};
std::atomic<objc::KeyValueBindingCategory*> installedBinding{nullptr};
std::atomic<objc::ExceptionRaiser> installedRaiser{nullptr};
std::atomic<objc::BridgedClassResolver> installedResolver{nullptr};
}  // namespace

// Plain assignment to an atomic is a sequentially consistent store, so installs need no lock and
// may come from any thread.
void objc::installKeyValueCoding(KeyValueCodingCategory* category) { installedCoding = category; }
void objc::installKeyValueObserving(KeyValueObservingCategory* category) { installedObserving = category; }
void objc::installKeyValueBinding(KeyValueBindingCategory* category) { installedBinding = category; }
void objc::installExceptionRaiser(ExceptionRaiser raiser) { installedRaiser = raiser; }
void objc::installBridgedClassResolver(BridgedClassResolver resolver) { installedResolver = resolver; }

// Default loads are sequentially consistent as well, so a reader sees an installed pointer once
// that store is visible to it.
objc::KeyValueCodingCategory* objc::keyValueCoding() { return installedCoding.load(); }
objc::KeyValueObservingCategory* objc::keyValueObserving() { return installedObserving.load(); }
objc::KeyValueBindingCategory* objc::keyValueBinding() { return installedBinding.load(); }
// Callers must check for null: nothing here supplies a default raiser or resolver.
objc::ExceptionRaiser objc::exceptionRaiser() { return installedRaiser.load(); }
objc::BridgedClassResolver objc::bridgedClassResolver() { return installedResolver.load(); }
