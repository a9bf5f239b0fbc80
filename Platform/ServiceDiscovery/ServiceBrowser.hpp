#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "Platform/Network/CallbackExecutor.hpp"
#include "Platform/ServiceDiscovery/ServiceDiscoveryError.hpp"
#include "Platform/ServiceDiscovery/TxtRecord.hpp"

namespace kelmora {

// One advertisement found and resolved on one interface and address family. The same instance seen
// on two interfaces or over IPv4 and IPv6 is reported once for each.
struct ResolvedService {
  std::string name;
  std::string type;
  std::string domain;
  std::string hostName;  // e.g. "studio.local"
  std::string address;   // numeric, IPv4 or IPv6
  std::uint16_t port = 0;
  TxtRecord txt;  // entries without "=" have an empty value
  int interfaceIndex = 0;
  bool isLocal = false;  // advertised by this machine

  friend bool operator==(const ResolvedService&, const ResolvedService&) = default;
};

// Browses for one service type through the system's mDNS daemon and resolves each instance found.
// Events run through the executor given to `make`; none runs after the browser is destroyed (destroy
// it on that executor's queue). A TXT record replaced by its advertiser is reported as a new
// `Resolved` event for the same instance.
class ServiceBrowser {
 public:
  struct Resolved {
    ResolvedService service;
  };
  struct Removed {
    std::string name;
    std::string type;
    std::string domain;
    int interfaceIndex = 0;
  };
  struct Failed {
    ServiceDiscoveryError error;
  };
  using Event = std::variant<Resolved, Removed, Failed>;
  using EventHandler = std::function<void(const Event&)>;

  // Starts browsing for `type` (e.g. "_kelmora._tcp"). Fails with `daemonUnavailable` when no daemon
  // answers.
  static std::expected<std::unique_ptr<ServiceBrowser>, ServiceDiscoveryError> make(std::string type,
                                                                                    CallbackExecutor executor,
                                                                                    EventHandler handler);
  ~ServiceBrowser();
  ServiceBrowser(const ServiceBrowser&) = delete;
  ServiceBrowser& operator=(const ServiceBrowser&) = delete;

  struct Impl;

 private:
  explicit ServiceBrowser(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelmora
