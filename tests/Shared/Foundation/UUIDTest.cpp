// Guards against identifiers that parse loosely, print in the wrong case or are not random version 4.
#include "Shared/Foundation/UUID.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>

#include "tests/Support/Crypto/ScopedFailingRandom.hpp"

namespace kelmora {
namespace {

// The refused rows include common other spellings of the same value: without dashes, in braces, as
// a URN and with a leading blank. One has the right length but a dash one place too late, so
// checking the length alone would let it pass.
TEST(UUIDTest, ParsesOnlyTheCanonicalFormInEitherCase) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
      {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
      {"e621E1F8-c36C-495a-93FC-0c247a3e6E5f", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"E621E1F8C36C495A93FC0C247A3E6E5F", false},
      {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", false},
      {"urn:uuid:E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
      {" E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", false},
      {"E621E1F8-C36C4-95A-93FC-0C247A3E6E5F", false},
      {"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
      {"E621E1F8+C36C-495A-93FC-0C247A3E6E5F", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UUID::parse(c.text).has_value(), c.valid) << c.text;
  }
  // Only the value is kept, not the spelling: mixed case prints as all upper or all lower and
  // equals the same identifier read from upper case.
  const auto mixed = UUID::parse("e621E1F8-c36C-495a-93FC-0c247a3e6E5f");
  EXPECT_EQ(mixed->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(mixed->lowercaseString(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  EXPECT_EQ(*mixed, *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

// Also while the random source fails: an identifier then stays a distinct version 4 one instead of
// ending the program, but a draw for a secret gives none.
TEST(UUIDTest, RandomIdentifiersAreVersionFourAndDistinct) {
  for (const bool sourceFails : {false, true}) {
    SCOPED_TRACE(sourceFails ? "random source failing" : "random source working");
    // Lets the failing source exist in the second pass only. It is declared inside the loop body,
    // so it is destroyed when the pass ends and does not reach past it.
    std::optional<test::ScopedFailingRandom> broken;
    if (sourceFails) broken.emplace();
    std::unordered_set<UUID> seen;
    for (int i = 0; i < 1000; ++i) {
      const UUID id = UUID::random();
      // The version sits in the upper four bits of byte 6 and the variant, binary 10, in the top
      // two bits of byte 8.
      EXPECT_EQ(id.bytes()[6] >> 4, 4);
      EXPECT_EQ(id.bytes()[8] >> 6, 2);
      // The same version digit in the text: 8 digits, a dash, 4 digits and a dash come before it,
      // which makes its index 14.
      EXPECT_EQ(id.string()[14], '4');
      EXPECT_FALSE(id.isNil());
      seen.insert(id);
    }
    // A set drops repeats, so a single collision would leave fewer than 1000.
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(UUID::drawRandom().has_value(), !sourceFails);
  }
  EXPECT_TRUE(UUID().isNil());
}

// Comparing values must agree with comparing their texts. It does because in ASCII the digits come
// before the capital letters: 0A sorts before A0 either way. b and c differ only in the last byte,
// so the comparison has to reach the end.
TEST(UUIDTest, OrderFollowsTheUpperCaseText) {
  const auto a = *UUID::parse("0A000000-0000-4000-8000-000000000000");
  const auto b = *UUID::parse("A0000000-0000-4000-8000-000000000000");
  const auto c = *UUID::parse("A0000000-0000-4000-8000-00000000000F");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(a.string(), b.string());
  EXPECT_LT(b.string(), c.string());
}

TEST(UUIDTest, JsonIsTheUpperCaseTextAndLowerCaseIsAccepted) {
  const auto id = *UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  EXPECT_EQ(*encodeJson(id), R"("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")");
  EXPECT_EQ(*decodeJson<UUID>(R"("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")"), id);
  // The two failures stay apart: a string that is no identifier has an invalid value, while a
  // number is the wrong kind of JSON altogether.
  EXPECT_EQ(decodeJson<UUID>(R"("not-a-uuid")").error().kind, JsonErrorKind::invalidValue);
  EXPECT_EQ(decodeJson<UUID>("42").error().kind, JsonErrorKind::wrongKind);
}

}  // namespace
}  // namespace kelmora
