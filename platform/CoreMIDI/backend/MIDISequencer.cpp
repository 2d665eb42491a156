// The ALSA sequencer as the MIDI layer: every port that others may read from is a source,
// every port that others may write to a destination, and this process is one sequencer client
// whose ports are its virtual endpoints and input ports. The bytes that each source or
// destination is given are cut into messages as the bus's readers would parse them
// (MIDISequencerEvents.h), events become MIDI bytes again on arrival, each message whole, and
// the system's announcements of clients and ports coming and going are setup changes.
#include <alsa/asoundlib.h>
#include <mach/mach_time.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "backend/MIDIBackend.h"
#include "backend/MIDISequencerEvents.h"

namespace CoreMIDIBackend {

namespace {

// Unique ids of the sequencer's endpoints: the kind, then the client and port numbers, so
// that a port that is both a source and a destination has one id as each, and no id is 0.
constexpr MIDIUniqueID kSourceKind = 0x10000;
constexpr MIDIUniqueID kDestinationKind = 0x20000;
constexpr unsigned kSourceCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kDestinationCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

MIDIUniqueID idOf(MIDIUniqueID kind, int client, int port) {
  return kind | ((client & 0xFF) << 8) | (port & 0xFF);
}
int clientOf(MIDIUniqueID id) { return (id >> 8) & 0xFF; }
int portOf(MIDIUniqueID id) { return id & 0xFF; }

class MIDISequencer final : public MIDIBackend {
 public:
  MIDISequencer(Delivery delivery, snd_seq_t* sequencer)
      : mDelivery(std::move(delivery)), mSequencer(sequencer) {
    mClient = snd_seq_client_id(mSequencer);
    mWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    mAnnouncements = snd_seq_create_simple_port(mSequencer, "announcements", SND_SEQ_PORT_CAP_WRITE,
                                                SND_SEQ_PORT_TYPE_APPLICATION);
    if (mAnnouncements >= 0)
      snd_seq_connect_from(mSequencer, mAnnouncements, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    mReceiver = std::thread([this] { receive(); });
  }

  ~MIDISequencer() override {
    const uint64_t one = 1;
    if (write(mWake, &one, sizeof one) < 0) {
    }
    if (mReceiver.joinable()) mReceiver.join();
    snd_seq_close(mSequencer);
    close(mWake);
  }

  std::vector<EndpointInfo> endpoints() override {
    std::vector<EndpointInfo> sources, destinations;
    std::lock_guard<std::mutex> guard(mLock);
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(mSequencer, client) >= 0) {
      const int clientNumber = snd_seq_client_info_get_client(client);
      if (clientNumber == SND_SEQ_CLIENT_SYSTEM) continue;
      snd_seq_port_info_set_client(port, clientNumber);
      snd_seq_port_info_set_port(port, -1);
      while (snd_seq_query_next_port(mSequencer, port) >= 0) {
        const unsigned caps = snd_seq_port_info_get_capability(port);
        if (caps & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
        const int portNumber = snd_seq_port_info_get_port(port);
        const std::string name = snd_seq_port_info_get_name(port);
        if ((caps & kSourceCaps) == kSourceCaps)
          sources.push_back({idOf(kSourceKind, clientNumber, portNumber), true, name});
        if ((caps & kDestinationCaps) == kDestinationCaps)
          destinations.push_back({idOf(kDestinationKind, clientNumber, portNumber), false, name});
      }
    }
    sources.insert(sources.end(), destinations.begin(), destinations.end());
    return sources;
  }

  OSStatus createEndpoint(bool source, const std::string& name, MIDIUniqueID* outID) override {
    std::lock_guard<std::mutex> guard(mLock);
    const int port =
        snd_seq_create_simple_port(mSequencer, name.c_str(), source ? kSourceCaps : kDestinationCaps,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) return kMIDIServerStartErr;
    *outID = idOf(source ? kSourceKind : kDestinationKind, mClient, port);
    return noErr;
  }

  void disposeEndpoint(MIDIUniqueID endpoint) override {
    std::lock_guard<std::mutex> guard(mLock);
    snd_seq_delete_simple_port(mSequencer, portOf(endpoint));
    mEncoders.erase(endpoint);
  }

  OSStatus createInputPort(const std::string& name, PortHandle* outPort) override {
    std::lock_guard<std::mutex> guard(mLock);
    // Writable by this client's connections only: an input port is no destination.
    const int port =
        snd_seq_create_simple_port(mSequencer, name.c_str(), SND_SEQ_PORT_CAP_WRITE,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) return kMIDIServerStartErr;
    *outPort = PortHandle(port) + 1;
    return noErr;
  }

  void disposeInputPort(PortHandle port) override {
    std::lock_guard<std::mutex> guard(mLock);
    snd_seq_delete_simple_port(mSequencer, int(port) - 1);
  }

  OSStatus connect(PortHandle port, MIDIUniqueID source) override {
    std::lock_guard<std::mutex> guard(mLock);
    const int result = snd_seq_connect_from(mSequencer, int(port) - 1, clientOf(source), portOf(source));
    // Connected already: connecting again changes nothing.
    return result >= 0 || result == -EBUSY ? OSStatus(noErr) : OSStatus(kMIDIUnknownEndpoint);
  }

  OSStatus disconnect(PortHandle port, MIDIUniqueID source) override {
    std::lock_guard<std::mutex> guard(mLock);
    return snd_seq_disconnect_from(mSequencer, int(port) - 1, clientOf(source), portOf(source)) >= 0
               ? OSStatus(noErr)
               : OSStatus(kMIDINoConnection);
  }

  OSStatus received(MIDIUniqueID source, const MIDIPacketList* list) override {
    return output(source, list, portOf(source), -1, -1);
  }

  OSStatus send(MIDIUniqueID destination, const MIDIPacketList* list) override {
    int from;
    {
      std::lock_guard<std::mutex> guard(mLock);
      // Sending needs a port of this client as the events' source; a plain readable port is
      // no source others can connect to.
      if (mSendPort < 0)
        mSendPort = snd_seq_create_simple_port(mSequencer, "output", SND_SEQ_PORT_CAP_READ,
                                               SND_SEQ_PORT_TYPE_APPLICATION);
      from = mSendPort;
    }
    if (from < 0) return kMIDIServerStartErr;
    return output(destination, list, from, clientOf(destination), portOf(destination));
  }

  size_t connectionCount(MIDIUniqueID source) override {
    std::lock_guard<std::mutex> guard(mLock);
    snd_seq_query_subscribe_t* query;
    snd_seq_query_subscribe_alloca(&query);
    snd_seq_addr_t root{uint8_t(mClient), uint8_t(portOf(source))};
    snd_seq_query_subscribe_set_root(query, &root);
    snd_seq_query_subscribe_set_type(query, SND_SEQ_QUERY_SUBS_READ);
    snd_seq_query_subscribe_set_index(query, 0);
    size_t count = 0;
    while (snd_seq_query_port_subscribers(mSequencer, query) >= 0) {
      ++count;
      snd_seq_query_subscribe_set_index(query, snd_seq_query_subscribe_get_index(query) + 1);
    }
    return count;
  }

 private:
  // To the port's subscribers (client -1) or to one destination. Each stream, the bytes of one
  // source or those sent to one destination, is cut into messages on its own and keeps its
  // place from one list to the next, as a stream of bytes on the bus does.
  OSStatus output(MIDIUniqueID stream, const MIDIPacketList* list, int fromPort, int client, int port) {
    std::lock_guard<std::mutex> guard(mLock);
    std::unique_ptr<SequencerEncoder>& encoder = mEncoders[stream];
    if (!encoder) encoder = std::make_unique<SequencerEncoder>();
    OSStatus status = noErr;
    auto deliver = [&](snd_seq_event_t& event) {
      snd_seq_ev_set_source(&event, fromPort);
      if (client < 0)
        snd_seq_ev_set_subs(&event);
      else
        snd_seq_ev_set_dest(&event, client, port);
      snd_seq_ev_set_direct(&event);
      if (snd_seq_event_output_direct(mSequencer, &event) < 0) status = kMIDIMessageSendErr;
    };
    const MIDIPacket* packet = &list->packet[0];
    for (UInt32 i = 0; i < list->numPackets; ++i, packet = MIDIPacketNext(packet)) {
      // Through a pointer: a packet's bytes may run past the declared array.
      const Byte* const bytes = packet->data;
      encoder->encode(bytes, packet->length, deliver);
    }
    return status;
  }

  void receive() {
    pthread_setname_np(pthread_self(), "CoreMIDI receive");
    for (;;) {
      std::vector<pollfd> polls(1 + size_t(snd_seq_poll_descriptors_count(mSequencer, POLLIN)));
      polls[0] = pollfd{mWake, POLLIN, 0};
      snd_seq_poll_descriptors(mSequencer, polls.data() + 1, unsigned(polls.size() - 1), POLLIN);
      if (poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) return;
      if (polls[0].revents) return;
      for (;;) {
        snd_seq_event_t* event = nullptr;
        int destinationPort = 0;
        MIDIUniqueID source = 0;
        bool announcement = false;
        {
          std::lock_guard<std::mutex> guard(mLock);
          if (snd_seq_event_input(mSequencer, &event) < 0 || !event) break;
          destinationPort = event->dest.port;
          source = idOf(kSourceKind, event->source.client, event->source.port);
          switch (event->type) {
            case SND_SEQ_EVENT_CLIENT_START:
            case SND_SEQ_EVENT_CLIENT_EXIT:
            case SND_SEQ_EVENT_CLIENT_CHANGE:
            case SND_SEQ_EVENT_PORT_START:
            case SND_SEQ_EVENT_PORT_EXIT:
            case SND_SEQ_EVENT_PORT_CHANGE:
              announcement = true;
              break;
            default:
              mDecoder.decode(*event, mReceived);
          }
        }
        if (announcement) {
          if (mDelivery.setupChanged) mDelivery.setupChanged();
          continue;
        }
        if (mReceived.empty() || destinationPort == mAnnouncements) continue;
        std::vector<WirePacket> packets;
        // A packet holds at most 65535 bytes.
        for (size_t at = 0; at < mReceived.size(); at += 0xFFFF) {
          const size_t end = std::min(mReceived.size(), at + 0xFFFF);
          packets.push_back({mach_absolute_time(), std::vector<uint8_t>(mReceived.begin() + long(at),
                                                                        mReceived.begin() + long(end))});
        }
        // Own destinations are addressed by id, input ports by handle.
        if (isOwnDestination(destinationPort)) {
          if (mDelivery.toDestination)
            mDelivery.toDestination(idOf(kDestinationKind, mClient, destinationPort), packets);
        } else if (mDelivery.toPort) {
          mDelivery.toPort(PortHandle(destinationPort) + 1, source, packets);
        }
      }
    }
  }

  bool isOwnDestination(int port) {
    std::lock_guard<std::mutex> guard(mLock);
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    if (snd_seq_get_port_info(mSequencer, port, info) < 0) return false;
    return (snd_seq_port_info_get_capability(info) & kDestinationCaps) == kDestinationCaps;
  }

  Delivery mDelivery;
  snd_seq_t* mSequencer;
  int mClient = -1;
  int mWake = -1;
  int mAnnouncements = -1;
  int mSendPort = -1;
  std::map<MIDIUniqueID, std::unique_ptr<SequencerEncoder>> mEncoders;
  // The receiving thread's alone.
  SequencerDecoder mDecoder;
  std::vector<uint8_t> mReceived;
  std::mutex mLock;
  std::thread mReceiver;
};

}  // namespace

std::unique_ptr<MIDIBackend> makeSequencer(Delivery delivery, const std::string& clientName) {
  snd_seq_t* sequencer = nullptr;
  if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return nullptr;
  snd_seq_set_client_name(sequencer, clientName.c_str());
  return std::make_unique<MIDISequencer>(std::move(delivery), sequencer);
}

}  // namespace CoreMIDIBackend
