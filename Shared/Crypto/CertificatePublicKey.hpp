#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelmora {

// The external representation of the public key inside a DER X.509 certificate: for an elliptic-curve
// key the uncompressed point (65 bytes for P-256), for an RSA key the PKCS#1 RSAPublicKey DER. None when
// the bytes are no certificate or the key cannot be exported. The certificate is parsed, not checked:
// its signature, dates and issuer are the caller's business.
std::optional<std::vector<std::uint8_t>> certificatePublicKeyRepresentation(
    std::span<const std::uint8_t> certificateDer);

// PEM armour ("-----BEGIN CERTIFICATE-----") around DER certificate bytes, for command-line tools.
std::vector<std::uint8_t> certificatePem(std::span<const std::uint8_t> certificateDer);

}  // namespace kelmora
