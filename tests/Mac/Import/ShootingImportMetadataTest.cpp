// Guards against imported photos getting a wrong capture date: a malformed or impossible EXIF time
// taken for a date, the local time zone shifting it, or a later tag winning over the original time.
#include "Mac/Import/ShootingImportMetadata.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

TEST(ShootingImportMetadata, ExifDatesParseOnlyInTheirOwnFormatAsUtc) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  const Case cases[] = {
      {"2024:03:05 10:20:30", 1709634030},
      {"1970:01:01 00:00:00", 0},
      {"2024-03-05 10:20:30", std::nullopt},
      {"2024:02:31 10:00:00", std::nullopt},
      {"2024:13:01 10:00:00", std::nullopt},
      {"2024:03:05 10:20:30Z", std::nullopt},
      {"", std::nullopt},
      {"    :  :     :  :  ", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto date = ShootingImportMetadata::exifDate(c.text);
    if (c.seconds) {
      ASSERT_TRUE(date) << c.text;
      EXPECT_EQ(*date, Date::fromSecondsSince1970(*c.seconds)) << c.text;
    } else {
      EXPECT_FALSE(date) << c.text;
    }
  }
}

TEST(ShootingImportMetadata, TheOriginalTimeWinsThenTheSourceDate) {
  testing::ImageFixtures fixtures;
  const auto tagged = fixtures.twoTone("tagged.jpg");
  fixtures.exiftool({"-DateTimeOriginal=2021:06:01 08:00:00", "-ModifyDate=2022:01:01 00:00:00"}, tagged);
  const auto plain = fixtures.twoTone("plain.png");
  const Date fallback = Date::fromSecondsSince1970(42);
  std::optional<Date> fromTagged, fromPlain, fromMissing;
  std::thread([&] {
    fromTagged = ShootingImportMetadata::captureDate(tagged, fallback);
    fromPlain = ShootingImportMetadata::captureDate(plain, fallback);
    fromMissing = ShootingImportMetadata::captureDate(fixtures.path("missing.jpg"), std::nullopt);
  }).join();
  EXPECT_EQ(fromTagged, ShootingImportMetadata::exifDate("2021:06:01 08:00:00"));
  EXPECT_EQ(fromPlain, fallback);
  EXPECT_FALSE(fromMissing);
  EXPECT_FALSE(ShootingImportMetadata::captureDate(tagged, fallback)) << "the main queue reads no file";
}

}  // namespace
}  // namespace kelmora
