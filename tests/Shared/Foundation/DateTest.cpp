// Guards against dates that drift across a write and read, parse impossible calendar text or mis-apply
// time-zone offsets.
#include "Shared/Foundation/Date.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelmora {
namespace {

// The clock time in the text is local to its offset, so the offset is subtracted: 00:13:20+02:00
// is 22:13:20 UTC on the day before, and 17:43:20-04:30 is the same moment.
TEST(DateTest, ParsesZuluOffsetsAndFractions) {
  struct Case {
    const char* text;
    double seconds;
  };
  // Besides ordinary times the rows hold a leap day, a time before 1970, which must come out
  // negative, and the first and last second of the four-digit years 0001 to 9999.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2001-01-01T00:00:00Z", Date::kReferenceDateSince1970},
      {"2023-11-14T22:13:20Z", 1700000000},
      {"2023-11-15T00:13:20+02:00", 1700000000},
      {"2023-11-14T17:43:20-04:30", 1700000000},
      {"2023-11-14T22:13:20.250Z", 1700000000.25},
      {"2024-02-29T12:00:00Z", 1709208000},
      {"1969-12-31T23:59:59Z", -1},
      {"0001-01-01T00:00:00Z", -62135596800},
      {"9999-12-31T23:59:59Z", 253402300799},
  };
  for (const auto& c : cases) {
    const auto date = Date::parseISO8601(c.text);
    ASSERT_TRUE(date.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(date->secondsSince1970(), c.seconds) << c.text;
  }
}

TEST(DateTest, RefusesMalformedOrImpossibleText) {
  // Mostly a valid text with one defect each. 1900 is no leap year, being divisible by 100 but not
  // by 400. Second 60 is refused, so leap seconds do not parse, and a point needs digits after it.
  for (const char* text :
       {"", "2023-11-14", "2023-11-14T22:13:20", "2023-11-14 22:13:20Z", "2023-11-14T22:13Z",
        "2023-13-01T00:00:00Z", "2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2023-04-31T00:00:00Z",
        "2023-11-14T24:00:00Z", "2023-11-14T22:60:00Z", "2023-11-14T22:13:60Z", "2023-11-14T22:13:20.Z",
        "2023-11-14T22:13:20+0200", "2023-11-14T22:13:20+24:00", "2023-11-14T22:13:20Zjunk",
        "2023-11-14T22:13:20z", "+2023-11-14T22:13:20Z", "2023-1-14T22:13:20Z"}) {
    EXPECT_FALSE(Date::parseISO8601(text).has_value()) << text;
  }
}

TEST(DateTest, FormatsWholeSecondsInUtcDroppingTheFractionTowardsThePast) {
  EXPECT_EQ(Date::fromSecondsSince1970(1700000000.999).iso8601String(), "2023-11-14T22:13:20Z");
  // Rounding goes down, not towards zero: -0.5 becomes -1, the last second of 1969, where cutting
  // off the fraction would give 0 and land in 1970.
  EXPECT_EQ(Date::fromSecondsSince1970(-0.5).iso8601String(), "1969-12-31T23:59:59Z");
  EXPECT_EQ(Date::fromSecondsSinceReferenceDate(0).iso8601String(), "2001-01-01T00:00:00Z");
  EXPECT_EQ(Date::fromSecondsSince1970(-0.5).wholeSeconds().secondsSince1970(), -1);
  // No calendar date can be printed for a value this large, so a fixed text is returned instead.
  EXPECT_EQ(Date::fromSecondsSince1970(1e300).iso8601String(), "invalid-date");
}

TEST(DateTest, ReferenceDateAndArithmeticAgree) {
  const Date d = Date::fromSecondsSinceReferenceDate(86400.5);
  EXPECT_DOUBLE_EQ(d.secondsSince1970(), Date::kReferenceDateSince1970 + 86400.5);
  EXPECT_DOUBLE_EQ(d.secondsSinceReferenceDate(), 86400.5);
  EXPECT_DOUBLE_EQ(d.addingSeconds(10).secondsSince(d), 10);
  EXPECT_LT(d, d.addingSeconds(0.001));
  const Date now = Date::now();
  // Reads the real clock, so it fails on a computer whose date is set far back.
  EXPECT_GT(now.secondsSinceReferenceDate(), 7e8);  // after 2023
}

}  // namespace
}  // namespace kelmora
