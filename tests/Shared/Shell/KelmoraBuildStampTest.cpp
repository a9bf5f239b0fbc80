// Guards the build line: a stamp is shown in the zone it was written in, and anything the internet
// date-time form does not allow reads "Unbekannt" instead of a wrong time.
#include "Shared/Shell/KelmoraBuildStamp.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "Shared/Shell/KelmoraEnvironment.hpp"

namespace kelmora {
namespace {

TEST(KelmoraBuildStampTest, ShowsTheWallClockOfTheWrittenZone) {
  struct Case {
    const char* raw;
    std::optional<std::string> line;
  };
  // The offset is checked but not applied: 09:05 at +02:00 and 07:05 at Z are the same instant,
  // yet each shows its own clock time. The offset may omit its colon, but it needs two hour digits
  // and minutes below 60. February 29 passes in 2024 and fails in 2025, so the calendar is checked
  // and not only the digits.
  const std::vector<Case> cases{
      {"2025-03-14T09:05:00+02:00", "14.03.2025 \u00B7 09:05:00"},
      {"2025-03-14T07:05:00Z", "14.03.2025 \u00B7 07:05:00"},
      {"2025-03-14T09:05:00+0200", "14.03.2025 \u00B7 09:05:00"},
      {"2024-12-31T23:30:00-05:30", "31.12.2024 \u00B7 23:30:00"},
      {"2024-02-29T00:00:00+14:00", "29.02.2024 \u00B7 00:00:00"},
      {"2025-03-14T09:05:00", std::nullopt},
      {"2025-03-14T09:05:00.250Z", std::nullopt},
      {"2025-02-29T09:05:00Z", std::nullopt},
      {"2025-03-14T24:00:00Z", std::nullopt},
      {"2025-03-14 09:05:00Z", std::nullopt},
      {"2025-03-14T09:05:00+2:00", std::nullopt},
      {"2025-03-14T09:05:00+02:60", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KelmoraBuildStamp::displayLine(c.raw), c.line) << c.raw;
    // Both functions run over each row, so the build line must fall back to its placeholder
    // exactly when displayLine has no value.
    EXPECT_EQ(KelmoraBuildStamp::buildLine(c.raw), "Build: " + c.line.value_or("Unbekannt")) << c.raw;
  }
  EXPECT_EQ(KelmoraBuildStamp::buildLine(std::nullopt), "Build: Unbekannt");
}

TEST(KelmoraBuildStampTest, ReadsOnlyANonEmptyTextFromTheInfoDictionary) {
  using nlohmann::json;
  EXPECT_EQ(KelmoraBuildStamp::rawValue(json{{"KelmoraBuildTimestamp", "2025-03-14T07:05:00Z"}}),
            "2025-03-14T07:05:00Z");
  // An empty text, a number, an absent key and a root that is no object all count as no stamp. The
  // array row matters because the JSON library's checked access by key throws on anything but an
  // object.
  EXPECT_EQ(KelmoraBuildStamp::rawValue(json{{"KelmoraBuildTimestamp", ""}}), std::nullopt);
  EXPECT_EQ(KelmoraBuildStamp::rawValue(json{{"KelmoraBuildTimestamp", 17}}), std::nullopt);
  EXPECT_EQ(KelmoraBuildStamp::rawValue(json::object()), std::nullopt);
  EXPECT_EQ(KelmoraBuildStamp::rawValue(json::array()), std::nullopt);
  // The timestamp is passed in but must not appear in the version text.
  EXPECT_EQ(KelmoraBuildStamp::aboutVersionValue("1.4", "212", "2025-03-14T07:05:00Z"), "1.4 (212)");
}

TEST(KelmoraEnvironmentTest, ReleaseAndDebugBuildsKeepApart) {
  const auto& release = KelmoraEnvironment::release();
  const auto& debug = KelmoraEnvironment::debug();
  // The tests expect current() to be the release environment.
  EXPECT_EQ(KelmoraEnvironment::current(), release);
  EXPECT_EQ(release.mainBonjourServiceType, "_kelmora._tcp");
  // Bonjour browsing goes by service type, so separate types keep debug and release instances from
  // finding each other.
  EXPECT_EQ(debug.mainBonjourServiceType, "_kelmora-dev._tcp");
  EXPECT_EQ(debug.applicationSupportDirectoryName, "Kelmora Dev");
  EXPECT_EQ(debug.macTLSKeyTag, "app.kelmora.mac.debug.tls-key.KELMORA");
  EXPECT_NE(release, debug);
  EXPECT_EQ(flavorFromRawValue("debug"), KelmoraEnvironment::Flavor::debug);
  // Raw values are matched with their exact case, so "Release" is refused.
  EXPECT_EQ(flavorFromRawValue("Release"), std::nullopt);
  EXPECT_EQ(rawValue(KelmoraEnvironment::Flavor::release), "release");
}

}  // namespace
}  // namespace kelmora
