#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Keychain/Keychain.hpp"
#include "Shared/Pairing/KelmoraTLS.hpp"

namespace kelmora {

// The key each receiving phone presented the first time this computer sent to it, per installation id,
// kept in the keychain beside the pairing trust. A later send to that phone accepts only the same key,
// so another host that advertises a paired phone's id cannot receive its files. Forgetting the phone
// clears its pin. Blocking file calls; any thread (the keychain serialises them).
class IPhonePeerKeyPins {
 public:
  static constexpr std::string_view service = "app.kelmora.mac.phone-keys";

  static IPhonePeerKeyPins standard() { return IPhonePeerKeyPins(Keychain::standard()); }
  explicit IPhonePeerKeyPins(Keychain keychain) : keychain_(std::move(keychain)) {}

  // The pinned fingerprint; none when the phone was never sent to. A stored item that is no fingerprint
  // fails with `unreadable`, so the caller refuses rather than pinning again over it.
  std::expected<std::optional<KelmoraTLS::Fingerprint>, KeychainError> pinned(
      std::string_view installationID) const;
  // Records the fingerprint, replacing an earlier pin.
  std::expected<void, KeychainError> pin(std::string_view installationID, const KelmoraTLS::Fingerprint& key);
  std::expected<void, KeychainError> forget(std::string_view installationID);

 private:
  // The account is a digest of the id, so no id text from the network ever names a file.
  static std::string account(std::string_view installationID);
  Keychain keychain_;
};

}  // namespace kelmora
