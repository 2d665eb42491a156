// Service operations over the registry folder. Each operation owns an epoll descriptor (its
// socket descriptor for callers) watching an inotify descriptor on its registry folder and
// an event counter raised while replies wait.
#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "backend/ServiceRegistry.h"
#include "dns_sd.h"

using dnssd::ServiceRecord;

namespace {

// The operation decides which reply callback process() calls and how look() treats an entry; only
// Browse and Resolve watch a folder.
enum class Operation { Register, Browse, Resolve };

// One queued callback; a Browse reply without kDNSServiceFlagsAdd reports a removal.
struct Reply {
  DNSServiceFlags flags = 0;
  DNSServiceErrorType error = kDNSServiceErr_NoError;
  ServiceRecord record;
};

// A full name as DNS writes it: the instance name with '.' and '\' escaped, then type and domain.
std::string fullName(const ServiceRecord& record) {
  std::string out;
  for (char c : record.name) {
    // Escaping keeps a dot in the instance name from reading as a label break: "My.Printer" of
    // type "_ipp._tcp." in "local." gives "My\.Printer._ipp._tcp.local.".
    if (c == '.' || c == '\\') out += '\\';
    out += c;
  }
  return out + "." + record.type + record.domain;
}

std::string hostTarget() {
  char host[HOST_NAME_MAX + 1] = {};
  // The buffer starts zeroed and one byte is held back, so the name stays terminated even if
  // gethostname truncates it.
  gethostname(host, sizeof host - 1);
  return std::string(host) + ".local.";
}

}  // namespace

// One per DNSServiceRef, made by the three entry points and freed by DNSServiceRefDeallocate;
// replies wait in pending until process() hands them to the callback.
struct _DNSServiceRef_t {
  Operation operation;
  std::string type;
  std::string domain;
  std::string folder;
  // The epoll descriptor returned by DNSServiceRefSockFD; it turns readable when the eventfd count
  // is nonzero or inotify has events.
  int poll = -1;
  int changes = -1;  // inotify
  int waiting = -1;  // eventfd: replies are pending
  std::deque<Reply> pending;
  void* context = nullptr;
  DNSServiceRegisterReply registerReply = nullptr;
  DNSServiceBrowseReply browseReply = nullptr;
  DNSServiceResolveReply resolveReply = nullptr;

  // Registration: the record and the descriptor that keeps it standing.
  ServiceRecord registered;
  int held = -1;
  // Browsing: the registrations seen standing, by entry.
  struct Known {
    std::string name;
    uint64_t instance = 0;
    std::string txt;
  };
  // Keyed by file entry rather than service name, so a removal can still be told under the name it
  // was added with after the file is gone.
  std::map<std::string, Known> known;
  // Resolving: the entry wanted and the record last replied.
  std::string wanted;
  // Empty while the wanted entry is absent, so a return of the service is replied again even with
  // the same record.
  std::optional<ServiceRecord> lastResolved;

  ~_DNSServiceRef_t() {
    // Withdraws the registration before the descriptors close; held stays -1 for Browse and
    // Resolve.
    if (held >= 0) dnssd::unregisterRecord(held, registered);
    for (int fd : {poll, changes, waiting})
      if (fd >= 0) close(fd);
  }

  // Needs type and domain, and folder for a watcher, set beforehand; on failure the caller deletes
  // the object and the destructor closes whatever was opened.
  bool open(bool watchFolder) {
    poll = epoll_create1(EPOLL_CLOEXEC);
    waiting = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (poll < 0 || waiting < 0) return false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = waiting;
    // The same event, with EPOLLIN, is reused below for the inotify descriptor.
    epoll_ctl(poll, EPOLL_CTL_ADD, waiting, &event);
    if (!watchFolder) return true;
    changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // A watcher may come before any service of its type: make the folder to watch.
    const int made = changes < 0 ? -1 : dnssd::openRegistryFolder(domain, type, true);
    if (made < 0) return false;
    // Only the folder's existence matters here; the watch below is added by path.
    close(made);
    // The mask covers a record being made, moved in or out, removed, rewritten, or closed by its
    // writer.
    if (inotify_add_watch(changes, folder.c_str(),
                          IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_MODIFY) <
        0)
      return false;
    event.data.fd = changes;
    epoll_ctl(poll, EPOLL_CTL_ADD, changes, &event);
    return true;
  }

  // The eventfd count makes the epoll descriptor readable, so a caller polling it learns of
  // replies queued outside process(), such as the first ones from Register, Browse and Resolve. A
  // failed write only loses that wake-up; the reply stays queued.
  void queue(Reply reply) {
    pending.push_back(std::move(reply));
    uint64_t one = 1;
    if (write(waiting, &one, sizeof one) < 0) return;
  }

  void look(const std::string& entry) {
    // A Resolve watch sees every entry of the folder, but only the wanted one matters.
    if (operation == Operation::Resolve && entry != wanted) return;
    ServiceRecord record;
    dnssd::Standing standing = dnssd::readRecord(folder, entry, &record);
    // A record half-written or just being made is skipped; the write or close that completes it
    // raises another inotify event, which brings look() back.
    if (standing == dnssd::Standing::Changing) return;
    if (operation == Operation::Browse) {
      // What stands now is what counts, however many changes came in between: a registration
      // that replaced another under the same name while this process was not looking (its
      // owner restarted) is the old one's removal and a new one's addition.
      auto found = known.find(entry);
      if (standing == dnssd::Standing::Absent) {
        forget(entry);
      } else if (found == known.end() || found->second.instance != record.instance) {
        // forget() first reports the old registration as removed, doing nothing for an entry not
        // yet known, then the new one is added: a restarted owner shows as a removal then an add.
        forget(entry);
        known[entry] = Known{record.name, record.instance, record.txt};
        queue(Reply{kDNSServiceFlagsAdd, kDNSServiceErr_NoError, record});
      } else if (found->second.txt != record.txt) {
        // The same registration with a new record: told again as added, so that a browser
        // that resolved the old record (or found it not ready yet) reads the new one.
        found->second.txt = record.txt;
        queue(Reply{kDNSServiceFlagsAdd, kDNSServiceErr_NoError, record});
      }
    } else if (operation == Operation::Resolve) {
      if (standing == dnssd::Standing::Absent) {
        // Resetting lets a later return of the entry be replied again even with an unchanged
        // record.
        lastResolved.reset();
        return;
      }
      // Only TXT and port count: a new owner or instance with the same data is not replied again.
      bool changed = !lastResolved || lastResolved->txt != record.txt || lastResolved->port != record.port;
      if (changed) {
        lastResolved = record;
        queue(Reply{0, kDNSServiceErr_NoError, record});
      }
    }
  }

  // Reports the registration seen under `entry` as gone, by the name it was added with.
  void forget(const std::string& entry) {
    auto found = known.find(entry);
    if (found == known.end()) return;
    // Flags stay 0, without kDNSServiceFlagsAdd, which tells browseReply of a removal; only name,
    // type and domain are filled.
    Reply reply;
    reply.record.type = type;
    reply.record.domain = domain;
    reply.record.name = found->second.name;
    known.erase(found);
    queue(std::move(reply));
  }

  // Rebuilds state from the folder as it stands: at Browse start and after an inotify queue
  // overflow, when single events were lost.
  void scan() {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::set<std::string> present;
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') present.insert(entry->d_name);
    closedir(dir);
    for (const auto& entry : present) look(entry);
    if (operation == Operation::Browse) {
      // Collected first because forget() erases from known, which would break the loop over it.
      std::set<std::string> gone;
      for (const auto& item : known)
        if (!present.count(item.first)) gone.insert(item.first);
      for (const auto& entry : gone) forget(entry);
    }
  }

  void readChanges() {
    if (changes < 0) return;
    // Aligned so that each inotify_event read from the buffer is properly aligned.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      ssize_t got = read(changes, buffer, sizeof buffer);
      // The descriptor is nonblocking, so the loop ends with EAGAIN once every queued event is
      // drained.
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        auto* event = reinterpret_cast<inotify_event*>(buffer + at);
        // Each event is followed by len bytes of padded name, so the next one starts that far on.
        at += ssize_t(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          scan();
          continue;
        }
        // An event with no name concerns the watched folder itself.
        if (!event->len || event->name[0] == '.') continue;
        std::string entry = event->name;
        // Created, rewritten, removed, or closed by a writer (how an owner's death shows):
        // whatever happened, what stands there now tells.
        look(entry);
      }
    }
  }

  // Blocks only when nothing is queued; polling the epoll descriptor returns on inotify events or
  // the eventfd, and EINTR just retries.
  DNSServiceErrorType process() {
    if (pending.empty()) {
      pollfd ready{poll, POLLIN, 0};
      while (::poll(&ready, 1, -1) < 0)
        if (errno != EINTR) return kDNSServiceErr_Unknown;
      readChanges();
    }
    uint64_t count;
    // Reading resets the eventfd count to zero, so the socket descriptor stops reading ready once
    // the queue is emptied; nonblocking, it fails harmlessly when the count is already zero.
    if (read(waiting, &count, sizeof count) < 0) count = 0;
    while (!pending.empty()) {
      Reply reply = std::move(pending.front());
      pending.pop_front();
      // kDNSServiceFlagsMoreComing marks every reply but the last of this batch: three queued
      // replies go out with it, with it, then without.
      DNSServiceFlags flags =
          reply.flags | (pending.empty() ? DNSServiceFlags(0) : DNSServiceFlags(kDNSServiceFlagsMoreComing));
      const ServiceRecord& record = reply.record;
      switch (operation) {
        case Operation::Register:
          if (registerReply)
            registerReply(this, flags, reply.error, record.name.c_str(), record.type.c_str(),
                          record.domain.c_str(), context);
          break;
        case Operation::Browse:
          if (browseReply)
            browseReply(this, flags, 0, reply.error, record.name.c_str(), record.type.c_str(),
                        record.domain.c_str(), context);
          break;
        case Operation::Resolve:
          if (resolveReply)
            resolveReply(this, flags, 0, reply.error, fullName(record).c_str(), hostTarget().c_str(),
                         htons(record.port), uint16_t(record.txt.size()),
                         reinterpret_cast<const unsigned char*>(record.txt.data()), context);
          break;
      }
    }
    return kDNSServiceErr_NoError;
  }
};

DNSServiceErrorType DNSServiceRegister(DNSServiceRef* sdRef, DNSServiceFlags flags, uint32_t,
                                       const char* name, const char* regtype, const char* domain, const char*,
                                       uint16_t port, uint16_t txtLen, const void* txtRecord,
                                       DNSServiceRegisterReply callBack, void* context) {
  // A null TXT pointer is allowed only with length zero; the callback may be null, and then
  // process() skips the reply.
  if (!sdRef || !regtype || !*regtype || (txtLen && !txtRecord)) return kDNSServiceErr_BadParam;
  auto* service = new _DNSServiceRef_t{};
  service->operation = Operation::Register;
  service->type = dnssd::canonicalName(regtype, "");
  service->domain = dnssd::canonicalName(domain, "local");
  service->registerReply = callBack;
  service->context = context;
  ServiceRecord& record = service->registered;
  // A null or empty name registers under the host name.
  if (name && *name) {
    record.name = name;
  } else {
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    record.name = host;
  }
  record.type = service->type;
  record.domain = service->domain;
  // The port arrives in network byte order and is stored in host order.
  record.port = ntohs(port);
  record.ownerPid = getpid();
  // An empty record still stands as one empty string, as on the wire.
  record.txt = txtLen ? std::string(static_cast<const char*>(txtRecord), txtLen) : std::string(1, '\0');
  // A registration watches no folder, only the eventfd.
  if (!service->open(false)) {
    delete service;
    return kDNSServiceErr_Unknown;
  }
  // registerRecord takes the record by reference and, when renaming is allowed, may give it a
  // suffixed name such as "Name (2)"; the reply queued below carries the final name.
  service->held = dnssd::registerRecord(record, !(flags & kDNSServiceFlagsNoAutoRename));
  if (service->held < 0) {
    // EEXIST means the name is held by a living owner and renaming was turned off.
    DNSServiceErrorType error = errno == EEXIST ? kDNSServiceErr_NameConflict : kDNSServiceErr_Unknown;
    delete service;
    return error;
  }
  // The success reply waits in the queue; the eventfd already makes the socket descriptor
  // readable.
  service->queue(Reply{kDNSServiceFlagsAdd, kDNSServiceErr_NoError, record});
  *sdRef = service;
  return kDNSServiceErr_NoError;
}

DNSServiceErrorType DNSServiceUpdateRecord(DNSServiceRef sdRef, void* recordRef, DNSServiceFlags,
                                           uint16_t rdlen, const void* rdata, uint32_t) {
  // Only the registration's own TXT record can be updated: a non-null recordRef is refused.
  if (!sdRef || sdRef->operation != Operation::Register || recordRef) return kDNSServiceErr_BadReference;
  if (rdlen && !rdata) return kDNSServiceErr_BadParam;
  // A copy is changed and stored only after the file is rewritten, so a failed write leaves
  // registered matching the file.
  ServiceRecord updated = sdRef->registered;
  updated.txt = rdlen ? std::string(static_cast<const char*>(rdata), rdlen) : std::string(1, '\0');
  if (!dnssd::replaceRecord(sdRef->held, updated)) return kDNSServiceErr_Unknown;
  sdRef->registered = updated;
  return kDNSServiceErr_NoError;
}

DNSServiceErrorType DNSServiceBrowse(DNSServiceRef* sdRef, DNSServiceFlags, uint32_t, const char* regtype,
                                     const char* domain, DNSServiceBrowseReply callBack, void* context) {
  if (!sdRef || !regtype || !*regtype || !callBack) return kDNSServiceErr_BadParam;
  auto* service = new _DNSServiceRef_t{};
  service->operation = Operation::Browse;
  service->type = dnssd::canonicalName(regtype, "");
  service->domain = dnssd::canonicalName(domain, "local");
  service->folder = dnssd::registryFolder(service->domain, service->type);
  service->browseReply = callBack;
  service->context = context;
  if (!service->open(true)) {
    delete service;
    return kDNSServiceErr_Unknown;
  }
  // Queues an add for each record already standing; they go out on the first
  // DNSServiceProcessResult.
  service->scan();
  *sdRef = service;
  return kDNSServiceErr_NoError;
}

DNSServiceErrorType DNSServiceResolve(DNSServiceRef* sdRef, DNSServiceFlags, uint32_t, const char* name,
                                      const char* regtype, const char* domain,
                                      DNSServiceResolveReply callBack, void* context) {
  if (!sdRef || !name || !*name || !regtype || !*regtype || !callBack) return kDNSServiceErr_BadParam;
  auto* service = new _DNSServiceRef_t{};
  service->operation = Operation::Resolve;
  service->type = dnssd::canonicalName(regtype, "");
  service->domain = dnssd::canonicalName(domain, "local");
  service->folder = dnssd::registryFolder(service->domain, service->type);
  // The service name becomes the file entry that look() compares against, escaped as the registry
  // names its files.
  service->wanted = dnssd::entryName(name);
  service->resolveReply = callBack;
  service->context = context;
  if (!service->open(true)) {
    delete service;
    return kDNSServiceErr_Unknown;
  }
  // Replies at once if the service already stands; otherwise the folder watch brings it later.
  service->look(service->wanted);
  *sdRef = service;
  return kDNSServiceErr_NoError;
}

int DNSServiceRefSockFD(DNSServiceRef sdRef) { return sdRef ? sdRef->poll : -1; }

DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef sdRef) {
  if (!sdRef) return kDNSServiceErr_BadReference;
  return sdRef->process();
}

// Deleting null does nothing; otherwise the destructor withdraws a registration and closes the
// descriptors.
void DNSServiceRefDeallocate(DNSServiceRef sdRef) { delete sdRef; }
