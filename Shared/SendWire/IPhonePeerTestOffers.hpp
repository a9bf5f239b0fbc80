#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/SendWire/IPhonePeerTransferOffer.hpp"

namespace kelmora {

// Offers with fixed counts for test transfers between phones and from a computer to a phone. Each
// carries a fresh random offer identifier.
namespace IPhonePeerPhase4TestOffer {
inline constexpr std::int64_t itemCount = 3;
inline constexpr std::int64_t totalByteCount = 12345678;
IPhonePeerTransferOffer make(std::string senderInstallationID, std::string senderDisplayName,
                             std::optional<std::string> appVersion = std::nullopt);
}  // namespace IPhonePeerPhase4TestOffer

namespace IPhonePeerMacTestOffer {
inline constexpr std::int64_t itemCount = 10;
inline constexpr std::int64_t totalByteCount = 84000000;
// Seven photos and three other files.
IPhonePeerTransferOffer mixed(std::string senderInstallationID, std::string senderDisplayName,
                              std::optional<std::string> appVersion = std::nullopt);
IPhonePeerTransferOffer photosOnly(std::string senderInstallationID, std::string senderDisplayName,
                                   std::optional<std::string> appVersion = std::nullopt);
}  // namespace IPhonePeerMacTestOffer

}  // namespace kelmora
