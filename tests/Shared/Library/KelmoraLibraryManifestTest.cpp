// Guards library.json decoding: a manifest we did not write (fractional dates, a bad libraryID) must be
// refused rather than truncated, and what we write must read back equal with sorted keys on one line.
#include "Shared/Library/KelmoraLibraryManifest.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kelmora {
namespace {

// DecodeCases compares every decoded ID with this uppercase form, including the one given in
// lowercase, so the case of the input must not survive decoding.
constexpr const char* kID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Doubled braces are literal braces to fmt. The text in extra lands straight after the updatedAt
// value, so it must be empty or start with a comma. The created value is put in quotes, so
// "1234567" reaches the decoder as a string and not as a number.
std::string manifestText(std::string_view extra, std::string_view created = "2025-03-01T09:30:00Z",
                         std::string_view id = kID) {
  return fmt::format(
      R"({{"formatVersion":1,"libraryID":"{}","createdAt":"{}","updatedAt":"2025-03-02T10:00:00Z"{}}})", id,
      created, extra);
}

TEST(KelmoraLibraryManifest, DecodeCases) {
  struct Case {
    std::string text;
    bool decodes;
    std::optional<std::string> name;
  };
  // A null displayName counts as absent, and an unknown key such as colour does not spoil the
  // manifest. The row with only a libraryID is refused because the other required keys are
  // missing.
  const Case cases[] = {
      {manifestText(""), true, std::nullopt},
      {manifestText(R"(,"displayName":null)"), true, std::nullopt},
      {manifestText(R"(,"displayName":"Studio","colour":"blue")"), true, "Studio"},
      {manifestText("", "2025-03-01T09:30:00.250Z"), false, std::nullopt},
      {manifestText("", "1234567"), false, std::nullopt},
      {manifestText("", "2025-03-01T09:30:00Z", "not-a-uuid"), false, std::nullopt},
      {manifestText("", "2025-03-01T09:30:00Z", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), true, std::nullopt},
      {R"({"libraryID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})", false, std::nullopt},
      {"[]", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto manifest = decodeLibraryManifest(c.text);
    ASSERT_EQ(manifest.has_value(), c.decodes);
    // Refused texts have no fields to compare, and reading through the empty optional would be
    // undefined.
    if (!manifest) continue;
    EXPECT_EQ(manifest->libraryID.string(), kID);
    EXPECT_EQ(manifest->displayName, c.name);
  }
}

TEST(KelmoraLibraryManifest, DecoderKeepsOtherFormatVersions) {
  const auto manifest =
      decodeLibraryManifest(R"({"formatVersion":2,"libraryID":")" + std::string(kID) +
                            R"(","createdAt":"2025-03-01T09:30:00Z","updatedAt":"2025-03-01T09:30:00Z"})");
  ASSERT_TRUE(manifest);
  // The version is handed on as read, so a caller that cares about it must look at formatVersion
  // itself.
  EXPECT_EQ(manifest->formatVersion, 2);
}

TEST(KelmoraLibraryManifest, EncodesSortedCompactAndRoundTrips) {
  // The unknown key extra is dropped on decoding, which is why it does not turn up in the encoded
  // text below.
  auto manifest = *decodeLibraryManifest(manifestText(R"(,"displayName":"Studio","extra":1)"));
  const auto text = encodeLibraryManifest(manifest);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"createdAt":"2025-03-01T09:30:00Z","displayName":"Studio","formatVersion":1,)"
            R"("libraryID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","updatedAt":"2025-03-02T10:00:00Z"})");
  EXPECT_EQ(*decodeLibraryManifest(*text), manifest);

  manifest.displayName.reset();
  // An absent name leaves the whole key out instead of writing null.
  EXPECT_EQ(encodeLibraryManifest(manifest)->find("displayName"), std::string::npos);
}

TEST(KelmoraLibraryManifest, FreshManifestHasWholeSecondDatesAndNewIdentity) {
  // The extra 0.75 seconds must be cut off to give 1700000000, since the decoder refuses
  // fractional dates and the last check reads the encoded manifest back.
  const Date now = Date::fromSecondsSince1970(1700000000.75);
  const auto a = KelmoraLibraryManifest::make(now);
  // Both manifests get the same time, so a difference in ID cannot come from the clock.
  const auto b = KelmoraLibraryManifest::make(now);
  EXPECT_EQ(a.formatVersion, 1);
  EXPECT_NE(a.libraryID, b.libraryID);
  EXPECT_EQ(a.createdAt, Date::fromSecondsSince1970(1700000000));
  EXPECT_EQ(a.updatedAt, a.createdAt);
  EXPECT_FALSE(a.displayName);
  EXPECT_TRUE(decodeLibraryManifest(*encodeLibraryManifest(a))) << "what we write we must read";
}

}  // namespace
}  // namespace kelmora
