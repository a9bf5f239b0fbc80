#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Security/IdentityError.hpp"
#include "Shared/Crypto/P256PrivateKey.hpp"

namespace kelmora {

// The X.509 v3 certificate that carries the computer's TLS key, written byte by byte in DER and signed
// with ECDSA-SHA256 by the key itself. Only P-256 keys are accepted. Not-before is the creation time;
// not-after the same moment `validityYears` calendar years later (a 29 February becomes the 28th).
// Extensions: basic constraints (no CA), key usage (critical: digital signature, key encipherment),
// extended key usage (TLS server authentication). Pure apart from the random serial; any thread.
namespace SelfSignedCertificate {

inline constexpr std::string_view macCommonName = "Kelmora Mac";
inline constexpr int macValidityYears = 10;

// The DER certificate. Fails with `certificateCreation` when `publicKey` is not a 65-byte point
// starting with 0x04, does not belong to `privateKey`, or signing fails.
std::expected<std::vector<std::uint8_t>, IdentityError> make(const P256PrivateKey& privateKey,
                                                             std::span<const std::uint8_t> publicKey,
                                                             std::string_view commonName, int validityYears);
std::expected<std::vector<std::uint8_t>, IdentityError> make(
    const P256PrivateKey& privateKey, std::span<const std::uint8_t> publicKey, std::string_view commonName,
    int validityYears, std::chrono::system_clock::time_point now,
    std::span<const std::uint8_t, 8> randomSerialBytes);

// The encoder's pieces, exposed for their byte-exact checks.
std::vector<std::uint8_t> asn1Length(std::size_t length);
std::vector<std::uint8_t> asn1TLV(std::uint8_t tag, std::span<const std::uint8_t> content);
// The 8 serial bytes made positive and never starting with 0x00.
std::vector<std::uint8_t> serialFromRandom(std::span<const std::uint8_t, 8> random);
std::vector<std::uint8_t> nameDER(std::string_view commonName);
std::vector<std::uint8_t> subjectPublicKeyInfoDER(std::span<const std::uint8_t> publicKeyX963);
std::span<const std::uint8_t> extensionsDER();
// "yyMMddHHmmssZ" in UTC.
std::vector<std::uint8_t> asn1UTCTime(std::chrono::system_clock::time_point date);
// `date` plus `years` calendar years (Gregorian, UTC), the time of day kept.
std::chrono::system_clock::time_point addingYears(std::chrono::system_clock::time_point date, int years);

}  // namespace SelfSignedCertificate
}  // namespace kelmora
