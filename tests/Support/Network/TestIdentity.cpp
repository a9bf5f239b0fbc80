/*
 * Builds a throwaway P-256 identity with OpenSSL and can write it out as PEM. The identity travels
 * as two DER byte vectors, so no OpenSSL object outlives a call here; `writePem` parses those
 * bytes back into objects first. Failures checked through `require` become exceptions, and the
 * owning pointers free the key and certificate as the stack unwinds.
 */
#include "tests/Support/Network/TestIdentity.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kelmora::testing {

namespace {

// Taking the free function as a template argument keeps the deleter stateless, so the types below
// need no function pointer at construction.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* pointer) const { Free(pointer); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void require(bool condition, const char* what) {
  if (!condition) {
    throw std::runtime_error(std::string("test identity: ") + what);
  }
}

// The first call, without a buffer, only measures the encoding; the second writes it. OpenSSL
// moves the pointer it is given past the written bytes, hence the separate `cursor`.
std::vector<std::uint8_t> derOfKey(EVP_PKEY* key) {
  const int length = i2d_PrivateKey(key, nullptr);
  require(length > 0, "key encoding");
  std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
  unsigned char* cursor = der.data();
  i2d_PrivateKey(key, &cursor);
  return der;
}

std::vector<std::uint8_t> derOfCertificate(X509* certificate) {
  const int length = i2d_X509(certificate, nullptr);
  require(length > 0, "certificate encoding");
  std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
  unsigned char* cursor = der.data();
  i2d_X509(certificate, &cursor);
  return der;
}

}  // namespace

TlsIdentity makeSelfSignedP256(const std::string& commonName) {
  Key key(EVP_EC_gen("P-256"));
  require(key != nullptr, "key generation");
  Certificate certificate(X509_new());
  require(certificate != nullptr, "certificate allocation");
  // The version field counts from zero, so 2 means X.509 v3.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  // Starts a minute in the past, so a peer whose clock runs slightly behind still accepts the
  // certificate.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 60 * 60);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // Issuer equal to subject makes the certificate self-issued. The signature covers every field
  // set above, so signing has to come last.
  X509_set_issuer_name(certificate.get(), name);
  // `X509_sign` returns the signature's size on success and 0 on failure.
  require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signing");
  return {derOfKey(key.get()), derOfCertificate(certificate.get())};
}

void writePem(const TlsIdentity& identity, const std::string& stem) {
  const unsigned char* cursor = identity.privateKey.data();
  Key key(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(identity.privateKey.size())));
  // Parsing advanced `cursor` through the key, so it is pointed at the certificate anew.
  cursor = identity.certificate.data();
  Certificate certificate(d2i_X509(nullptr, &cursor, static_cast<long>(identity.certificate.size())));
  require(key && certificate, "reading back the identity");
  FILE* keyFile = std::fopen((stem + ".key").c_str(), "w");
  require(keyFile != nullptr, "opening the key file");
  // With no cipher and no passphrase the key is written unencrypted, so command-line peers can
  // load it without a prompt.
  PEM_write_PrivateKey(keyFile, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(keyFile);
  FILE* certificateFile = std::fopen((stem + ".crt").c_str(), "w");
  require(certificateFile != nullptr, "opening the certificate file");
  PEM_write_X509(certificateFile, certificate.get());
  std::fclose(certificateFile);
}

}  // namespace kelmora::testing
