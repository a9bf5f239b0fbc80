#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Shared/Capture/APISetupEnvelope.hpp"
#include "Shared/Crypto/SecretBytes.hpp"

namespace kelmora {

// The setup envelope: a capture service's credential sealed with AES-256-GCM under a key that
// PBKDF2-HMAC-SHA256 (600,000 rounds) derives from a 12-character setup code, with the service's name
// and endpoint bound in as associated data. Stateless; every operation may run on any thread. Nothing
// here logs, and no error carries text: a credential or code never reaches a message. Derived keys and
// opened plaintext are wiped from memory once used.
namespace APISetupCrypto {

inline constexpr std::int64_t formatVersion = 1;
inline constexpr std::string_view kdfName = "PBKDF2-SHA256";
inline constexpr std::int64_t iterations = 600000;
inline constexpr std::size_t saltByteCount = 16;
inline constexpr std::size_t nonceByteCount = 12;
inline constexpr std::size_t keyByteCount = 32;
inline constexpr std::size_t tagByteCount = 16;
inline constexpr std::size_t setupCodeLength = 12;
inline constexpr std::string_view setupCodeAlphabet =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
// Both ends of the format use these 16 bytes; changing them makes every envelope unreadable.
inline constexpr std::string_view aadPrefix = "KELMORA-SETUP-V1";
inline constexpr char aadSeparator = '\x1F';
inline constexpr std::size_t maxQRJSONUTF8Bytes = 900;

enum class CryptoError {
  invalidSetupCode,
  invalidParameters,
  unsupportedVersion,
  decodeFailed,
  decryptFailed,
  encryptFailed,
  invalidEndpoint,
  emptyField,
  payloadTooLarge,
};

// Compact JSON, keys sorted, "/" written "\/"; payloadTooLarge past 900 bytes.
std::expected<std::string, CryptoError> encodeEnvelopeJSON(const APISetupEnvelope& envelope);
// decodeFailed for text that is no envelope, else validatePayload's verdict.
std::expected<APISetupPayload, CryptoError> parseQRString(std::string_view text);
std::expected<APISetupPayload, CryptoError> parseQRJSON(std::span<const std::uint8_t> json);
// The payload with name and endpoint trimmed and a blank connection identifier removed.
std::expected<APISetupPayload, CryptoError> validatePayload(const APISetupPayload& payload);
// The endpoint trimmed (as written otherwise): emptyField, or invalidEndpoint unless absolute https
// with a host.
std::expected<std::string, CryptoError> validateHTTPSEndpoint(std::string_view endpoint);
bool isValidServiceUUID(std::string_view text);
bool isValidConnectionId(std::string_view text);

// Twelve characters of the alphabet from the secure random source, without bias. A failing random
// source gives `encryptFailed` (a partial or predictable code must never come out).
std::expected<std::string, CryptoError> generateSetupCode();
// Removes every "-" and every white-space or line-break character; nothing else changes.
std::string normalizeSetupCode(std::string_view code);
bool isValidNormalizedSetupCode(std::string_view code);
// "ABCD-EFGH-JKLM" for a 12-character code after normalising; other lengths come back normalised.
std::string formatSetupCodeForDisplay(std::string_view code);

// invalidParameters for an empty password, a salt that is not 16 bytes, or a count outside 1...INT_MAX
// (OpenSSL's limit); encryptFailed when derivation fails.
std::expected<SecretBytes, CryptoError> deriveKey(std::string_view password,
                                                  std::span<const std::uint8_t> salt,
                                                  std::int64_t iterations);
// aadPrefix, 0x1F, name, 0x1F, endpoint.
std::vector<std::uint8_t> makeAAD(std::string_view name, std::string_view endpoint);

struct SealedAPIKey {
  std::vector<std::uint8_t> ciphertext;
  std::array<std::uint8_t, tagByteCount> tag{};
};

std::expected<SealedAPIKey, CryptoError> encryptAPIKey(std::string_view apiKey,
                                                       std::string_view setupCodeNormalized,
                                                       std::string_view name, std::string_view endpoint,
                                                       std::span<const std::uint8_t> salt,
                                                       std::span<const std::uint8_t> nonce,
                                                       std::int64_t iterations);
std::expected<std::string, CryptoError> decryptAPIKey(
    std::span<const std::uint8_t> ciphertext, std::span<const std::uint8_t> tag,
    std::string_view setupCodeNormalized, std::string_view name, std::string_view endpoint,
    std::span<const std::uint8_t> salt, std::span<const std::uint8_t> nonce, std::int64_t iterations);

// Builds a sealed envelope. `salt` and `nonce` are for reproducible vectors only: callers leave them
// absent, and fresh ones are drawn for every envelope (a repeated nonce under one key breaks GCM).
std::expected<APISetupEnvelope, CryptoError> buildEnvelope(
    std::string_view name, std::string_view endpoint, std::optional<std::string_view> connectionId,
    std::string_view apiKey, std::string_view setupCodeRaw,
    std::optional<std::vector<std::uint8_t>> salt = {}, std::optional<std::vector<std::uint8_t>> nonce = {});
// Opens a scanned payload with the code as typed; the connection identifier is not bound (a known limit
// of the format: whoever can alter the QR code can change it without breaking the seal).
std::expected<std::string, CryptoError> decryptPayload(const APISetupPayload& payload,
                                                       std::string_view setupCodeRaw);

}  // namespace APISetupCrypto

}  // namespace kelmora
