/*
 * Encrypts and decrypts whole buffers with AES-256-GCM through OpenSSL's EVP interface. Both
 * directions check sizes, create a context, then run one chain of calls in a fixed order: cipher,
 * nonce length, key and nonce, additional data, text, and finally the tag. The first failing call
 * ends the chain, and the result is handed out only when each step succeeded. No state is kept
 * between calls.
 */
#include "Shared/Crypto/AesGcm.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace kelmora {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// EVP takes lengths as int, so anything longer would be cut short by the casts below.
bool sizesFit(std::span<const std::uint8_t> aad, std::span<const std::uint8_t> text) {
  return aad.size() <= INT_MAX && text.size() <= INT_MAX;
}

}  // namespace

std::expected<AesGcmSealed, CryptoError> aes256GcmSeal(std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> nonce,
                                                       std::span<const std::uint8_t> aad,
                                                       std::span<const std::uint8_t> plaintext) {
  // GCM needs a nonce that is used once per key, and choosing it is up to the caller; here its
  // length is checked.
  if (key.size() != kAesGcmKeyBytes || nonce.size() != kAesGcmNonceBytes)
    return std::unexpected(CryptoError::invalidKey);
  if (!sizesFit(aad, plaintext)) return std::unexpected(CryptoError::operationFailed);
  // The smart pointer frees the context on each return path below.
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!context) return std::unexpected(CryptoError::operationFailed);
  EVP_CIPHER_CTX* ctx = context.get();
  AesGcmSealed sealed;
  sealed.ciphertext.resize(plaintext.size());
  int length = 0;
  // GCM is a stream mode: the final call writes no bytes, but it wants somewhere to write them.
  unsigned char finalBlock[16];
  // The nonce length must be set before the nonce itself is loaded, hence the first init call
  // without key or nonce. Additional data goes in with a null output pointer, which marks it as
  // authenticated but not encrypted, and has to precede the text. The tag can be read only after
  // the final call has computed it.
  const bool ok =
      EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data()) == 1 &&
      (aad.empty() ||
       EVP_EncryptUpdate(ctx, nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1) &&
      (plaintext.empty() || EVP_EncryptUpdate(ctx, sealed.ciphertext.data(), &length, plaintext.data(),
                                              static_cast<int>(plaintext.size())) == 1) &&
      EVP_EncryptFinal_ex(ctx, finalBlock, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(sealed.tag.size()),
                          sealed.tag.data()) == 1;
  if (!ok) return std::unexpected(CryptoError::operationFailed);
  return sealed;
}

std::expected<SecretBytes, CryptoError> aes256GcmOpen(std::span<const std::uint8_t> key,
                                                      std::span<const std::uint8_t> nonce,
                                                      std::span<const std::uint8_t> aad,
                                                      std::span<const std::uint8_t> ciphertext,
                                                      std::span<const std::uint8_t> tag) {
  if (key.size() != kAesGcmKeyBytes || nonce.size() != kAesGcmNonceBytes || tag.size() != kAesGcmTagBytes)
    return std::unexpected(CryptoError::invalidKey);
  if (!sizesFit(aad, ciphertext)) return std::unexpected(CryptoError::operationFailed);
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!context) return std::unexpected(CryptoError::operationFailed);
  EVP_CIPHER_CTX* ctx = context.get();
  // Decrypted into a buffer that is wiped on every way out, so a failed tag leaves nothing behind.
  SecretBytes plaintext(ciphertext.size());
  // The control call takes a non-const pointer, so it gets a local copy instead of the caller's
  // read-only tag.
  std::uint8_t tagCopy[kAesGcmTagBytes];
  std::copy(tag.begin(), tag.end(), tagCopy);
  int length = 0;
  unsigned char finalBlock[16];
  // Mirrors sealing, except that the expected tag is set before the final call, because that call
  // does the comparison. The update call has already written decrypted bytes by then, so they
  // count as unverified until ok is true.
  const bool ok =
      EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data()) == 1 &&
      (aad.empty() ||
       EVP_DecryptUpdate(ctx, nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1) &&
      (ciphertext.empty() || EVP_DecryptUpdate(ctx, plaintext.data(), &length, ciphertext.data(),
                                               static_cast<int>(ciphertext.size())) == 1) &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kAesGcmTagBytes), tagCopy) == 1 &&
      EVP_DecryptFinal_ex(ctx, finalBlock, &length) == 1;
  if (!ok) return std::unexpected(CryptoError::operationFailed);
  return plaintext;
}

}  // namespace kelmora
