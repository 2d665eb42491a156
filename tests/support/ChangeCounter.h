#pragma once
// An observer that counts the key-value changes it hears of, whatever the key. (A test program
// includes this header once, so the class is defined here.)
#include <objc/NSObject.h>
#include <objc/runtime.h>

class ChangeCounter : public NSObject {
  OBJC_CLASS_DECL(ChangeCounter, NSObject)

 public:
  void observeValueForKeyPath_ofObject_change_context(NSString*, NSObject*, NSDictionary*, void*) override {
    ++changes;
  }
  int changes = 0;
};

OBJC_CLASS_DEFINE(ChangeCounter)
