// Guards the Bonjour instance-name rules both ends of the link rely on: names built with a clean
// suffix, computer names read back from current and older names, and the legacy Pictures rewrite
// touching only the old folder itself.
#include "Shared/Identity/AppBrand.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelmora {
namespace {

// The suffix keeps only hexadecimal digits, in upper case, and at most four: " 1a2b-ffff " becomes
// 1A2B, and "g-0-h-a" becomes 0A. If none are left, as with "xyz", the dash goes too, so the name
// equals the one built without a suffix.
TEST(AppBrandTest, BuildsInstanceNamesWithASanitisedSuffix) {
  struct Case {
    std::optional<std::string_view> suffix;
    const char* expected;
  };
  const std::vector<Case> cases{
      {std::nullopt, "Kelmora (Studio)"},
      {" 1a2b-ffff ", "Kelmora (Studio)-1A2B"},
      {"xyz", "Kelmora (Studio)"},
      {"", "Kelmora (Studio)"},
      {"\n9\n", "Kelmora (Studio)-9"},
      {"g-0-h-a", "Kelmora (Studio)-0A"},
      {"\uFF41\uFF11bc", "Kelmora (Studio)-\uFF21\uFF11BC"},  // full-width digits stay full-width
  };
  for (const auto& c : cases) EXPECT_EQ(AppBrand::advertisedServiceName("Studio", c.suffix), c.expected);
  // Unlike the suffix, the computer name is used as given, with its blanks.
  EXPECT_EQ(AppBrand::advertisedServiceName(" Mac  "), "Kelmora ( Mac  )");
  EXPECT_EQ(AppBrand::sanitizedBonjourInstanceSuffix(std::nullopt), std::nullopt);
}

TEST(AppBrandTest, SuffixesComeFromTheInstallationIdentifier) {
  // The first four hexadecimal digits are taken and dashes are skipped, so "-e-3-b-0c" also gives
  // E3B0.
  EXPECT_EQ(AppBrand::bonjourInstanceSuffix("e3b0c442-98fc-1c14"), "E3B0");
  EXPECT_EQ(AppBrand::bonjourInstanceSuffix("-e-3-b-0c"), "E3B0");
  // Without such digits the suffix is empty text, and the service name built from it below ends at
  // the parenthesis.
  EXPECT_EQ(AppBrand::bonjourInstanceSuffix("zz-zz"), "");
  EXPECT_EQ(AppBrand::iPhoneAdvertisedServiceName("Anna", "zz-zz"), "Kelmora (Anna)");
  EXPECT_EQ(AppBrand::iPhoneAdvertisedServiceName("Anna", "ab12cd"), "Kelmora (Anna)-AB12");
}

// The suffix goes only when exactly four hexadecimal digits follow ")-". Three or five digits, a G
// or a missing dash leave the name whole, and so does "Studio-1A2B", which has no parenthesis.
// Full-width digits count by character, although each takes three bytes in UTF-8.
TEST(AppBrandTest, StripsOnlyAFourDigitSuffixAfterTheLastParenthesis) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"Kelmora (Mac)-1A2B", "Kelmora (Mac)"},
      {"Kelmora (Mac)-1a2b", "Kelmora (Mac)"},
      {"Kelmora (Mac)-1A2", "Kelmora (Mac)-1A2"},
      {"Kelmora (Mac)-1A2G", "Kelmora (Mac)-1A2G"},
      {"Kelmora (Mac)-1A2BC", "Kelmora (Mac)-1A2BC"},
      {"Kelmora (Mac)1A2B", "Kelmora (Mac)1A2B"},
      {"Kelmora (Mac)", "Kelmora (Mac)"},
      {"Studio-1A2B", "Studio-1A2B"},
      {"Kelmora (Mac)-\uFF11\uFF12\uFF41\uFF42", "Kelmora (Mac)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AppBrand::strippingBonjourInstanceSuffix(c.name), c.expected) << c.name;
}

// The computer name runs from the first parenthesis to the last, so "Mac (2)" keeps its own pair.
// A name that does not fit the pattern is returned unchanged, not emptied.
TEST(AppBrandTest, ReadsComputerNamesOfBothProducts) {
  struct Case {
    const char* name;
    const char* computer;
    bool companion;
  };
  const std::vector<Case> cases{
      {"Ambervane (Old Mac)-ABCD", "Old Mac", true},
      {"Kelmora (Mac (2))", "Mac (2)", true},
      {"Kelmora (Studio)-3F2A", "Studio", true},
      {"Kelmora ()", "Kelmora ()", true},
      {"Other (X)-ABCD", "Other (X)-ABCD", false},
      {"Kelmora Mac", "Kelmora Mac", false},
      {"Kelmora(Studio)", "Kelmora(Studio)", false},
      {"Kelmora (Mac)-XYZW", "Kelmora (Mac)-XYZW", false},
      {"Ambervane (Mac)", "Mac", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppBrand::computerName(c.name), c.computer) << c.name;
    // Asked separately because the two answers can differ: "Kelmora ()" belongs to the app but
    // holds no computer name, so the full text comes back.
    EXPECT_EQ(AppBrand::isNamedCompanionService(c.name), c.companion) << c.name;
  }
}

// The match is on text, not on whole folder names: AmbervaneOld below Pictures becomes KelmoraOld,
// and a path with two matches has both rewritten. An Ambervane folder that is not directly below
// Pictures is left alone.
TEST(AppBrandTest, RewritesEveryLegacyPicturesFolderInAPath) {
  struct Case {
    const char* path;
    // nullopt means that nothing was replaced, so a caller can tell an untouched path from a
    // rewritten one.
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"/home/anna/Pictures/Ambervane", "/home/anna/Pictures/Kelmora"},
      {"/home/anna/Pictures/Ambervane/2024/Shoot", "/home/anna/Pictures/Kelmora/2024/Shoot"},
      {"/home/anna/Pictures/Ambervane/", "/home/anna/Pictures/Kelmora/"},
      {"/home/anna/Pictures/AmbervaneOld", "/home/anna/Pictures/KelmoraOld"},
      {"/home/anna/Pictures/AmbervaneOld/Pictures/Ambervane",
       "/home/anna/Pictures/KelmoraOld/Pictures/Kelmora"},
      {"/home/anna/Pictures/Kelmora", std::nullopt},
      {"/home/anna/Ambervane", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AppBrand::rewrittenLegacyPicturesPath(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace kelmora
