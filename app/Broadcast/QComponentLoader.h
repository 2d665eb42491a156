#pragma once
// Registers a component file that the application carries with the Component Manager, for this
// process only.
#include <Foundation/Foundation.h>

class QComponentLoader : public NSObject {
  OBJC_CLASS_DECL(QComponentLoader, NSObject)

 public:
  // The bundle of this class; a failed assertion when there is none (the main bundle when the
  // assertion handler returns).
  static NSBundle* wrapperBundle();
  // The file of that name in the bundle's resources, else in its built-in plug-ins; null when
  // neither holds it.
  static NSString* wrapperComponentPathName(NSString* fileName);
  static bool registerComponentName(NSString* fileName);
  // Failures are reported and answer NO.
  static bool registerComponentPathName(NSString* path);

  QComponentLoader() = delete;
};
