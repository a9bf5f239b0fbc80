// Guards the capture caption against a missing date shown as a date, the wrong style (no seconds, a
// long month), and a formatter that ignores the asked locale or time zone.
#include "Mac/LivePanel/ShootingCaptureDisplay.hpp"

#include <gtest/gtest.h>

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
  const Date date = Date::fromSecondsSince1970(1709647629);
  EXPECT_EQ(ShootingCaptureDisplay::caption(date),
            ShootingCaptureDisplay::formatCaptureDateTime(date, L::locale()));
}

}  // namespace
}  // namespace kelmora
