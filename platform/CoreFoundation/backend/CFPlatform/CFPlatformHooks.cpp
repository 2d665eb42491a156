/*
 * Keeps a process-wide table from hook names to function pointers under one mutex. Frameworks
 * register into it at load, lookups answer null for a missing name, and the required lookup aborts
 * and names the offering framework's file.
 */
#include <CFPlatform/CFPlatformHooks.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Hooks {
  std::mutex lock;
  std::map<std::string, void*> byName;
};

Hooks& hooks() {
  // Never destroyed: a framework's threads may still look a hook up while the process exits.
  static Hooks* table = new Hooks();
  return *table;
}

}  // namespace

void _CFPlatformRegisterHook(const char* name, void* function) {
  if (!name) return;
  Hooks& table = hooks();
  std::lock_guard<std::mutex> guard(table.lock);
  // A second registration under a name replaces the first.
  table.byName[name] = function;
}

void* _CFPlatformGetHook(const char* name) {
  if (!name) return nullptr;
  Hooks& table = hooks();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto found = table.byName.find(name);
  return found == table.byName.end() ? nullptr : found->second;
}

void* _CFPlatformRequireHook(const char* name, const void* offeredBy) {
  void* function = _CFPlatformGetHook(name);
  if (!function) {
    Dl_info info{};
    // dladdr names the library that holds offeredBy, and is used only for the message.
    const bool found = offeredBy && dladdr(offeredBy, &info) && info.dli_fname;
    fprintf(stderr, "no loaded framework offers %s (%s)\n", name ? name : "(null)",
            found ? info.dli_fname : "its framework is not loaded");
    abort();
  }
  return function;
}
