#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "Shared/Crypto/CryptoError.hpp"
#include "Shared/Crypto/SecretBytes.hpp"

namespace kelmora {

// PBKDF2 (RFC 8018) with HMAC-SHA256, `keyLength` bytes of output. OpenSSL takes the count as a C int,
// so a count of 0 or above INT_MAX, an empty output length, or a refusal of OpenSSL fails with
// operationFailed; nothing partial is returned. An empty password or salt is allowed here (the published
// vectors use them); callers with rules of their own check first. Thread-safe, synchronous.
std::expected<SecretBytes, CryptoError> pbkdf2HmacSha256(std::string_view password,
                                                         std::span<const std::uint8_t> salt,
                                                         std::uint64_t iterations, std::size_t keyLength);

}  // namespace kelmora
