/*
 * Checks, by logging and through the requirement reports, that the system finds the CoreMediaIO
 * hardware plug-in factories and that each factory yields a working plug-in interface. Every check
 * answers true whatever it found, so failures show only as reports and log lines.
 */
#include "CMIODiagnostics.h"

#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreMediaIO/CMIOHardwarePlugIn.h>
#include <URequirements.h>
#include <objc/RefPtr.h>

namespace NQCMIO {

bool DisplayExecutionEnvironment() { return true; }

bool DisplayFactoryInterfaces() {
  const RefPtr<const __CFArray> factories =
      adopt(CFPlugInFindFactoriesForPlugInType(kCMIOHardwarePlugInTypeID));
  CFArrayRef cmioFactories = factories.get();
  REQUIRED_CFTYPEOF(cmioFactories, CFArrayGetTypeID());
  return true;
}

bool DisplayAllFactoryInterfacesWithValidIUnknown() {
  const RefPtr<const __CFArray> factories =
      adopt(CFPlugInFindFactoriesForPlugInType(kCMIOHardwarePlugInTypeID));
  DisplayFactoryInterfacesWithValidIUnknown(factories.get());
  return true;
}

// Asks the factory's instance for the plug-in interface. A nonzero HRESULT or a null interface is
// reported, and an interface that comes back is released at once, since the code only shows that
// it can be obtained.
static void DisplayOneInterfaceIUnknown(IUnknownVTbl** IUnknownRef, CFUUIDRef factoryUUID) {
  CMIOHardwarePlugInRef interface = nullptr;
  HRESULT hresult = (*IUnknownRef)
                        ->QueryInterface(IUnknownRef, CFUUIDGetUUIDBytes(kCMIOHardwarePlugInInterfaceID),
                                         reinterpret_cast<LPVOID*>(&interface));
  REQUIREMENT(hresult == ((HRESULT)0x00000000L));
  if (REQUIRED_NOT_NULL(interface)) {
    __CFLogPrintf(CFSTR("obtained CMIOHardwarePlugInRef %p (UUID:%@)\n"), static_cast<void*>(interface),
                  factoryUUID);
    (*interface)->Release(interface);
  }
}

// An empty array is reported but not refused, and the loop then runs zero times. Entries that are
// not UUIDs are skipped. For each other entry an instance is created, logged (even when it is
// null, because the log comes before the null check), queried and released.
bool DisplayFactoryInterfacesWithValidIUnknown(CFArrayRef cmioFactories) {
  if (!REQUIRED_CFTYPEOF(cmioFactories, CFArrayGetTypeID())) return true;
  REQUIREMENT(CFArrayGetCount(cmioFactories));
  for (CFIndex index = 0; index < CFArrayGetCount(cmioFactories); ++index) {
    CFUUIDRef factoryUUID = static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(cmioFactories, index));
    if (!REQUIRED_CFTYPEOF(factoryUUID, CFUUIDGetTypeID())) continue;
    auto** IUnknownRef =
        static_cast<IUnknownVTbl**>(CFPlugInInstanceCreate(nullptr, factoryUUID, kCMIOHardwarePlugInTypeID));
    __CFLogPrintf(CFSTR("obtained IUnknown %p (UUID:%@)\n"), static_cast<void*>(IUnknownRef), factoryUUID);
    if (!REQUIRED_NOT_NULL(IUnknownRef)) continue;
    DisplayOneInterfaceIUnknown(IUnknownRef, factoryUUID);
    (*IUnknownRef)->Release(IUnknownRef);
  }
  return true;
}

}  // namespace NQCMIO
