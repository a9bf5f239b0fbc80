// Guards the numbered-name rule: a misread number would make the receiver reuse or skip numbers.

#include "Mac/Receiver/PrefixSequence.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelmora {
namespace {

// Checks both directions of the naming rule. Formatting pads to three digits, raises numbers below
// one to 1 and keeps blanks in the prefix; reading back ignores case, a leading folder path and a
// trailing blank in the prefix, but wants nothing except digits between the underscore and the
// extension.
TEST(PrefixSequenceTest, FormatsAtLeastThreeDigitsFromOne) {
  EXPECT_EQ(PrefixSequence::formatted("Studio", 7, "HEIC"), "Studio_007.HEIC");
  EXPECT_EQ(PrefixSequence::formatted("Studio", 1234, "HEIC"), "Studio_1234.HEIC");
  EXPECT_EQ(PrefixSequence::formatted("Studio", 0, "HEIC"), "Studio_001.HEIC");
  EXPECT_EQ(PrefixSequence::formatted("Studio", -5, "HEIC"), "Studio_001.HEIC");
  EXPECT_EQ(PrefixSequence::formatted("Studio", 7, ""), "Studio_007");
  EXPECT_EQ(PrefixSequence::formatted(" Studio ", 7, "jpg"), " Studio _007.jpg");
}

TEST(PrefixSequenceTest, ReadsTheNumberBackOnlyFromExactlyPrefixedNames) {
  struct Case {
    std::string name;
    std::string prefix;
    std::optional<std::int64_t> expected;
  };
  // Only the last extension is taken off: Studio_012.tar.gz leaves "012.tar", which is no number.
  // The long run of nines does not fit into int64_t and gives nothing instead of a clipped value,
  // while the largest int64_t, 9223372036854775807, still reads.
  const std::vector<Case> cases = {
      {"Studio_012.HEIC", "Studio", 12},
      {"Studio_012.HEIC", "studio", 12},
      {"/Users/a/Pictures/Studio_012.HEIC", "Studio", 12},
      {"Studio_012", "Studio", 12},
      {"Studio_012.HEIC", "Studio ", 12},
      {"Stüdio_004.jpg", "STÜDIO", 4},
      {"Studio_.HEIC", "Studio", std::nullopt},
      {"Studio.HEIC", "Studio", std::nullopt},
      {"Studio_12a.HEIC", "Studio", std::nullopt},
      {"Studio_ 12.HEIC", "Studio", std::nullopt},
      {"Other_012.HEIC", "Studio", std::nullopt},
      {"Studio_012.tar.gz", "Studio", std::nullopt},
      {"Studio_012.HEIC", "   ", std::nullopt},
      {"Studio_99999999999999999999.HEIC", "Studio", std::nullopt},
      {"Studio_9223372036854775807", "Studio", 9223372036854775807},
  };
  for (const auto& c : cases) EXPECT_EQ(PrefixSequence::sequence(c.name, c.prefix), c.expected) << c.name;
}

}  // namespace
}  // namespace kelmora
