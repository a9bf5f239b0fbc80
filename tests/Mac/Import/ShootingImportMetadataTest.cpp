// Guards against imported photos getting a wrong capture date: a malformed or impossible EXIF time
// taken for a date, a camera's local time read as UTC (the photo then sorts hours away from the
// phones' photos), its EXIF offset ignored, a later tag winning over the original time, or a DNG or
// HEIC whose dates go unread.
#include "Mac/Import/ShootingImportMetadata.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

// Sets the process's zone for one test and puts the previous one back.
class ZoneScope {
 public:
  // TZ belongs to the whole process, so other threads see the zone too while the scope lives. The
  // tzset call makes the C library take up the changed variable.
  explicit ZoneScope(const char* zone) {
    // The text is copied because the pointer from getenv may no longer hold after the setenv
    // below.
    if (const char* before = std::getenv("TZ")) previous_ = before;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // A variable that was not set before is removed, not set to an empty text, since an empty TZ is
  // a setting of its own.
  ~ZoneScope() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, which differs from TZ set to an empty string.
  std::optional<std::string> previous_;
};

TEST(ShootingImportMetadata, ExifDatesParseOnlyInTheirOwnForm) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  // An impossible day such as 31 February must give nothing, where a lenient conversion would roll
  // it over to 2 March. A trailing "Z" is refused as well: the offset comes in as a separate
  // argument.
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
    // The explicit zero offset keeps the expected seconds independent of the computer's zone.
    const auto date = ShootingImportMetadata::exifDate(c.text, "+00:00");
    // This asks whether a date is expected, not whether it is non-zero: the 1970 case expects 0
    // seconds, which is a valid date.
    if (c.seconds) {
      ASSERT_TRUE(date) << c.text;
      EXPECT_EQ(*date, Date::fromSecondsSince1970(*c.seconds)) << c.text;
    } else {
      EXPECT_FALSE(date) << c.text;
    }
  }
}

TEST(ShootingImportMetadata, ALocalTimeIsReadInItsOffsetElseInTheComputersZone) {
  // The scope is a named object so that the zone holds until the test ends; an unnamed one would
  // put the old zone back at once.
  const ZoneScope zone("Europe/Berlin");
  struct Case {
    const char* text;
    std::optional<std::string_view> offset;
    double seconds;
  };
  // The offset is subtracted to reach UTC: 10:00 at -05:30 is 15:30Z. The two Berlin rows show
  // that the zone's rule for the photo's own date applies, so 10:00 is 08:00Z in May but 09:00Z in
  // January.
  const Case cases[] = {
      {"2024:05:01 10:00:00", "+02:00", 1714550400},      // 08:00Z
      {"2024:05:01 10:00:00", "-05:30", 1714577400},      // 15:30Z
      {"2024:05:01 10:00:00", "Z", 1714557600},           // 10:00Z
      {"2024:05:01 10:00:00", std::nullopt, 1714550400},  // Berlin in summer: +02:00
      {"2024:01:15 10:00:00", std::nullopt, 1705309200},  // Berlin in winter: +01:00
      {"2024:05:01 10:00:00", "   :  ", 1714550400},      // an unknown offset: the computer's zone
      {"2024:05:01 10:00:00", "+2:00", 1714550400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShootingImportMetadata::exifDate(c.text, c.offset), Date::fromSecondsSince1970(c.seconds))
        << c.text << " " << c.offset.value_or("(none)");
  }
}

TEST(ShootingImportMetadata, DngAndHeicDatesAreReadWithTheirOffsets) {
  testing::ImageFixtures fixtures;
  const auto dng = fixtures.path("raw.dng");
  // DNG is built on TIFF, so a TIFF copied under a .dng name and given a DNGVersion tag serves as
  // the raw file.
  std::filesystem::copy_file(fixtures.twoTone("base.tif"), dng);
  fixtures.exiftool(
      {"-DNGVersion=1.4.0.0", "-DateTimeOriginal=2023:07:08 09:10:11", "-OffsetTimeOriginal=+02:00"}, dng);
  const auto heic = fixtures.twoTone("still.heic");
  fixtures.exiftool({"-DateTimeOriginal=2023:07:08 09:10:11", "-OffsetTimeOriginal=-04:00"}, heic);
  // exiftool's CreateDate is the EXIF digitized time. It has its own offset tag, so the date that
  // is finally used must be paired with the offset belonging to it.
  const auto digitized = fixtures.twoTone("digitized.jpg");
  fixtures.exiftool({"-DateTimeOriginal=2023:02:31 00:00:00", "-CreateDate=2023:07:08 09:10:11",
                     "-OffsetTimeDigitized=+00:00"},
                    digitized);
  std::optional<Date> fromDng, fromHeic, fromDigitized;
  std::thread([&] {
    fromDng = ShootingImportMetadata::exifCaptureDate(dng);
    fromHeic = ShootingImportMetadata::exifCaptureDate(heic);
    fromDigitized = ShootingImportMetadata::exifCaptureDate(digitized);
  }).join();
  EXPECT_EQ(fromDng, Date::fromSecondsSince1970(1688800211)) << "07:10:11Z";
  EXPECT_EQ(fromHeic, Date::fromSecondsSince1970(1688821811)) << "13:10:11Z";
  EXPECT_EQ(fromDigitized, Date::fromSecondsSince1970(1688807411)) << "an impossible original gives way";
}

TEST(ShootingImportMetadata, TheOriginalTimeWinsThenTheSourceDate) {
  testing::ImageFixtures fixtures;
  const auto tagged = fixtures.twoTone("tagged.jpg");
  fixtures.exiftool({"-DateTimeOriginal=2021:06:01 08:00:00", "-ModifyDate=2022:01:01 00:00:00"}, tagged);
  const auto plain = fixtures.twoTone("plain.png");
  // 42 seconds matches neither tag, so a result equal to it can only be the fallback.
  const Date fallback = Date::fromSecondsSince1970(42);
  std::optional<Date> fromTagged, fromPlain, fromMissing;
  // The reads run on a thread of their own because captureDate gives nothing on the main one, as
  // the last check shows. The join comes before the results are looked at, so they are complete by
  // then.
  std::thread([&] {
    fromTagged = ShootingImportMetadata::captureDate(tagged, fallback);
    fromPlain = ShootingImportMetadata::captureDate(plain, fallback);
    fromMissing = ShootingImportMetadata::captureDate(fixtures.path("missing.jpg"), std::nullopt);
  }).join();
  // The file has no offset tag, so the expected value is computed through the computer's zone as
  // well, and the test holds in whatever zone it runs.
  EXPECT_EQ(fromTagged, ShootingImportMetadata::exifDate("2021:06:01 08:00:00", std::nullopt));
  EXPECT_EQ(fromPlain, fallback);
  EXPECT_FALSE(fromMissing);
  // Not even the fallback is returned here, so a caller on the main queue can't take the empty
  // result to mean that the photo has no date.
  EXPECT_FALSE(ShootingImportMetadata::captureDate(tagged, fallback)) << "the main queue reads no file";
}

}  // namespace
}  // namespace kelmora
