#pragma once

#include <string>

namespace kelmora {

// Why advertising or browsing did not happen. `daemonUnavailable`: no mDNS daemon answers on the
// system bus; `disconnected`: the daemon went away later; `invalidArgument`: a name, type or TXT
// entry the daemon refuses; `registrationFailed` / `browseFailed`: the daemon gave up.
struct ServiceDiscoveryError {
  enum class Kind { daemonUnavailable, disconnected, invalidArgument, registrationFailed, browseFailed };

  Kind kind = Kind::daemonUnavailable;
  std::string detail;  // the daemon's own words

  std::string description() const;

  friend bool operator==(const ServiceDiscoveryError&, const ServiceDiscoveryError&) = default;
};

}  // namespace kelmora
