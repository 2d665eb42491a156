#pragma once
// What carries MIDI between processes: the sequencer where the machine has one, else the
// per-user bus. The object table of MIDIServices sits above either and knows endpoints only
// by unique id and input ports by a handle of the backend.
#include <CoreMIDI/MIDIServices.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/MIDIWire.h"

namespace CoreMIDIBackend {

struct EndpointInfo {
  MIDIUniqueID uniqueID = 0;
  bool source = true;
  std::string name;
};

using PortHandle = uint32_t;

// Called on the backend's receiving thread.
struct Delivery {
  std::function<void(PortHandle port, MIDIUniqueID source, const std::vector<WirePacket>& packets)> toPort;
  std::function<void(MIDIUniqueID destination, const std::vector<WirePacket>& packets)> toDestination;
  std::function<void()> setupChanged;
};

class MIDIBackend {
 public:
  virtual ~MIDIBackend() = default;

  // The machine's sources and destinations now, sources first, each in a stable order.
  virtual std::vector<EndpointInfo> endpoints() = 0;
  virtual OSStatus createEndpoint(bool source, const std::string& name, MIDIUniqueID* outID) = 0;
  virtual void disposeEndpoint(MIDIUniqueID endpoint) = 0;
  virtual OSStatus createInputPort(const std::string& name, PortHandle* outPort) = 0;
  virtual void disposeInputPort(PortHandle port) = 0;
  virtual OSStatus connect(PortHandle port, MIDIUniqueID source) = 0;
  virtual OSStatus disconnect(PortHandle port, MIDIUniqueID source) = 0;
  // From one of this process's sources to whatever is connected to it.
  virtual OSStatus received(MIDIUniqueID source, const MIDIPacketList* list) = 0;
  virtual OSStatus send(MIDIUniqueID destination, const MIDIPacketList* list) = 0;
  // How many input ports listen to one of this process's sources.
  virtual size_t connectionCount(MIDIUniqueID source) = 0;
};

// The per-user bus; null when its folder cannot be had safely.
std::unique_ptr<MIDIBackend> makeBus(Delivery delivery);
// The sequencer; null when the machine has none or it cannot be opened.
std::unique_ptr<MIDIBackend> makeSequencer(Delivery delivery, const std::string& clientName);

}  // namespace CoreMIDIBackend
