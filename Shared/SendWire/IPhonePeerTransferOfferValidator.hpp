#pragma once

#include <optional>
#include <string_view>

#include "Shared/SendWire/IPhonePeerTransferOffer.hpp"

namespace kelmora {

// The result of judging an offer: the normalised offer, or none for an offer that must be refused with
// "invalidOffer". Which rule failed is not told.
using IPhonePeerTransferOfferValidation = std::optional<IPhonePeerTransferOffer>;

// A receiver's checks of an offer, before any byte is accepted. Pure, never throws.
namespace IPhonePeerTransferOfferValidator {

// Valid offers come back with the sender's identifier trimmed, the display name trimmed and cut to 64
// characters, media types trimmed, the app version cut to 16 characters, the platform in its canonical
// text, and `supportsResume` kept only when true.
IPhonePeerTransferOfferValidation validate(const IPhonePeerTransferOffer& offer);

// Both texts are UUIDs naming the same identifier (letter case does not matter).
bool offerIDsMatch(std::string_view a, std::string_view b);

}  // namespace IPhonePeerTransferOfferValidator
}  // namespace kelmora
