#pragma once
// How %@ describes an object. CoreFoundation alone uses the object's own description; once
// Foundation is loaded it installs its own, so that a number prints as its value and a
// collection in the property-list-like form, as the platform's -description does. The hook
// lies in the platform's private library, between the two, so that neither exports it.
#include <CoreFoundation/CFBase.h>

// Answers a new string (+1) describing a non-null object.
typedef CFStringRef (*_CFStringFormatDescriptionFunction)(CFTypeRef object);

CF_EXPORT void _CFStringSetFormatDescriptionFunction(_CFStringFormatDescriptionFunction function);
// The installed function, or null.
CF_EXPORT _CFStringFormatDescriptionFunction _CFStringGetFormatDescriptionFunction(void);
