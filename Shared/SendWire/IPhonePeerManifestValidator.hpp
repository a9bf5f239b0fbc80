#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Shared/Link/ProtocolCompatibility.hpp"
#include "Shared/SendWire/IPhonePeerMediaManifest.hpp"
#include "Shared/SendWire/IPhonePeerTransferDecision.hpp"
#include "Shared/SendWire/IPhonePeerTransferOffer.hpp"

namespace kelmora {

enum class IPhonePeerManifestValidation { ok, invalid };

// A receiver's checks of a manifest against the offer it accepted, the destination chosen for it and
// the sender's hello. Pure, never throws.
namespace IPhonePeerManifestValidator {

IPhonePeerManifestValidation validate(const IPhonePeerMediaManifest& manifest,
                                      const IPhonePeerTransferOffer& offer,
                                      const IPhonePeerReceiveDestination& destination,
                                      PeerPlatform senderPlatform, std::optional<std::uint16_t> protocolMax);

bool offerIDsMatch(std::string_view a, std::string_view b);

}  // namespace IPhonePeerManifestValidator
}  // namespace kelmora
