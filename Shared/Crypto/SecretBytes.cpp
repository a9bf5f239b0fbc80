#include "Shared/Crypto/SecretBytes.hpp"

#include <openssl/crypto.h>

namespace kelmora {

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void SecretBytes::wipe() {
  cleanseBytes(bytes_);
}

void cleanseBytes(std::span<std::uint8_t> bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

void cleanseBytes(std::string& text) {
  // The whole capacity: a shorter text may have been held in the same buffer before.
  if (text.capacity() > 0) {
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
  }
  text.clear();
}

}  // namespace kelmora
