// Guards the size texts: decimal units, never plain bytes, adaptive fraction digits, and no "1,000 KB"
// or "0 KB" when rounding crosses a unit.
#include "Shared/Shell/ByteCountFormatter.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "Shared/Shell/ByteDisplay.hpp"
#include "Shared/Text/TimeOfDayText.hpp"

namespace kelmora {
namespace {

TEST(ByteCountFormatterTest, ShowsKilobytesToGigabytesInDecimalUnits) {
  struct Case {
    std::int64_t bytes;
    const char* expected;
  };
  // Rounding can move a value up a unit: 999'999 would read 1,000 KB and becomes 1 MB, and
  // 999'950'000 is 999.95 MB, which rounds to 1,000.0 and becomes 1 GB. Halves go up: 3'050'000
  // gives 3.1 MB, although the double nearest to 3.05 lies slightly below it and half-to-even
  // would give 3. Any size above zero shows at least 1 KB.
  const std::vector<Case> cases{
      {0, "0 KB"},
      {1, "1 KB"},
      {500, "1 KB"},
      {1500, "2 KB"},
      {12'345, "12 KB"},
      {999'499, "999 KB"},
      {999'999, "1 MB"},
      {1'500'000, "1.5 MB"},
      {3'000'000, "3 MB"},
      {3'050'000, "3.1 MB"},
      {999'950'000, "1 GB"},
      {2'250'000'000, "2.25 GB"},
      {5'000'000'000'000, "5,000 GB"},
      {-1'500'000, "-1.5 MB"},
  };
  const ByteCountFormatter formatter;
  for (const auto& c : cases) EXPECT_EQ(formatter.string(c.bytes, "en_US"), c.expected) << c.bytes;
}

TEST(ByteCountFormatterTest, TerabytesWhereAllowed) {
  const ByteCountFormatter formatter(ByteCountFormatter::LargestUnit::terabytes);
  // With terabytes allowed, 999.995 GB rounds at two digits to 1,000.00 and so becomes 1 TB. Above
  // the largest unit the number grows with group separators instead.
  const struct {
    std::int64_t bytes;
    const char* expected;
  } cases[] = {
      {2'250'000'000, "2.25 GB"},
      {999'995'000'000, "1 TB"},
      {2'500'000'000'000, "2.5 TB"},
      {5'000'000'000'000'000, "5,000 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatter.string(c.bytes, "en_US"), c.expected) << c.bytes;
}

TEST(ByteCountFormatterTest, UsesTheLocalesDecimalSeparator) {
  EXPECT_EQ(ByteDisplay::formatter().string(1'500'000, "de_DE"), "1,5 MB");
  // Comparing addresses shows that both calls return the same shared object and not equal copies.
  EXPECT_EQ(&ByteDisplay::formatter(), &ByteDisplay::formatter());
}

// A date with an abbreviated month, in the locale's own order.
TEST(TimeOfDayTextTest, AbbreviatedDateFollowsLocaleAndZone) {
  // Half past eleven at night in UTC is 00:30 in Berlin, so the zone changes day, month and year
  // at once.
  const Date date = *Date::parseISO8601("2025-12-31T23:30:00Z");
  EXPECT_EQ(abbreviatedDate(date, "en_US", "UTC"), "Dec 31, 2025");
  EXPECT_EQ(abbreviatedDate(date, "de_DE", "UTC"), "31. Dez. 2025");
  EXPECT_EQ(abbreviatedDate(date, "en_US", "Europe/Berlin"), "Jan 1, 2026");
}

TEST(TimeOfDayTextTest, ShortStyleFollowsLocaleAndZone) {
  // On this day Berlin is still on winter time, one hour ahead of UTC, which gives 15:05.
  const Date date = *Date::parseISO8601("2025-03-14T14:05:09Z");
  EXPECT_EQ(shortTimeOfDay(date, "de_DE", "UTC"), "14:05");
  EXPECT_EQ(shortTimeOfDay(date, "de_DE", "Europe/Berlin"), "15:05");
  // CLDR puts a narrow no-break space before the day period.
  const std::string english = shortTimeOfDay(date, "en_US", "UTC");
  // Either kind of space passes, so the check does not depend on which CLDR data is installed.
  EXPECT_TRUE(english == "2:05\u202FPM" || english == "2:05 PM") << english;
}

}  // namespace
}  // namespace kelmora
