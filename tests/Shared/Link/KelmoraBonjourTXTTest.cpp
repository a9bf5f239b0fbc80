// Guards against an advertisement that a peer misreads: values cut inside a character or past what
// DNS-SD can carry, blank values read as present, padded numbers accepted, or our own record listed.
#include "Shared/Link/KelmoraBonjourTXT.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelmora {
namespace {

namespace TXT = KelmoraBonjourTXT;
using std::nullopt;

// The count is in copies of the unit, not bytes, so a unit of several bytes can be repeated and
// the result still compared by whole characters.
std::string repeat(std::string_view unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// Hands back a pointer into the record, so the record must outlive it. On a temporary record the
// pointer may be used only within the same full expression. Null means the key is absent, which an
// entry with an empty value is not.
const std::string* value(const BonjourTxtRecord& record, std::string_view key) {
  for (const auto& entry : record) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

TEST(KelmoraBonjourTXTTest, RecordOfThisComputer) {
  auto info = PeerAppInfo::local();
  // Overwrites whatever version is registered for the process, so the expected "av" does not
  // depend on which tests ran before.
  info.appVersion = "2.3.1";
  const auto record = TXT::record(info, "5F0C-ID", "Studio");
  EXPECT_EQ(record, (BonjourTxtRecord{{"i", "5F0C-ID"},
                                      {"n", "Studio"},
                                      {"pmin", "10"},
                                      {"pmax", "10"},
                                      {"av", "2.3.1"},
                                      {"plat", "macos"}}));

  PeerAppInfo bare;  // no versions, no platform, empty app version
  bare.appVersion = "";
  // A blank name and a blank app version leave out their entries, while "i" is written even when
  // empty. The missing protocol limits and platform are filled with this build's own values.
  EXPECT_EQ(TXT::record(bare, "", ""),
            (BonjourTxtRecord{{"i", ""}, {"pmin", "10"}, {"pmax", "10"}, {"plat", "macos"}}));
}

TEST(KelmoraBonjourTXTTest, ValuesAreCutBetweenCharacters) {
  // Three emoji of 4 bytes and two joiners of 3 bytes make the 18.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character, 18 bytes
  const std::string accented = "e\u0301";                                   // one character, 3 bytes
  struct Case {
    const char* name;
    std::string displayName;
    std::string expected;
  };
  // Two limits apply: 64 characters, and the bytes of the whole entry. The accented letters reach
  // the first at 64 x 3 = 192 bytes. The emoji reach the second: 14 copies take 252 bytes and a
  // 15th would make 270, so it is left out whole.
  const Case cases[] = {
      {"70 letters keep 64", repeat("a", 70), repeat("a", 64)},
      {"combining marks stay with their letter", repeat(accented, 65), repeat(accented, 64)},
      {"long emoji sequences stop at the entry's byte limit", repeat(family, 64), repeat(family, 14)},
      {"blanks are kept", "  Studio  ", "  Studio  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = TXT::record(PeerAppInfo::local(), "id", c.displayName);
    ASSERT_NE(value(record, "n"), nullptr);
    EXPECT_EQ(*value(record, "n"), c.expected);
    // The 2 stands for the key "n" and the equals sign, which share the entry's byte limit with
    // the value.
    EXPECT_LE(value(record, "n")->size() + 2, TXT::maxEntryBytes);
  }

  auto info = PeerAppInfo::local();
  info.appVersion = "1.0.0-beta.1234567";
  // The app version has a shorter limit than the other texts: 16 of its 18 characters remain.
  EXPECT_EQ(*value(TXT::record(info, repeat("x", 65), ""), "av"), "1.0.0-beta.12345");
  EXPECT_EQ(*value(TXT::record(info, repeat("x", 65), ""), "i"), repeat("x", 64));
}

TEST(KelmoraBonjourTXTTest, ParsesAdvertisements) {
  // Texts lose surrounding blanks and line ends, and a name of nothing else counts as not sent.
  const auto parsed = TXT::parse(
      {{"i", " ABC \n"}, {"n", " \n"}, {"pmin", "+10"}, {"pmax", "12"}, {"av", "3.0"}, {"plat", "ios"}});
  EXPECT_EQ(parsed, (TXT::Parsed{"ABC", nullopt, 10, 12, "3.0", "ios"}));
  EXPECT_EQ(TXT::parse({}), TXT::Parsed{});
  // Keys match in either case, and the first of two equal keys wins.
  EXPECT_EQ(TXT::parse({{"I", "first"}, {"i", "second"}}).macInstanceID, "first");

  // A sign is allowed as long as the result fits 0 to 65535, so "-0" is 0 and "-1" is nothing.
  // Unlike texts, numbers are not trimmed: one blank makes the value absent.
  const std::pair<std::string, std::optional<std::uint16_t>> numbers[] = {
      {"10", 10},       {"+10", 10},      {"-0", 0},          {"65535", 65535},
      {" 10", nullopt}, {"10 ", nullopt}, {"65536", nullopt}, {"-1", nullopt},
      {"+", nullopt},   {"", nullopt},    {"1a", nullopt},    {"0x10", nullopt},
  };
  for (const auto& [text, expected] : numbers)
    EXPECT_EQ(TXT::parse({{"pmax", text}}).protocolMax, expected) << text;
}

TEST(KelmoraBonjourTXTTest, RecognisesOwnAdvertisementAndClassifies) {
  // Blanks around the advertised ID are ignored but case counts. Two blank IDs do not match, or a
  // peer that sends no usable ID could be taken for this computer.
  EXPECT_TRUE(TXT::isLocalAdvertisement("ABC ", "ABC"));
  EXPECT_FALSE(TXT::isLocalAdvertisement("abc", "ABC"));
  EXPECT_FALSE(TXT::isLocalAdvertisement(nullopt, "ABC"));
  EXPECT_FALSE(TXT::isLocalAdvertisement(" ", " "));

  struct Case {
    std::optional<std::string> platform;
    TXT::AdvertiserKind kind;
  };
  // A missing or blank platform counts as a Mac, and the comparison ignores case and outer blanks.
  // An unknown platform such as "watchos" must show up in neither discovery list, which the two
  // checks below derive from the kind.
  const Case cases[] = {{nullopt, TXT::AdvertiserKind::mac},
                        {" ", TXT::AdvertiserKind::mac},
                        {"MacOS ", TXT::AdvertiserKind::mac},
                        {"ios", TXT::AdvertiserKind::ios},
                        {"watchos", TXT::AdvertiserKind::unknown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform.value_or("<none>"));
    EXPECT_EQ(TXT::advertiserKind(c.platform), c.kind);
    EXPECT_EQ(TXT::shouldIncludeInMacDiscovery(c.platform), c.kind == TXT::AdvertiserKind::mac);
    EXPECT_EQ(TXT::shouldIncludeInIPhoneDiscovery(c.platform), c.kind == TXT::AdvertiserKind::ios);
  }
}

}  // namespace
}  // namespace kelmora
