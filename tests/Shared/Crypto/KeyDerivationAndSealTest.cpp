// Guards the primitives under the setup envelope: a key derivation or seal that differs from the published
// vectors would make every envelope unreadable by the other side, and an open that hands out plaintext
// before its tag verifies would accept tampered credentials. Also pins the URL-safe Base64 rules.
#include "Shared/Crypto/AesGcm.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Crypto/Pbkdf2.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace kelmora::key_derivation_and_seal_test {
namespace {

std::vector<std::uint8_t> hex(std::string_view text) {
  return hexDecode(text).value();
}
std::vector<std::uint8_t> asBytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Pbkdf2Test, MatchesThePublishedHmacSha256Vectors) {
  struct Case {
    const char* password;
    const char* salt;
    std::uint64_t iterations;
    const char* key;
  };
  const Case cases[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b"
       "845b1"
       "e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272"
       "bdeb"
       "ba1d078478f62b397f33c8d"},
  };
  for (const Case& c : cases) {
    auto key = pbkdf2HmacSha256(c.password, asBytes(c.salt), c.iterations, 64);
    ASSERT_TRUE(key) << c.password;
    EXPECT_EQ(hexEncode(key->span()), c.key) << c.password;
  }
}

TEST(Pbkdf2Test, RefusesCountsOpenSslCannotTake) {
  const auto salt = asBytes("salt");
  EXPECT_EQ(pbkdf2HmacSha256("pw", salt, 0, 32).error(), CryptoError::operationFailed);
  EXPECT_EQ(pbkdf2HmacSha256("pw", salt, std::uint64_t{INT_MAX} + 1, 32).error(),
            CryptoError::operationFailed);
  EXPECT_EQ(pbkdf2HmacSha256("pw", salt, 1, 0).error(), CryptoError::operationFailed);
}

struct GcmVector {
  const char* name;
  const char* key;
  const char* nonce;
  const char* plaintext;
  const char* aad;
  const char* ciphertext;
  const char* tag;
};

// Test cases 13, 14 and 16 of the GCM specification (McGrew and Viega), the 256-bit ones with 96-bit nonces.
const GcmVector kGcmVectors[] = {
    {"case13", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18",
     "d0d1c8a799996bf0265b98b5d48ab919"},
    {"case16", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf"
     "5a"
     "a0de657ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6"
     "39"
     "3ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(AesGcmTest, SealsAndOpensThePublishedVectors) {
  for (const GcmVector& v : kGcmVectors) {
    auto sealed = aes256GcmSeal(hex(v.key), hex(v.nonce), hex(v.aad), hex(v.plaintext));
    ASSERT_TRUE(sealed) << v.name;
    EXPECT_EQ(hexEncode(sealed->ciphertext), v.ciphertext) << v.name;
    EXPECT_EQ(hexEncode(sealed->tag), v.tag) << v.name;
    auto opened = aes256GcmOpen(hex(v.key), hex(v.nonce), hex(v.aad), hex(v.ciphertext), hex(v.tag));
    ASSERT_TRUE(opened) << v.name;
    EXPECT_EQ(hexEncode(opened->span()), v.plaintext) << v.name;
  }
}

TEST(AesGcmTest, AChangedTagCiphertextOrAadByteOpensNothing) {
  const GcmVector& v = kGcmVectors[2];
  enum class Flip { tag, ciphertext, aad, nonce };
  for (Flip flip : {Flip::tag, Flip::ciphertext, Flip::aad, Flip::nonce}) {
    auto tag = hex(v.tag), ciphertext = hex(v.ciphertext), aad = hex(v.aad), nonce = hex(v.nonce);
    std::vector<std::uint8_t>& target = flip == Flip::tag          ? tag
                                        : flip == Flip::ciphertext ? ciphertext
                                        : flip == Flip::aad        ? aad
                                                                   : nonce;
    target[target.size() / 2] ^= 0x01;
    auto opened = aes256GcmOpen(hex(v.key), nonce, aad, ciphertext, tag);
    ASSERT_FALSE(opened) << static_cast<int>(flip);
    EXPECT_EQ(opened.error(), CryptoError::operationFailed);
  }
  const auto key = hex(v.key);
  EXPECT_EQ(aes256GcmSeal(std::span(key).first(16), hex(v.nonce), {}, {}).error(), CryptoError::invalidKey);
  const auto shortTag = hex("00112233445566778899aabb");
  EXPECT_EQ(aes256GcmOpen(key, hex(v.nonce), {}, {}, shortTag).error(), CryptoError::invalidKey);
}

TEST(ByteEncodingTest, Base64UrlWritesWithoutPaddingAndReadsEitherAlphabet) {
  const std::vector<std::uint8_t> bytes = {0xfb, 0xff, 0xbf, 0x01};
  EXPECT_EQ(base64UrlEncode(bytes), "-_-_AQ");
  struct Case {
    const char* text;
    std::optional<std::vector<std::uint8_t>> bytes;
  };
  const Case cases[] = {
      {"-_-_AQ", bytes},
      {"+/+/AQ", bytes},    // the standard alphabet
      {"-_-_AQ==", bytes},  // padded
      {"", std::vector<std::uint8_t>{}},
      {"-_-_A", std::nullopt},  // a remainder of one is no byte
      {"-_-_AQ=", bytes},       // short padding is completed like none
      {"-_-_ AQ", std::nullopt},
      {"-_-_AR", std::nullopt},  // unused bits set: not the one encoding of these bytes
      {"-_-_AQ\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(base64UrlDecode(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace kelmora::key_derivation_and_seal_test
