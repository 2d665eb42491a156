/*
 * Gives each class one recursive mutex, created on first request and kept in a map guarded by a
 * plain mutex.
 */
#include <objc/ClassLock.h>

#include <map>
#include <memory>

std::recursive_mutex& class_getLock(Class cls) {
  static std::mutex* tableLock = new std::mutex();
  static auto* locks =
      new std::map<Class, std::unique_ptr<std::recursive_mutex>>();  // never freed: classes live for ever
  std::lock_guard<std::mutex> guard(*tableLock);
  // operator[] inserts an empty pointer for a class not seen before.
  auto& lock = (*locks)[cls];
  if (!lock) lock = std::make_unique<std::recursive_mutex>();
  return *lock;
}
