// Guards the pairing code against drifting from the companion's: a wrong window rule, lost leading
// zeros, a wrong expansion, or a typed code that normalises to something it is not.

#include "Shared/Pairing/KelmoraTLS.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "Shared/Crypto/ByteEncoding.hpp"

namespace kelmora {
namespace {

std::vector<std::uint8_t> bytes(std::string_view hex) {
  return hexDecode(hex).value();
}

std::vector<std::uint8_t> windows(std::initializer_list<std::string_view> leading, std::uint8_t fill = 0x11) {
  std::vector<std::uint8_t> secret;
  for (auto window : leading) {
    auto b = bytes(window);
    secret.insert(secret.end(), b.begin(), b.end());
  }
  secret.resize(64, fill);
  return secret;
}

TEST(KelmoraTLS, ExporterConstantsAreNineteenAsciiBytes) {
  for (auto text : {KelmoraTLS::pairingCodeExporterLabel, KelmoraTLS::pairingCodeExporterContext}) {
    EXPECT_EQ(text.size(), 19u);
    for (char c : text) EXPECT_TRUE(c > 0x20 && c < 0x7F) << text;
  }
}

struct SasCase {
  const char* name;
  std::vector<std::uint8_t> secret;
  const char* code;
};

void PrintTo(const SasCase& row, std::ostream* out) {
  *out << row.name;
}

class SasDigits : public ::testing::TestWithParam<SasCase> {};

TEST_P(SasDigits, DerivesTheSharedCode) {
  EXPECT_EQ(KelmoraTLS::sasDigits(GetParam().secret), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, SasDigits,
    ::testing::Values(
        // 4,293,999,999 is the last value taken; 4,294,000,000 is skipped for the next window.
        SasCase{"largestTakenWindow", windows({"FFF13D7F", "0000002A"}), "999 999"},
        SasCase{"limitSkipped", windows({"FFF13D80", "0000002A"}), "000 042"},
        SasCase{"aboveLimitSkipped", windows({"FFFFFFFF", "FFF13D80", "000F4240"}), "000 000"},
        SasCase{"leadingZerosInBothGroups", windows({"00001E61"}), "007 777"},
        // No window qualifies: the first four bytes of SHA-256 over the 64 bytes decide.
        SasCase{"allWindowsTooLarge", std::vector<std::uint8_t>(64, 0xFF), "956 312"},
        // Longer secrets are read as they are: 17 whole windows, all too large, then the hash.
        SasCase{"seventyBytesNotExpanded", std::vector<std::uint8_t>(70, 0xFF), "456 904"},
        // A 32-byte exporter output is expanded by two hash blocks first.
        SasCase{"thirtyTwoBytesExpanded",
                bytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"), "025 994"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KelmoraTLS, ExpandsShortSecretsWithCountedHashBlocksOnly) {
  const auto secret = bytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const auto expanded = KelmoraTLS::expandIfNeeded(secret, 64);
  ASSERT_EQ(expanded.size(), 64u);
  EXPECT_EQ(hexEncode(std::span(expanded).subspan(0, 4)), "04a6950a");
  EXPECT_EQ(hexEncode(std::span(expanded).subspan(32, 4)), "0f8d842a");
  EXPECT_EQ(KelmoraTLS::expandIfNeeded(expanded, 64), expanded);
  EXPECT_EQ(KelmoraTLS::expandIfNeeded(secret, 65).size(), 96u);
}

struct NormalizeCase {
  const char* name;
  const char* typed;
  const char* normalized;
};

void PrintTo(const NormalizeCase& row, std::ostream* out) {
  *out << row.name;
}

class NormalizeSAS : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeSAS, KeepsOnlyNumericCharacters) {
  EXPECT_EQ(KelmoraTLS::normalizeSAS(GetParam().typed), GetParam().normalized);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, NormalizeSAS,
    ::testing::Values(NormalizeCase{"space", "123 456", "123456"},
                      NormalizeCase{"hyphen", "123-456", "123456"},
                      NormalizeCase{"separatorsAndLetters", " 12a3.4\u00A05 6\n", "123456"},
                      // Other scripts' digits stay as they are, so they never equal the code shown.
                      NormalizeCase{"fullWidth", "\uFF11\uFF12\uFF13 \uFF14\uFF15\uFF16",
                                    "\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16"},
                      NormalizeCase{"arabicIndic", "\u0661\u0662\u0663-\u0664\u0665\u0666",
                                    "\u0661\u0662\u0663\u0664\u0665\u0666"},
                      NormalizeCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KelmoraTLS, FingerprintsOfDifferentLengthsAreUnequal) {
  const auto a = KelmoraTLS::publicKeyFingerprint(bytes("04aabb"));
  EXPECT_TRUE(KelmoraTLS::fingerprintsEqual(a, KelmoraTLS::publicKeyFingerprint(bytes("04aabb"))));
  EXPECT_FALSE(KelmoraTLS::fingerprintsEqual(a, std::span(a).first(31)));
  EXPECT_FALSE(KelmoraTLS::fingerprintsEqual(a, KelmoraTLS::publicKeyFingerprint(bytes("04aabc"))));
}

}  // namespace
}  // namespace kelmora
