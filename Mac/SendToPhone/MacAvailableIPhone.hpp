#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Link/ProtocolCompatibility.hpp"
#include "Shared/SendWire/NWEndpointBox.hpp"

namespace kelmora {

// One row of the phones a send can go to: a phone on the network, paired or not, or a paired phone
// that does not advertise now. Identity for lists: `installationID`.
struct MacAvailableIPhone {
  enum class Presence { known, nearby, knownOffline };

  std::string installationID;  // for a paired phone, its paired device id
  std::string displayName;
  std::optional<NWEndpointBox> endpoint;  // none when the phone is not on the network
  std::optional<std::uint16_t> protocolMin;
  std::optional<std::uint16_t> protocolMax;
  Presence presence = Presence::nearby;
  ProtocolCompatibility::Outcome compatibility;

  // On the network, able to receive from a computer (version 10 and up) and compatible with this one.
  bool canConnect() const {
    return endpoint.has_value() &&
           ProtocolCompatibility::supportsMacToIPhoneSend(std::string("ios"), protocolMax) &&
           compatibility.isCompatible();
  }

  friend bool operator==(const MacAvailableIPhone&, const MacAvailableIPhone&) = default;
};

}  // namespace kelmora
