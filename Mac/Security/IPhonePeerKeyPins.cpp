/*
 * Stores one fingerprint per installation id as the raw bytes of a keychain item. Reading, writing
 * and removing all build the account with the same function, so they reach the same item. Keychain
 * errors go back to the caller unchanged.
 */
#include "Mac/Security/IPhonePeerKeyPins.hpp"

#include <algorithm>

#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Crypto/Sha256.hpp"

namespace kelmora {

std::string IPhonePeerKeyPins::account(std::string_view installationID) {
  return "phone-" + hexEncode(Sha256::digest(installationID));
}

std::expected<std::optional<KelmoraTLS::Fingerprint>, KeychainError> IPhonePeerKeyPins::pinned(
    std::string_view installationID) const {
  auto stored = keychain_.secret(service, account(installationID));
  if (!stored) return std::unexpected(stored.error());
  // No item is a success without a value, so a caller can tell a phone without a pin from a
  // keychain that failed.
  if (!*stored) return std::nullopt;
  KelmoraTLS::Fingerprint key{};
  // The copy below writes into a fixed-size array, so the length has to match before it runs.
  if ((*stored)->size() != key.size()) return std::unexpected(KeychainError::unreadable);
  std::copy((*stored)->begin(), (*stored)->end(), key.begin());
  return key;
}

std::expected<void, KeychainError> IPhonePeerKeyPins::pin(std::string_view installationID,
                                                          const KelmoraTLS::Fingerprint& key) {
  return keychain_.setSecret(service, account(installationID),
                             std::vector<std::uint8_t>(key.begin(), key.end()));
}

std::expected<void, KeychainError> IPhonePeerKeyPins::forget(std::string_view installationID) {
  return keychain_.removeSecret(service, account(installationID));
}

}  // namespace kelmora
