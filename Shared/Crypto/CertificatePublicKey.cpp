#include "Shared/Crypto/CertificatePublicKey.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace kelmora {

namespace {
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
}  // namespace

std::optional<std::vector<std::uint8_t>> certificatePublicKeyRepresentation(
    std::span<const std::uint8_t> certificateDer) {
  if (certificateDer.empty() || certificateDer.size() > 1 << 20) return std::nullopt;
  const unsigned char* cursor = certificateDer.data();
  std::unique_ptr<X509, X509Free> certificate(
      d2i_X509(nullptr, &cursor, static_cast<long>(certificateDer.size())));
  if (!certificate || cursor != certificateDer.data() + certificateDer.size()) return std::nullopt;
  EVP_PKEY* key = X509_get0_pubkey(certificate.get());
  if (key == nullptr) return std::nullopt;
  // i2d_PublicKey writes what a key's "external representation" is: the point for EC, PKCS#1 for RSA.
  unsigned char* buffer = nullptr;
  const int length = i2d_PublicKey(key, &buffer);
  if (length <= 0) return std::nullopt;
  std::vector<std::uint8_t> out(buffer, buffer + length);
  OPENSSL_free(buffer);
  return out;
}

std::vector<std::uint8_t> certificatePem(std::span<const std::uint8_t> certificateDer) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio(bio.get(), "CERTIFICATE", "", certificateDer.data(),
                            static_cast<long>(certificateDer.size())) <= 0) {
    return {};
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  if (length <= 0) return {};
  return {reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + length};
}

}  // namespace kelmora
