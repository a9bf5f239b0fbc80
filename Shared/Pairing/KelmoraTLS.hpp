#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Crypto/Sha256.hpp"

// The link's notion of peer identity and its pairing code, shared by the computer and the companion
// app (docs/pairing.md). Pure; any thread. The connection parameters built on these rules live with
// the computer's TLS code (Mac/Security/KelmoraTLSParameters.hpp).
namespace kelmora::KelmoraTLS {

// TLS exporter label and context (RFC 8446 section 7.5) of the pairing code. Both are part of the
// protocol: changing either changes every code, so both ends must ship the same bytes.
inline constexpr std::string_view pairingCodeExporterLabel = "kelmora-pairing-sas";
inline constexpr std::string_view pairingCodeExporterContext = "kelmora-protocol-10";
inline constexpr std::size_t exporterByteCount = 32;
static_assert(pairingCodeExporterLabel.size() == 19 && pairingCodeExporterContext.size() == 19);

using Fingerprint = Sha256Digest;

// SHA-256 over a public key's external representation (for P-256 the 65-byte uncompressed point).
Fingerprint publicKeyFingerprint(std::span<const std::uint8_t> publicKeyRepresentation);

// Same length and same bytes. Fingerprints are public, so the comparison need not be constant-time.
bool fingerprintsEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// `secret` itself when it has at least `minBytes` bytes; otherwise SHA-256(secret || counter) blocks
// for counters 1, 2, ... (32-bit big-endian) until at least `minBytes` bytes exist. The secret's own
// bytes are not part of an expanded result.
std::vector<std::uint8_t> expandIfNeeded(std::span<const std::uint8_t> secret, std::size_t minBytes);

// The six-digit code "ddd ddd" of an exporter secret: the first 4-byte big-endian window of the
// (expanded) secret below 4,294,000,000, modulo 10^6, so every code is equally likely.
std::string sasDigits(std::span<const std::uint8_t> fromExporterSecret);

// The characters of `typed` that Unicode counts as numeric, in order; everything else (spaces,
// hyphens, letters) dropped. Digits of other scripts are kept as they are, so they do not equal the
// ASCII code shown on the computer.
std::string normalizeSAS(std::string_view typed);

}  // namespace kelmora::KelmoraTLS
