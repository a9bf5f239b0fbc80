#pragma once

#include <cstdint>
#include <string>

#include "Shared/SendWire/IPhonePeerTransferOffer.hpp"

namespace kelmora {

// A transfer offer waiting for the receiving phone's decision. Its identity joins the session, the
// offer and the generation, so a repeated offer in a later generation is a new entry.
struct PendingIncomingIPhoneOffer {
  std::string sessionID;
  std::string offerID;
  std::uint64_t generation = 0;
  IPhonePeerTransferOffer offer;

  // "<sessionID>-<offerID>-<generation>".
  std::string id() const { return sessionID + "-" + offerID + "-" + std::to_string(generation); }

  friend bool operator==(const PendingIncomingIPhoneOffer&, const PendingIncomingIPhoneOffer&) = default;
};

}  // namespace kelmora
