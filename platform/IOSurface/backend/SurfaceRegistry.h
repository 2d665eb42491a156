#pragma once
// How surfaces are found by id.
//
// Ids come from a counter file in the user's registry folder of the system root ("IOSurface",
// see CFPlatformUserFolder.h), so every process of one user and root draws distinct ids. A
// process that creates a global surface writes an entry file named by the id that holds its pid,
// and a thread of that process serves "owner.<pid>.socket" beside it, handing the surface's
// descriptor to a process of its user (or root) that connects and asks for the id (SCM_RIGHTS).
// Readers take nothing but the pid from an entry, reach the socket only when it is this user's,
// and check who answers. When the owner process is gone its socket refuses, so the id no longer
// resolves, and the stale entry is removed. Surfaces of other users are never seen.
// Surfaces of this process resolve from an in-process table, global or not. A surface of
// another process is mapped once and the mapping kept while its owner holds the surface, so
// that looking it up again (a reader does for every frame) costs no file, socket or mmap.
// A process that exits removes its entries and owner sockets on the way out; one that is killed
// leaves them to the sweep of the next publisher.
#include <cstdint>
#include <memory>

#include "backend/SurfaceMemory.h"

namespace IOSurfaceLayer {

class RegistryFolder;

class SurfaceRegistry {
 public:
  static SurfaceRegistry& shared();

  uint32_t allocateID();
  // Makes a surface created here findable (and, when global, servable to other processes).
  void add(const std::shared_ptr<SurfaceMemory>& memory);
  // Called as the last reference of this process to a surface it created goes away.
  void remove(uint32_t id);
  std::shared_ptr<SurfaceMemory> lookup(uint32_t id);
  // A surface created by this process, if it is still alive.
  std::shared_ptr<SurfaceMemory> lookupHere(uint32_t id);

 private:
  SurfaceRegistry() = default;
  std::shared_ptr<SurfaceMemory> lookupElsewhere(const std::string& folder, uint32_t id);
  std::shared_ptr<SurfaceMemory> lookupKept(const std::string& folder, uint32_t id);
  void keep(const std::string& folder, const std::shared_ptr<SurfaceMemory>& memory);
  void serve(int events);
  // The registry folder this process serves its surfaces in, open; null when it cannot serve.
  std::shared_ptr<RegistryFolder> startServer();
  // Takes this process's entries and owner sockets away, and publishes nothing more.
  void withdrawAtExit();

  struct State;
  State& state();
};

}  // namespace IOSurfaceLayer
