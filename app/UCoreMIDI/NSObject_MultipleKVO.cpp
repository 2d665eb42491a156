/*
 * Sends a key-value change notice for every key in a set. A caller wraps one change with the will
 * call before it and the did call after it, passing the same set to both.
 */
#include "NSObject_MultipleKVO.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

namespace NSObject_MultipleKVO {

void willChangeValueForMultipleKeys(NSObject* object, NSSet* keys) {
  // The keys are taken in the set's own order, and the notices for the keys are sent one after
  // another.
  NSArray* all = keys->allObjects();
  for (NSUInteger i = 0; i < all->count(); ++i)
    object->willChangeValueForKey(static_cast<NSString*>(all->objectAtIndex(i)));
}

void didChangeValueForMultipleKeys(NSObject* object, NSSet* keys) {
  NSArray* all = keys->allObjects();
  for (NSUInteger i = 0; i < all->count(); ++i)
    object->didChangeValueForKey(static_cast<NSString*>(all->objectAtIndex(i)));
}

}  // namespace NSObject_MultipleKVO
