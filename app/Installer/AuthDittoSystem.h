#pragma once
// The running system against the releases the installer cares about. Versions are packed in
// the gestalt form (10.9.5 is 0x1095); releases after 10 pack into the same four digits, so
// 11.0.1 packs as 0x1001 and a packed value does not always tell two releases apart.
#include <Foundation/Foundation.h>

class AuthDittoSystem : public NSObject {
  OBJC_CLASS_DECL(AuthDittoSystem, NSObject)

 public:
  // The packed form of "a.b.c"; a string without exactly three parts separated by "." is a
  // failed assertion.
  static UInt32 systemVersionWithSystemVersionString(NSString* version);

  NSObject* init() override;

  NSString* systemMinimumRequired() const { return mSystemMinimumRequired.get(); }
  void setSystemMinimumRequired(NSString* version) { mSystemMinimumRequired = RefPtr(version); }
  UInt32 systemMinimumRequiredUINT32() const;
  bool systemMeetsMinimumRequirement() const;

  bool systemSnowLeopardOrLater() const;
  bool systemSnowLeopardFinalOrLater() const;
  bool systemMacAppStoreOrLater() const;
  bool systemLionOrLater() const;
  bool systemMacAppStoreWithInAppPurchasesOrLater() const;
  bool systemLionFinalOrLater() const;
  bool systemMountainLionOrLater() const;
  bool systemMountainLionFinalOrLater() const;
  bool systemMavericksOrLater() const;

 protected:
  AuthDittoSystem() = default;

 private:
  RefPtr<NSString> mSystemMinimumRequired;
};
