// Guards the hand-written certificate against DER that OpenSSL cannot read or whose signature does not
// verify, wrong fields (name, dates, serial, extensions), and keys other than P-256 slipping through.

#include "Mac/Security/SelfSignedCertificate.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Crypto/CertificatePublicKey.hpp"
#include "tests/Support/Crypto/ScopedFailingRandom.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Network/ChildProcess.hpp"

namespace kelmora {
namespace {

using namespace std::chrono;
namespace Certificate = SelfSignedCertificate;

// The stream is flushed and closed when it goes out of scope, so the file is complete before
// openssl is started on it.
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An empty needle would be found in any non-empty haystack, so this proves something only for a
// block that has bytes.
bool contains(const std::vector<std::uint8_t>& haystack, std::span<const std::uint8_t> needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// A fixed moment in UTC, noon on 1 March 2026, so the printed dates can be compared as exact text.
sys_seconds march2026() {
  return sys_days(2026y / March / 1) + hours(12);
}

TEST(SelfSignedCertificate, OpenSSLReadsAndVerifiesItWithTheFieldsWeWrote) {
  test::TempDir dir;
  const auto key = P256PrivateKey::generate().value();
  const auto point = key.publicPoint();
  // The first byte has its top bit set on purpose. The bit is cleared for the certificate, 0xC5
  // becoming 0x45, which is why the expected serial text below starts with 45.
  const std::array<std::uint8_t, 8> serial{0xC5, 1, 2, 3, 4, 5, 6, 7};
  const auto der = Certificate::make(key, point, "Kelmora Mac", 10, march2026(), serial).value();
  writeFile(dir / "mac.der", der);
  writeFile(dir / "mac.pem", certificatePem(der));

  const auto text = testing::runProcess(
      {"openssl", "x509", "-inform", "DER", "-in", (dir / "mac.der").string(), "-noout", "-text"},
      seconds(20));
  ASSERT_EQ(text.exitCode, 0) << text.output;
  // Issuer and subject must be the same name, as the certificate signs itself, and the end date is
  // the start plus the ten years passed to make().
  for (const char* field :
       {"Version: 3 (0x2)", "Serial Number:", "(0x4501020304050607)",
        "Signature Algorithm: ecdsa-with-SHA256", "Issuer: CN = Kelmora Mac", "Subject: CN = Kelmora Mac",
        "Not Before: Mar  1 12:00:00 2026 GMT", "Not After : Mar  1 12:00:00 2036 GMT",
        "ASN1 OID: prime256v1", "X509v3 Basic Constraints: \n                CA:FALSE",
        "X509v3 Key Usage: critical\n                Digital Signature, Key Encipherment",
        "X509v3 Extended Key Usage: \n                TLS Web Server Authentication"}) {
    EXPECT_NE(text.output.find(field), std::string::npos) << field << "\n" << text.output;
  }

  const auto pem = (dir / "mac.pem").string();
  // OpenSSL normally skips the signature of a self-signed certificate it trusts; -check_ss_sig
  // makes it check. -partial_chain lets a certificate that is not a CA serve as the trust anchor,
  // and -purpose tests the key usages for a TLS server.
  const auto verified = testing::runProcess(
      {"openssl", "verify", "-check_ss_sig", "-partial_chain", "-trusted", pem, "-purpose", "sslserver", pem},
      seconds(20));
  EXPECT_EQ(verified.exitCode, 0) << verified.output;

  // The key in the certificate is the signing key's point, and the fixed extension block is in place.
  EXPECT_EQ(certificatePublicKeyRepresentation(der).value(),
            std::vector<std::uint8_t>(point.begin(), point.end()));
  EXPECT_TRUE(contains(der, Certificate::extensionsDER()));
}

// Cuts the signed part and the signature out of the DER by hand and checks them with the project's
// own verifier, without the openssl tool. No start time or serial is passed, so make() supplies
// both.
TEST(SelfSignedCertificate, SignatureVerifiesWithTheCertificatesOwnKey) {
  const auto key = P256PrivateKey::generate().value();
  const auto der = Certificate::make(key, key.publicPoint(), "Kelmora ACL Probe", 1).value();
  // Certificate ::= SEQUENCE { tbs, algorithm, BIT STRING signature }: split it by its lengths.
  auto lengthAt = [&](std::size_t at, std::size_t& header) -> std::size_t {
    // Short form: a byte below 0x80 is the length itself, and tag plus length take two bytes.
    if (der[at + 1] < 0x80) {
      header = 2;
      return der[at + 1];
    }
    // Long form: the low seven bits say how many big-endian length bytes follow. For 30 82 01 2C
    // the count is 2, the length 0x012C, or 300, and the header 4 bytes.
    const std::size_t count = der[at + 1] & 0x7F;
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | der[at + 2 + i];
    header = 2 + count;
    return length;
  };
  std::size_t outerHeader = 0;
  lengthAt(0, outerHeader);
  std::size_t tbsHeader = 0;
  const std::size_t tbsLength = lengthAt(outerHeader, tbsHeader);
  // The span keeps the element's own tag and length, because the signature covers the whole
  // encoded element and not just its contents.
  const std::span<const std::uint8_t> tbs(der.data() + outerHeader, tbsHeader + tbsLength);
  std::size_t at = outerHeader + tbs.size();
  std::size_t header = 0;
  at += header + lengthAt(at, header);  // algorithm
  ASSERT_EQ(der[at], 0x03);
  const std::size_t bitsLength = lengthAt(at, header);
  // The first content byte of a BIT STRING counts its unused bits and is not part of the
  // signature, hence one byte further and one byte less.
  const std::span<const std::uint8_t> signature(der.data() + at + header + 1, bitsLength - 1);
  EXPECT_TRUE(verifyP256Sha256(key.publicPoint(), tbs, signature));
}

TEST(SelfSignedCertificate, RefusesPointsThatAreNoUncompressedP256KeyOfTheSigner) {
  const auto key = P256PrivateKey::generate().value();
  const auto point = key.publicPoint();
  // An uncompressed P-384 point is 1 + 48 + 48 = 97 bytes, against 65 for P-256. Its prefix is the
  // valid 0x04, so the prefix alone must not let it in.
  std::vector<std::uint8_t> p384Point(97, 0x11);
  p384Point[0] = 0x04;
  std::vector<std::uint8_t> compressed(point.begin(), point.begin() + 33);
  compressed[0] = 0x02;
  // Right length and right coordinates: only the prefix byte is wrong.
  std::vector<std::uint8_t> wrongPrefix(point.begin(), point.end());
  wrongPrefix[0] = 0x06;
  // A well-formed P-256 point that belongs to another key. A certificate carrying it could not be
  // verified with the key it names, so it must be refused too.
  const auto other = P256PrivateKey::generate().value().publicPoint();
  const std::vector<std::uint8_t> rsaLike(270, 0x30);
  for (const auto& candidate :
       {p384Point, compressed, wrongPrefix, rsaLike, std::vector<std::uint8_t>(other.begin(), other.end())}) {
    const auto made = Certificate::make(key, candidate, "Kelmora Mac", 10);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().kind, IdentityError::Kind::certificateCreation);
  }
}

// Two certificates must not share a serial that was never drawn.
TEST(SelfSignedCertificate, AFailingRandomSourceMakesNoCertificate) {
  // The key is made before the random source is broken, since generating it needs random bytes as
  // well. With no serial passed, make() has to draw one and must fail.
  const auto key = P256PrivateKey::generate().value();
  test::ScopedFailingRandom broken;
  const auto made = Certificate::make(key, key.publicPoint(), "Kelmora Mac", 10);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().kind, IdentityError::Kind::certificateCreation);
}

struct SerialCase {
  std::uint8_t first;
  std::uint8_t expected;
};

// The top bit is cleared, and a first byte that is then zero becomes 1: 0x80 gives 0x00 and so
// 0x01, while 0xC5 gives 0x45. DER reads a set top bit as negative and allows no needless leading
// zero.
TEST(SelfSignedCertificate, SerialIsPositiveAndNeverStartsWithZero) {
  for (const auto& row :
       {SerialCase{0x80, 0x01}, SerialCase{0x00, 0x01}, SerialCase{0x81, 0x01}, SerialCase{0x01, 0x01},
        SerialCase{0xC5, 0x45}, SerialCase{0x7F, 0x7F}, SerialCase{0x02, 0x02}}) {
    const std::array<std::uint8_t, 8> random{row.first, 9, 9, 9, 9, 9, 9, 9};
    // The cast prints the failing byte as a number; streamed as it is, it would appear as a
    // character.
    EXPECT_EQ(Certificate::serialFromRandom(random)[0], row.expected) << int(row.first);
  }
}

TEST(SelfSignedCertificate, EncoderPiecesAreByteExact) {
  // Both sides of each change of form: up to 127 the length is one byte, from 128 a prefix byte 81
  // comes first, and from 256 the prefix is 82 with two length bytes.
  EXPECT_EQ(hexEncode(Certificate::asn1Length(127)), "7f");
  EXPECT_EQ(hexEncode(Certificate::asn1Length(128)), "8180");
  EXPECT_EQ(hexEncode(Certificate::asn1Length(255)), "81ff");
  EXPECT_EQ(hexEncode(Certificate::asn1Length(256)), "820100");
  EXPECT_EQ(hexEncode(Certificate::asn1Length(65535)), "82ffff");
  EXPECT_EQ(hexEncode(Certificate::nameDER("Kelmora Mac")),
            "3016311430120603550403"
            "0c0b" +
                hexEncode(std::vector<std::uint8_t>{'K', 'e', 'l', 'm', 'o', 'r', 'a', ' ', 'M', 'a', 'c'}));
  EXPECT_EQ(Certificate::extensionsDER().size(), 52u);
  EXPECT_EQ(hexEncode(Certificate::extensionsDER()),
            "a332303030090603551d1304023000300e0603551d0f0101ff0404030205a030130603551d25040c300a06082b060105"
            "05070301");
}

TEST(SelfSignedCertificate, ValidityEndsTheSameMomentYearsLater) {
  // UTCTime keeps only two digits of the year, so 2036 is written as 36, followed by month, day,
  // hour, minute, second and Z: 13 characters, the 0d in the header.
  EXPECT_EQ(hexEncode(Certificate::asn1UTCTime(Certificate::addingYears(march2026(), 10))),
            "170d" + hexEncode(std::vector<std::uint8_t>{'3', '6', '0', '3', '0', '1', '1', '2', '0', '0',
                                                         '0', '0', 'Z'}));
  // 2029 has no 29 February, so one year later falls back to the 28th with the time of day
  // unchanged.
  const sys_seconds leapDay = sys_days(2028y / February / 29) + hours(23) + minutes(59) + seconds(58);
  EXPECT_EQ(Certificate::addingYears(leapDay, 1),
            sys_days(2029y / February / 28) + hours(23) + minutes(59) + seconds(58));
  // 2032 is a leap year again, so the day stays the 29th: 366 + 3 × 365 = 1461 days later.
  EXPECT_EQ(Certificate::addingYears(leapDay, 4), leapDay + days(366 + 365 + 365 + 365));
}

}  // namespace
}  // namespace kelmora
