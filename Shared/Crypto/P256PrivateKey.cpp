#include "Shared/Crypto/P256PrivateKey.hpp"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kelmora {

struct P256PrivateKey::Impl {
  EVP_PKEY* key = nullptr;
  explicit Impl(EVP_PKEY* k) : key(k) {}
  ~Impl() { EVP_PKEY_free(key); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
};

namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool isP256(EVP_PKEY* key) {
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return false;
  char curve[64] = {};
  std::size_t length = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, curve, sizeof curve, &length) != 1) {
    return false;
  }
  return std::string_view(curve, length) == SN_X9_62_prime256v1;
}

bool looksLikePem(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view armour = "-----BEGIN";
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.find(armour) != std::string_view::npos;
}

std::vector<std::uint8_t> bioBytes(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  if (length <= 0) return {};
  return {reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + length};
}

}  // namespace

std::expected<P256PrivateKey, CryptoError> P256PrivateKey::generate() {
  EVP_PKEY* key = EVP_EC_gen(SN_X9_62_prime256v1);
  if (key == nullptr) return std::unexpected(CryptoError::operationFailed);
  return P256PrivateKey(std::make_shared<const Impl>(key));
}

std::expected<P256PrivateKey, CryptoError> P256PrivateKey::fromEncoded(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > 1 << 20) return std::unexpected(CryptoError::invalidKey);
  std::unique_ptr<EVP_PKEY, PkeyFree> key;
  if (looksLikePem(bytes)) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (bio) key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  } else {
    const unsigned char* cursor = bytes.data();
    key.reset(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(bytes.size())));
    if (key && cursor != bytes.data() + bytes.size()) key.reset();
  }
  if (!key) return std::unexpected(CryptoError::invalidKey);
  if (!isP256(key.get())) return std::unexpected(CryptoError::unsupportedKey);
  return P256PrivateKey(std::make_shared<const Impl>(key.release()));
}

P256PrivateKey::P256PrivateKey(const P256PrivateKey&) = default;
P256PrivateKey& P256PrivateKey::operator=(const P256PrivateKey&) = default;
P256PrivateKey::P256PrivateKey(P256PrivateKey&&) noexcept = default;
P256PrivateKey& P256PrivateKey::operator=(P256PrivateKey&&) noexcept = default;
P256PrivateKey::~P256PrivateKey() = default;

std::vector<std::uint8_t> P256PrivateKey::pkcs8Der() const {
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(impl_->key);
  if (info == nullptr) return {};
  unsigned char* buffer = nullptr;
  const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &buffer);
  PKCS8_PRIV_KEY_INFO_free(info);
  if (length <= 0) return {};
  std::vector<std::uint8_t> out(buffer, buffer + length);
  OPENSSL_clear_free(buffer, static_cast<std::size_t>(length));
  return out;
}

std::string P256PrivateKey::pkcs8Pem() const {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      PEM_write_bio_PKCS8PrivateKey(bio.get(), impl_->key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return {};
  }
  const auto bytes = bioBytes(bio.get());
  return {bytes.begin(), bytes.end()};
}

P256PublicPoint P256PrivateKey::publicPoint() const {
  P256PublicPoint point{};
  std::size_t length = 0;
  // A P-256 key always has an uncompressed public point of 65 bytes; OpenSSL writes that form by default.
  EVP_PKEY_get_octet_string_param(impl_->key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length);
  return point;
}

std::expected<std::vector<std::uint8_t>, CryptoError> P256PrivateKey::signSha256(
    std::span<const std::uint8_t> message) const {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, impl_->key) != 1) {
    return std::unexpected(CryptoError::operationFailed);
  }
  std::size_t length = 0;
  if (EVP_DigestSign(context.get(), nullptr, &length, message.data(), message.size()) != 1) {
    return std::unexpected(CryptoError::operationFailed);
  }
  std::vector<std::uint8_t> signature(length);
  if (EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1) {
    return std::unexpected(CryptoError::operationFailed);
  }
  signature.resize(length);
  return signature;
}

bool verifyP256Sha256(const P256PublicPoint& publicPoint, std::span<const std::uint8_t> message,
                      std::span<const std::uint8_t> signatureDer) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> fromData(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!fromData || EVP_PKEY_fromdata_init(fromData.get()) != 1) return false;
  char curve[] = SN_X9_62_prime256v1;
  std::array<std::uint8_t, 65> point = publicPoint;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, curve, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
      OSSL_PARAM_construct_end(),
  };
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_fromdata(fromData.get(), &raw, EVP_PKEY_PUBLIC_KEY, params) != 1) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(raw);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(context.get(), signatureDer.data(), signatureDer.size(), message.data(),
                          message.size()) == 1;
}

}  // namespace kelmora
