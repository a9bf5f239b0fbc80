// Guards the capture caption against a missing date shown as a date, the wrong style (no seconds, a
// long month), and a formatter or caption that ignores the asked or the user's locale or time zone.
#include "Mac/LivePanel/ShootingCaptureDisplay.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "Mac/Foundation/AppStringCatalog.hpp"
#include "Mac/Foundation/L.hpp"

namespace kelmora {
namespace {

TEST(ShootingCaptureDisplay, FormatsNumericDateAndTimeWithSeconds) {
  const Date date = Date::fromSecondsSince1970(1709647629);  // 2024-03-05 14:07:09 UTC
  const struct Case {
    const char* locale;
    const char* zone;
    const char* expected;
  } cases[] = {
      {"de_DE", "UTC", "05.03.24, 14:07:09"},
      {"de_DE", "Europe/Berlin", "05.03.24, 15:07:09"},
      {"en_GB", "Asia/Tokyo", "05/03/2024, 23:07:09"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShootingCaptureDisplay::formatCaptureDateTime(date, c.locale, c.zone), c.expected) << c.locale;
  }
  const std::string us = ShootingCaptureDisplay::formatCaptureDateTime(date, "en_US", "UTC");
  EXPECT_EQ(us.rfind("3/5/24, 2:07:09", 0), 0u) << us;
}

TEST(ShootingCaptureDisplay, CaptionWithoutADateSaysSo) {
  EXPECT_EQ(ShootingCaptureDisplay::caption(std::nullopt),
            L::text("shooting.inspector.file.capturedUnknown"));
  EXPECT_NE(L::text("shooting.inspector.file.capturedUnknown"), "shooting.inspector.file.capturedUnknown");
}

// The caption speaks the user's language and the computer's time zone, also after the zone changed.
// (Each test runs in a process of its own, so this one may set the zone and the catalogue.)
TEST(ShootingCaptureDisplay, TheCaptionFollowsTheCataloguesLocaleAndTheComputersZone) {
  const auto folder = AppStringCatalog::directory();
  ASSERT_TRUE(folder);
  AppStringCatalog::install(std::make_shared<StringCatalog>(AppStringCatalog::load(*folder, "de_DE")));
  ASSERT_EQ(L::locale(), "de_DE");
  const Date date = Date::fromSecondsSince1970(1709647629);  // 2024-03-05 14:07:09 UTC
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  EXPECT_EQ(ShootingCaptureDisplay::caption(date), "05.03.24, 15:07:09");
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  EXPECT_EQ(ShootingCaptureDisplay::caption(date), "05.03.24, 23:07:09");
}

}  // namespace
}  // namespace kelmora
