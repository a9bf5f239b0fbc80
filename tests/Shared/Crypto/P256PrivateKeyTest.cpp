// Guards the P-256 wrapper against keys that do not survive their own export, signatures that verify
// for the wrong message or key, and keys of another curve or type read as if they were P-256.

#include "Shared/Crypto/P256PrivateKey.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Shared/Crypto/CertificatePublicKey.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/ChildProcess.hpp"

namespace kelmora {
namespace {

std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> opensslKey(const test::TempDir& dir, const std::string& name,
                                     const std::vector<std::string>& options) {
  std::vector<std::string> argv{"openssl", "genpkey", "-outform", "DER", "-out", (dir / name).string()};
  argv.insert(argv.end(), options.begin(), options.end());
  const auto result = testing::runProcess(argv, std::chrono::seconds(20));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return readAll(dir / name);
}

TEST(P256PrivateKey, SurvivesDerAndPemExportWithTheSamePublicPoint) {
  const auto key = P256PrivateKey::generate().value();
  const auto point = key.publicPoint();
  EXPECT_EQ(point[0], 0x04);
  const auto fromDer = P256PrivateKey::fromEncoded(key.pkcs8Der()).value();
  const auto pem = key.pkcs8Pem();
  ASSERT_TRUE(pem.starts_with("-----BEGIN PRIVATE KEY-----"));
  const auto fromPem = P256PrivateKey::fromEncoded(std::vector<std::uint8_t>(pem.begin(), pem.end())).value();
  EXPECT_EQ(fromDer.publicPoint(), point);
  EXPECT_EQ(fromPem.publicPoint(), point);
  EXPECT_NE(P256PrivateKey::generate().value().publicPoint(), point);
}

TEST(P256PrivateKey, SignaturesVerifyOnlyForTheirMessageAndKey) {
  const auto key = P256PrivateKey::generate().value();
  const std::vector<std::uint8_t> message{'t', 'b', 's'};
  const auto signature = key.signSha256(message).value();
  EXPECT_TRUE(verifyP256Sha256(key.publicPoint(), message, signature));
  EXPECT_FALSE(verifyP256Sha256(key.publicPoint(), std::vector<std::uint8_t>{'t', 'b', 'x'}, signature));
  EXPECT_FALSE(verifyP256Sha256(P256PrivateKey::generate().value().publicPoint(), message, signature));
  auto broken = signature;
  broken.back() ^= 0x01;
  EXPECT_FALSE(verifyP256Sha256(key.publicPoint(), message, broken));
  P256PublicPoint notOnCurve{};
  notOnCurve[0] = 0x04;
  EXPECT_FALSE(verifyP256Sha256(notOnCurve, message, signature));
}

TEST(P256PrivateKey, RefusesOtherCurvesTypesAndGarbage) {
  test::TempDir dir;
  const auto p384 = opensslKey(dir, "p384.der", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"});
  const auto rsa = opensslKey(dir, "rsa.der", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
  const auto p256 = opensslKey(dir, "p256.der", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"});
  EXPECT_EQ(P256PrivateKey::fromEncoded(p384).error(), CryptoError::unsupportedKey);
  EXPECT_EQ(P256PrivateKey::fromEncoded(rsa).error(), CryptoError::unsupportedKey);
  EXPECT_TRUE(P256PrivateKey::fromEncoded(p256).has_value());
  EXPECT_EQ(P256PrivateKey::fromEncoded(std::vector<std::uint8_t>{1, 2, 3}).error(), CryptoError::invalidKey);
  EXPECT_EQ(P256PrivateKey::fromEncoded({}).error(), CryptoError::invalidKey);
  auto trailing = p256;
  trailing.push_back(0);
  EXPECT_EQ(P256PrivateKey::fromEncoded(trailing).error(), CryptoError::invalidKey);
}

TEST(CertificatePublicKey, UnreadableCertificatesHaveNoKey) {
  EXPECT_FALSE(certificatePublicKeyRepresentation(std::vector<std::uint8_t>{0x30, 0x03, 0x02, 0x01, 0x01}));
  EXPECT_FALSE(certificatePublicKeyRepresentation({}));
}

}  // namespace
}  // namespace kelmora
