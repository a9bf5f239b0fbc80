#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kelmora {

// Where a discovered phone can be reached: the service instance it advertised as and the numeric address
// the resolver gave for it. The address is never a host name, so connecting needs no name lookup; an IPv6
// link-local address carries its scope as "%<interface index>". Two boxes are the same endpoint when
// their text forms are equal, so rows and records holding one compare and hash by that text.
struct NWEndpointBox {
  std::string serviceName;  // the Bonjour instance name; empty for an endpoint that is not a service
  std::string serviceType;  // e.g. "_kelmora._tcp"
  std::string domain;       // e.g. "local"
  std::string address;      // numeric IPv4 or IPv6 text
  std::uint16_t port = 0;
  std::uint32_t interfaceIndex = 0;

  // "<name>.<type>.<domain>.@<address>:<port>%<interface>" for a service, "<address>:<port>%<interface>"
  // otherwise (IPv6 addresses in brackets). Different endpoints give different texts.
  std::string text() const;
  bool isService() const { return !serviceName.empty(); }

  friend bool operator==(const NWEndpointBox& a, const NWEndpointBox& b) { return a.text() == b.text(); }
};

}  // namespace kelmora

template <>
struct std::hash<kelmora::NWEndpointBox> {
  std::size_t operator()(const kelmora::NWEndpointBox& box) const noexcept {
    return std::hash<std::string>{}(box.text());
  }
};
