#pragma once
// The video digitizer component that the application carries in its built-in plug-ins folder,
// as one process-wide object: it links the component into the user's QuickTime components
// folder for the QuickTime hosts of this user, unlinks it, and loads it into this process on
// demand from the first components folder (user, system, local) that holds it.
#include <cstdint>

#include "CorePlugInBundle.h"

class VDIGPlugInBundle : public CorePlugInBundle {
 public:
  VDIGPlugInBundle();

  // An item of the link name that can be read in any folder the component is loaded from
  // (the user's, the system's or the local QuickTime components folder), whatever the
  // location asked about.
  bool IsInstalled(SInt32 location) override;

  bool IsLoaded();
  // Links (YES) or unlinks (NO) the built-in component in the user's QuickTime components
  // folder, made when it is missing; a failed step leaves the folders as they were.
  bool InstallOrRemoveUserLink(bool install);
  // Loads the component from the user's, the system's or the local components folder, the
  // first that works; YES when it is loaded.
  bool LoadOnDemand();

  // The component's optional entry points, loaded on demand; 0 when the component or the
  // function is not there.
  intptr_t public_fn_(void* argument);
  intptr_t public_fn0(int32_t selector, void* argument);
  intptr_t public_fn5(void* argument);

 private:
  void* entryPoint(int index);
};

extern VDIGPlugInBundle shared_vdig_bundle;
