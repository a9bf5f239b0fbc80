#pragma once

#include <cstdint>
#include <string>

namespace kelmora {

// A host (numeric IPv4 or IPv6 address, or a name resolved when a client connection starts) and a
// TCP port. For a listener an empty host means every local address, IPv4 and IPv6.
struct NetworkEndpoint {
  std::string host;
  std::uint16_t port = 0;

  friend bool operator==(const NetworkEndpoint&, const NetworkEndpoint&) = default;
};

}  // namespace kelmora
