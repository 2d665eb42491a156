/*
 * Exercises plug-in loading, both from a test bundle on disk and from factories the process
 * registers itself. The fixture creates the plug-in from the bundle in SetUp. Tests then look up
 * factories by type UUID through factoriesFor, create instances, and call into them through
 * COM-style interface tables. Releasing those interfaces decides whether the bundle's executable
 * may be unloaded. The in-process test at the end shares the globals sInProcessType and
 * sMadeInProcess with its factory function.
 */
#include <CoreFoundation/CFPlugInCOM.h>
#include <gtest/gtest.h>

#include "BundleTestSupport.h"

using namespace bundletest;

namespace {

// Built during static initialization from the test bundles directory.
const std::string kPlugIn = testBundlesPath() + "/TestPlugIn.plugin";

// The identifiers that the test plug-in's Info.plist and code use.
CFUUIDRef factoryID() {
  return CFUUIDGetConstantUUIDWithBytes(nullptr, 0x6F, 0x3A, 0x1C, 0x52, 0x0B, 0x7E, 0x4D, 0x4A, 0x9C, 0x1E,
                                        0x2B, 0x8D, 0x5E, 0x7F, 0x0A, 0x11);
}
CFUUIDRef typeID() {
  return CFUUIDGetConstantUUIDWithBytes(nullptr, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x47, 0x11, 0x88, 0x99,
                                        0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF);
}
CFUUIDRef missingFunctionFactoryID() {
  return CFUUIDGetConstantUUIDWithBytes(nullptr, 0x00, 0x00, 0x00, 0x00, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33,
                                        0x44, 0x44, 0x44, 0x44, 0x44, 0x44);
}
CFUUIDRef missingFunctionTypeID() {
  return CFUUIDGetConstantUUIDWithBytes(nullptr, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B,
                                        0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B);
}
CFUUIDRef interfaceID() {
  return CFUUIDGetConstantUUIDWithBytes(nullptr, 0xA7, 0xC6, 0x1D, 0x34, 0x2F, 0x1B, 0x4E, 0x55, 0x8B, 0x0A,
                                        0x9D, 0x3E, 0x6C, 0x2B, 0x1F, 0x00);
}
CFUUIDRef unrelatedID() {
  return CFUUIDGetConstantUUIDWithBytes(nullptr, 0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78, 0x12, 0x34,
                                        0x56, 0x78, 0x12, 0x34, 0x56, 0x78);
}

// The table layout the plug-in's interface must match: the IUnknown entries first, then Answer.
// Callers hold a pointer to a pointer to it, as TestInterfaceRef spells out.
struct TestInterface {
  IUNKNOWN_C_GUTS;
  int (*Answer)(void* thisPointer);
};
typedef TestInterface** TestInterfaceRef;

class CFPlugInTest : public testing::Test {
 protected:
  // A failed creation ends each test before its body runs.
  void SetUp() override {
    plugIn = adopt(CFPlugInCreate(nullptr, urlFor(kPlugIn).get()));
    ASSERT_TRUE(plugIn);
  }
  RefPtr<__CFBundle> plugIn;
};

// keep holds the returned array so that the UUID pointers copied out stay valid after return, and
// a null array gives an empty vector. A later call replaces keep, which releases the previous
// array.
std::vector<CFUUIDRef> factoriesFor(CFUUIDRef type, RefPtr<const __CFArray>& keep) {
  keep = adopt(CFPlugInFindFactoriesForPlugInType(type));
  std::vector<CFUUIDRef> found;
  for (CFIndex i = 0; keep && i < CFArrayGetCount(keep.get()); ++i) {
    found.push_back(static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(keep.get(), i)));
  }
  return found;
}

TEST_F(CFPlugInTest, IsTheBundleAndFindsItsFactoryByType) {
  EXPECT_EQ(CFPlugInGetBundle(plugIn.get()), plugIn.get());
  EXPECT_EQ(CFPlugInGetTypeID(), CFBundleGetTypeID());
  RefPtr<const __CFArray> keep;
  std::vector<CFUUIDRef> factories = factoriesFor(typeID(), keep);
  ASSERT_EQ(factories.size(), 1u);
  EXPECT_TRUE(CFEqual(factories[0], factoryID()));
  EXPECT_TRUE(factoriesFor(unrelatedID(), keep).empty());
  ASSERT_TRUE(keep);  // an empty array, not null
  // A null type finds no factories.
  EXPECT_TRUE(factoriesFor(nullptr, keep).empty());
}

TEST_F(CFPlugInTest, MakesAnInstanceThatAnswersThroughQueryInterface) {
  // Creating an instance loads the bundle's executable, as the next check confirms.
  auto* unknown = static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(nullptr, factoryID(), typeID()));
  ASSERT_NE(unknown, nullptr);
  EXPECT_TRUE(CFBundleIsExecutableLoaded(plugIn.get()));

  TestInterfaceRef test = nullptr;
  // A successful query hands back the interface with a reference of its own, which is released
  // further down.
  HRESULT result = (*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(interfaceID()),
                                              reinterpret_cast<LPVOID*>(&test));
  EXPECT_EQ(result, S_OK);
  ASSERT_NE(test, nullptr);
  EXPECT_EQ((*test)->Answer(test), 42);

  // Preset to non-null so that the check below proves a failed query clears the out-pointer.
  void* none = unknown;
  EXPECT_EQ((*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(unrelatedID()), &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(FAILED(E_NOINTERFACE));
  // A null out-pointer is refused with E_POINTER rather than written through.
  EXPECT_EQ((*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(IUnknownUUID), nullptr), E_POINTER);

  // A live instance keeps the plug-in's code loaded; the last release lets it go.
  EXPECT_EQ((*test)->Release(test), 1u);
  // One reference is still held, so the unload is refused and the code stays loaded.
  CFBundleUnloadExecutable(plugIn.get());
  EXPECT_TRUE(CFBundleIsExecutableLoaded(plugIn.get()));
  EXPECT_EQ((*unknown)->Release(unknown), 0u);
  CFBundleUnloadExecutable(plugIn.get());
  EXPECT_FALSE(CFBundleIsExecutableLoaded(plugIn.get()));
}

TEST_F(CFPlugInTest, MakesNothingForAWrongTypeOrAnUnusableFactory) {
  EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factoryID(), unrelatedID()), nullptr);
  // An unknown factory or a null one gives no instance.
  EXPECT_EQ(CFPlugInInstanceCreate(nullptr, unrelatedID(), typeID()), nullptr);
  EXPECT_EQ(CFPlugInInstanceCreate(nullptr, nullptr, typeID()), nullptr);
  RefPtr<const __CFArray> keep;
  // This factory is registered for the type, so the null below comes from creating the instance,
  // not from the lookup.
  std::vector<CFUUIDRef> factories = factoriesFor(missingFunctionTypeID(), keep);
  ASSERT_EQ(factories.size(), 1u);
  EXPECT_EQ(CFPlugInInstanceCreate(nullptr, missingFunctionFactoryID(), missingFunctionTypeID()), nullptr);
  // Counting an instance of a factory nobody registered, or removing one too many, changes nothing.
  CFPlugInAddInstanceForFactory(unrelatedID());
  CFPlugInRemoveInstanceForFactory(factoryID());
  // Had the calls above left an instance counted, this unload would keep the executable loaded.
  CFBundleLoadExecutable(plugIn.get());
  CFBundleUnloadExecutable(plugIn.get());
  EXPECT_FALSE(CFBundleIsExecutableLoaded(plugIn.get()));
}

// Registrations last as long as the process: each run of the test registers names of its own.
CFUUIDRef sInProcessType = nullptr;
// Counts calls to makeInProcess; its address is also the instance that function returns.
int sMadeInProcess = 0;
// Returns the counter's address only for the type under test, and null for any other type.
void* makeInProcess(CFAllocatorRef, CFUUIDRef type) {
  ++sMadeInProcess;
  return CFEqual(type, sInProcessType) ? &sMadeInProcess : nullptr;
}

TEST(CFPlugIn, OffersFactoriesRegisteredByTheProcess) {
  RefPtr<const __CFUUID> factory = adopt(CFUUIDCreate(nullptr));
  RefPtr<const __CFUUID> type = adopt(CFUUIDCreate(nullptr));
  sInProcessType = type.get();
  sMadeInProcess = 0;
  // A type cannot be registered for a factory that has no function yet.
  EXPECT_FALSE(CFPlugInRegisterPlugInType(factory.get(), type.get()));
  EXPECT_TRUE(CFPlugInRegisterFactoryFunction(factory.get(), makeInProcess));
  // A second registration of the same factory is refused.
  EXPECT_FALSE(CFPlugInRegisterFactoryFunction(factory.get(), makeInProcess));
  EXPECT_TRUE(CFPlugInRegisterPlugInType(factory.get(), type.get()));
  RefPtr<const __CFArray> keep;
  std::vector<CFUUIDRef> factories = factoriesFor(type.get(), keep);
  ASSERT_EQ(factories.size(), 1u);
  EXPECT_TRUE(CFEqual(factories[0], factory.get()));
  // The instance is whatever the factory function returns, here the counter's address, after
  // exactly one call.
  EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factory.get(), type.get()), &sMadeInProcess);
  EXPECT_EQ(sMadeInProcess, 1);
}

}  // namespace
