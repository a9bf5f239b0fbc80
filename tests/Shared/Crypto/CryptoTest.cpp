// Guards against wrong digests (pairing codes and fingerprints would not match the phone's), lenient
// decoders that accept several spellings of one byte string, and secret comparisons that short-circuit.
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Crypto/ConstantTime.hpp"
#include "Shared/Crypto/SecureRandom.hpp"
#include "Shared/Crypto/Sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Support/Crypto/ScopedFailingRandom.hpp"

namespace kelmora {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Sha256Test, MatchesKnownVectorsOneShotAndInPieces) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexEncode(Sha256::digest(c.input)), c.digest);
    EXPECT_EQ(hexEncode(Sha256::digest(bytesOf(c.input))), c.digest);
    Sha256 hasher;
    for (std::size_t i = 0; i < c.input.size(); i += 7) hasher.update(std::string_view(c.input).substr(i, 7));
    EXPECT_EQ(hexEncode(hasher.finish()), c.digest);
    // finish() starts over.
    hasher.update(bytesOf(c.input));
    EXPECT_EQ(hexEncode(hasher.finish()), c.digest);
  }
}

TEST(ByteEncodingTest, HexRoundTripsAndRefusesMalformedText) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(hexEncode(bytes), "000fa5ff");
  EXPECT_EQ(hexEncode(bytes, HexCase::upper), "000FA5FF");
  EXPECT_EQ(*hexDecode("000fA5Ff"), bytes);
  EXPECT_EQ(*hexDecode(""), std::vector<std::uint8_t>{});
  for (const char* bad : {"0", "0g", " 00", "00 ", "0x00"}) EXPECT_FALSE(hexDecode(bad).has_value()) << bad;
}

TEST(ByteEncodingTest, Base64FollowsTheStandardAlphabetStrictly) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
    EXPECT_EQ(*base64Decode(encoded), bytesOf(plain)) << encoded;
  }
  // Every letter in every position of a group, forwards and backwards.
  using namespace std::string_view_literals;
  const std::pair<std::string_view, std::string_view> alphabets[] = {
      {"\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96\x9b\x71\xd7\x9f"
       "\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf"sv,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
      {"\xff\xef\x7c\xef\xae\x78\xdf\x6d\x74\xcf\x2c\x70\xbe\xeb\x6c\xae\xaa\x68\x9e\x69\x64\x8e\x28\x60"
       "\x7d\xe7\x5c\x6d\xa6\x58\x5d\x65\x54\x4d\x24\x50\x3c\xe3\x4c\x2c\xa2\x48\x1c\x61\x44\x0c\x20\x40"sv,
       "/+9876543210zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA"}};
  for (const auto& [plain, encoded] : alphabets) {
    EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
    EXPECT_EQ(*base64Decode(encoded), bytesOf(plain)) << encoded;
  }
  // Missing padding, URL alphabet, white space, padding in the middle, non-zero unused bits.
  for (const char* bad : {"Zg", "Zm8", "-_8=", "Zm9v\n", "Zg==Zm9v", "Zm=v", "Zh==", "Zm9=", "===="}) {
    EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
  }
}

// The check and the text decode that access.json's snapshots use must take exactly what base64Decode
// takes and give the same bytes: a snapshot is only checked when read and decoded much later.
TEST(ByteEncodingTest, TheBase64CheckAndTextDecodeAgreeWithTheByteDecode) {
  for (const char* text : {"", "Zg==", "Zm8=", "Zm9vYmFy", "+/8=", "AAAA", "Zg", "Zm8", "-_8=", "Zm9v\n",
                           "Zg==Zm9v", "Zm=v", "Zh==", "Zm9=", "====", "Zm9v===="}) {
    const auto bytes = base64Decode(text);
    EXPECT_EQ(isBase64(text), bytes.has_value()) << text;
    const auto asText = base64DecodeText(text);
    ASSERT_EQ(asText.has_value(), bytes.has_value()) << text;
    if (bytes) {
      EXPECT_EQ(std::vector<std::uint8_t>(asText->begin(), asText->end()), *bytes) << text;
    }
  }
}

TEST(ConstantTimeTest, ComparesContentAndLength) {
  EXPECT_TRUE(constantTimeEquals("token-123", "token-123"));
  EXPECT_FALSE(constantTimeEquals("token-123", "token-124"));
  EXPECT_FALSE(constantTimeEquals("token-123", "token-12"));
  EXPECT_TRUE(constantTimeEquals(std::string_view(), std::string_view()));
  EXPECT_FALSE(
      constantTimeEquals(bytesOf(std::string_view("a\0b", 3)), bytesOf(std::string_view("a\0c", 3))));
}

TEST(SecureRandomTest, FillsTheWholeBufferWithFreshBytes) {
  const auto a = secureRandomBytes(64).value();
  const auto b = secureRandomBytes(64).value();
  ASSERT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_NE(a, std::vector<std::uint8_t>(64, 0));
  EXPECT_TRUE(secureRandomBytes(0).value().empty());
}

// A generator that cannot produce bytes is a result for the caller, not the end of the program, and
// leaves nothing in the buffer that could pass for random.
TEST(SecureRandomTest, AFailingGeneratorIsReportedAndLeavesNothingBehind) {
  test::ScopedFailingRandom broken;
  std::vector<std::uint8_t> buffer(32, 0xAB);
  EXPECT_FALSE(fillSecureRandom(buffer));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(32, 0));
  EXPECT_EQ(secureRandomBytes(16), std::nullopt);
}

}  // namespace
}  // namespace kelmora
