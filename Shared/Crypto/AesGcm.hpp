#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "Shared/Crypto/CryptoError.hpp"
#include "Shared/Crypto/SecretBytes.hpp"

namespace kelmora {

// AES-256-GCM (NIST SP 800-38D) with a 12-byte nonce and the 16-byte tag kept apart from the
// ciphertext, as the setup envelope stores them. Thread-safe, synchronous.
struct AesGcmSealed {
  std::vector<std::uint8_t> ciphertext;  // as long as the plaintext
  std::array<std::uint8_t, 16> tag{};
};

inline constexpr std::size_t kAesGcmKeyBytes = 32;
inline constexpr std::size_t kAesGcmNonceBytes = 12;
inline constexpr std::size_t kAesGcmTagBytes = 16;

// invalidKey for a key that is not 32 bytes or a nonce that is not 12; operationFailed when OpenSSL
// refuses.
std::expected<AesGcmSealed, CryptoError> aes256GcmSeal(std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> nonce,
                                                       std::span<const std::uint8_t> aad,
                                                       std::span<const std::uint8_t> plaintext);

// The plaintext, or operationFailed when the tag does not verify (a changed key, nonce, aad, ciphertext
// or tag); no byte of an unverified plaintext is ever returned. invalidKey as for sealing, and for a tag
// that is not 16 bytes.
std::expected<SecretBytes, CryptoError> aes256GcmOpen(std::span<const std::uint8_t> key,
                                                      std::span<const std::uint8_t> nonce,
                                                      std::span<const std::uint8_t> aad,
                                                      std::span<const std::uint8_t> ciphertext,
                                                      std::span<const std::uint8_t> tag);

}  // namespace kelmora
