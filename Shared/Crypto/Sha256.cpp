#include "Shared/Crypto/Sha256.hpp"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace kelmora {

namespace {

// EVP calls fail only on allocation failure or a broken OpenSSL install; neither can be handled.
void check(int result) {
  if (result != 1) {
    std::fputs("kelmora: OpenSSL SHA-256 failed\n", stderr);
    std::abort();
  }
}

}  // namespace

struct Sha256::Impl {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  Impl() {
    if (context == nullptr) check(0);
    check(EVP_DigestInit_ex(context, EVP_sha256(), nullptr));
  }
  ~Impl() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  check(EVP_DigestUpdate(impl_->context, bytes.data(), bytes.size()));
}

void Sha256::update(std::string_view text) {
  check(EVP_DigestUpdate(impl_->context, text.data(), text.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(impl_->context, digest.data(), &length));
  check(EVP_DigestInit_ex(impl_->context, EVP_sha256(), nullptr));
  return digest;
}

Sha256Digest Sha256::digest(std::span<const std::uint8_t> bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr));
  return digest;
}

Sha256Digest Sha256::digest(std::string_view text) {
  return digest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace kelmora
