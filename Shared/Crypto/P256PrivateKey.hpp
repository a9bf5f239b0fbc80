#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Shared/Crypto/CryptoError.hpp"

namespace kelmora {

// The uncompressed form of a P-256 public point: 0x04, X, Y (SEC 1 / X9.63), 65 bytes.
using P256PublicPoint = std::array<std::uint8_t, 65>;

// An elliptic-curve private key on NIST P-256 (secp256r1), over OpenSSL EVP. Immutable after creation,
// so one key may sign from several threads at once. The key material never leaves the object except
// through the explicit export calls below, whose callers store it with owner-only access.
class P256PrivateKey {
 public:
  // A fresh key from OpenSSL's CSPRNG; fails with `operationFailed` when OpenSSL cannot make one.
  static std::expected<P256PrivateKey, CryptoError> generate();

  // Reads a PKCS#8 or SEC 1 private key, DER or PEM (recognised by its armour). A key on another curve
  // or of another type fails with `unsupportedKey`; unreadable bytes with `invalidKey`.
  static std::expected<P256PrivateKey, CryptoError> fromEncoded(std::span<const std::uint8_t> bytes);

  P256PrivateKey(const P256PrivateKey&);
  P256PrivateKey& operator=(const P256PrivateKey&);
  P256PrivateKey(P256PrivateKey&&) noexcept;
  P256PrivateKey& operator=(P256PrivateKey&&) noexcept;
  ~P256PrivateKey();

  // PKCS#8 DER and PEM ("-----BEGIN PRIVATE KEY-----"); secret material, never to be logged.
  std::vector<std::uint8_t> pkcs8Der() const;
  std::string pkcs8Pem() const;

  P256PublicPoint publicPoint() const;

  // ECDSA over SHA-256 of `message`, the signature DER-encoded (X9.62 Ecdsa-Sig-Value).
  std::expected<std::vector<std::uint8_t>, CryptoError> signSha256(
      std::span<const std::uint8_t> message) const;

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  explicit P256PrivateKey(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// Verifies a DER ECDSA-SHA256 signature over `message` with the P-256 public point; false for a
// malformed point or signature as for a wrong one.
bool verifyP256Sha256(const P256PublicPoint& publicPoint, std::span<const std::uint8_t> message,
                      std::span<const std::uint8_t> signatureDer);

}  // namespace kelmora
