#pragma once
// NSObject(MultipleKVO): change notifications for several keys at once.
#include <Foundation/NSObject.h>
#include <Foundation/NSSet.h>

namespace NSObject_MultipleKVO {
void willChangeValueForMultipleKeys(NSObject* object, NSSet* keys);
void didChangeValueForMultipleKeys(NSObject* object, NSSet* keys);
}  // namespace NSObject_MultipleKVO
