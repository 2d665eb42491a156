#pragma once
// CoreMIDI calls back with a plain pointer, on its own thread, possibly while the wrapper it
// names is being released on another. The wrappers hand CoreMIDI a token instead, and the
// callback finds the wrapper through this table of weak references: a wrapper that is gone
// (or going) is simply not found.
#include <objc/WeakPtr.h>

#include <cstdint>
#include <map>
#include <mutex>

template <class T>
class UFMIDICallbackTargets {
 public:
  static void* add(T* target) {
    std::lock_guard<std::mutex> guard(lock());
    const uintptr_t token = ++next();
    targets()[token] = target;
    return reinterpret_cast<void*>(token);
  }
  static void remove(void* token) {
    std::lock_guard<std::mutex> guard(lock());
    targets().erase(reinterpret_cast<uintptr_t>(token));
  }
  static RefPtr<T> find(void* token) {
    std::lock_guard<std::mutex> guard(lock());
    auto found = targets().find(reinterpret_cast<uintptr_t>(token));
    return found == targets().end() ? RefPtr<T>() : found->second.get();
  }

 private:
  static std::mutex& lock() {
    static std::mutex* table = new std::mutex;
    return *table;
  }
  static std::map<uintptr_t, WeakPtr<T>>& targets() {
    static auto* table = new std::map<uintptr_t, WeakPtr<T>>;
    return *table;
  }
  static uintptr_t& next() {
    static uintptr_t counter = 0;
    return counter;
  }
};
