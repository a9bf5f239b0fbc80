#include "Shared/Crypto/Pbkdf2.hpp"

#include <openssl/evp.h>

#include <climits>

namespace kelmora {

std::expected<SecretBytes, CryptoError> pbkdf2HmacSha256(std::string_view password,
                                                         std::span<const std::uint8_t> salt,
                                                         std::uint64_t iterations, std::size_t keyLength) {
  if (iterations == 0 || iterations > INT_MAX || keyLength == 0 || keyLength > INT_MAX ||
      password.size() > INT_MAX || salt.size() > INT_MAX)
    return std::unexpected(CryptoError::operationFailed);
  SecretBytes key(keyLength);
  // OpenSSL reads an empty salt through its pointer, so give it a valid one.
  static const unsigned char kNoSalt = 0;
  const unsigned char* saltData = salt.empty() ? &kNoSalt : salt.data();
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), saltData,
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(keyLength), key.data()) != 1)
    return std::unexpected(CryptoError::operationFailed);
  return key;
}

}  // namespace kelmora
