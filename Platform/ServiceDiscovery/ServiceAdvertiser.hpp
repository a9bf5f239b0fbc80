#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Platform/Network/CallbackExecutor.hpp"
#include "Platform/ServiceDiscovery/ServiceDiscoveryError.hpp"
#include "Platform/ServiceDiscovery/TxtRecord.hpp"

namespace kelmora {

// What to advertise: an instance name, a service type such as "_kelmora._tcp", a port and a TXT
// record, on every interface the daemon serves, in the default domain.
struct ServiceDescription {
  std::string name;
  std::string type;
  std::uint16_t port = 0;
  TxtRecord txt;
};

// Advertises one service through the system's mDNS daemon (Avahi, over its client library with a
// poll thread of its own).
//
// Events run through the executor given to `make`, in the order they happen; none runs after the
// advertiser is destroyed (destroy it on that executor's queue). When another host or service holds
// the name, the advertiser takes the daemon's alternative name ("Name #2"), registers under it and
// reports `Renamed`; the caller decides what to do with the new name.
//
// Without a daemon (none installed, not started yet, or it stopped) the advertiser reports
// `Unavailable` once and waits: when a daemon appears it registers the wanted service again and reports
// `Registered`, so callers can tell phones whether they can find this computer.
class ServiceAdvertiser {
 public:
  struct Registered {
    std::string name;  // the name the service is now established under
  };
  struct Renamed {
    std::string previousName;
    std::string newName;
  };
  struct Failed {
    ServiceDiscoveryError error;
  };
  // No daemon answers; nothing is advertised until `Registered` comes again.
  struct Unavailable {
    ServiceDiscoveryError error;
  };
  using Event = std::variant<Registered, Renamed, Failed, Unavailable>;
  using EventHandler = std::function<void(const Event&)>;

  // Fails only when the poll thread cannot be made; a missing daemon is reported as `Unavailable`.
  static std::expected<std::unique_ptr<ServiceAdvertiser>, ServiceDiscoveryError> make(
      CallbackExecutor executor, EventHandler handler);
  ~ServiceAdvertiser();
  ServiceAdvertiser(const ServiceAdvertiser&) = delete;
  ServiceAdvertiser& operator=(const ServiceAdvertiser&) = delete;

  // Registers `service`, replacing any earlier registration of this advertiser. Errors the daemon
  // reports at once come back here; later ones arrive as `Failed`. While no daemon runs, the
  // registration waits for one. Any thread.
  std::expected<void, ServiceDiscoveryError> publish(ServiceDescription service);

  // Replaces the TXT record of the current registration without registering again (the name and
  // port stay). Fails with `invalidArgument` when nothing is published. Any thread.
  std::expected<void, ServiceDiscoveryError> updateTxt(TxtRecord txt);

  // Removes the registration. Any thread.
  void withdraw();

  // The name the service is established under, once it is.
  std::optional<std::string> registeredName() const;

  struct Impl;

 private:
  explicit ServiceAdvertiser(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelmora
