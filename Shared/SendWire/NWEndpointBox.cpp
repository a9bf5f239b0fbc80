#include "Shared/SendWire/NWEndpointBox.hpp"

#include <fmt/format.h>

namespace kelmora {

std::string NWEndpointBox::text() const {
  // The scope of a link-local address is already part of it; brackets keep the port apart from IPv6.
  const bool v6 = address.find(':') != std::string::npos;
  const auto host = v6 ? fmt::format("[{}]", address) : address;
  if (!isService()) return fmt::format("{}:{}%{}", host, port, interfaceIndex);
  return fmt::format("{}.{}.{}.@{}:{}%{}", serviceName, serviceType, domain, host, port, interfaceIndex);
}

}  // namespace kelmora
