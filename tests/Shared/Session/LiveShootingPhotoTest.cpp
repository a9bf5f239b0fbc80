// Guards the photo record: names from a foreign shooting file that would reach outside the Originals
// folder, capture sources invented on decode, and the fall-back dates the filmstrip sorts by.
#include "Shared/Session/LiveShootingPhoto.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Session/LiveShootingParticipant.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// Holds no media type, capture date, added date or capture source. The receipt starts with the
// prefix from which a source could be derived, which gives the check on the absent source its
// point.
constexpr const char* kMinimal =
    R"({"photoID":"p1","sessionID":"11111111-2222-3333-4444-555555555555","sourceDeviceID":"d",
        "filename":"IMG.HEIC","committedName":"p1.heic","storageState":"received",
        "receivedAt":"2024-01-01T10:00:00Z","activeGroupGeneration":0,"receiptIdentity":"file:x"})";

// With the optional fields absent, the accessors supply the fall-backs while the stored fields
// stay empty.
TEST(LiveShootingPhoto, MinimalEntryDecodesWithoutDefaults) {
  const auto photo = decodeJson<LiveShootingPhoto>(kMinimal);
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->resolvedMediaType(), ShootingMediaType::photo);
  // With no capture, added or modified date, the three filmstrip dates all end at the received
  // date.
  EXPECT_EQ(photo->filmstripCaptureAt(), photo->receivedAt);
  EXPECT_EQ(photo->filmstripAddedAt(), photo->receivedAt);
  EXPECT_EQ(photo->filmstripModifiedAt(), photo->receivedAt);
  EXPECT_EQ(photo->resourceCommittedNames(), std::vector<std::string>{"p1.heic"});
  EXPECT_FALSE(photo->captureSource) << "decoding never derives the capture source";

  // The modified date falls back to the added date before the received one, so setting only the
  // added date to second 5 moves it there.
  auto withAdded = *photo;
  withAdded.addedAt = Date::fromSecondsSince1970(5);
  EXPECT_EQ(withAdded.filmstripModifiedAt(), *withAdded.addedAt);
  auto modified = withAdded;
  // The modification date takes part in equality, so a change to it alone makes two records
  // differ.
  modified.contentModifiedAt = Date::fromSecondsSince1970(6);
  EXPECT_NE(modified, withAdded);

  auto object = nlohmann::json::parse(kMinimal);
  // Null reads as absent, but a present value must match exactly: "Video" with a capital fails the
  // whole record instead of falling back to photo.
  object["mediaType"] = nullptr;
  EXPECT_TRUE(decodeJson<LiveShootingPhoto>(object.dump()));
  object["mediaType"] = "Video";
  EXPECT_FALSE(decodeJson<LiveShootingPhoto>(object.dump()));
  // These keys have no default. A missing generation is refused, not read as 0.
  for (const char* key : {"activeGroupGeneration", "storageState"}) {
    auto missing = nlohmann::json::parse(kMinimal);
    missing.erase(key);
    EXPECT_FALSE(decodeJson<LiveShootingPhoto>(missing.dump())) << key;
  }
}

// Names come from a file that may have been written elsewhere, so one that is not a plain file
// name is treated as if it were absent.
TEST(LiveShootingPhoto, UnsafeCommittedNamesCountAsMissing) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Only the exact names "." and ".." are refused, so "..hidden" passes, while a slash anywhere is
  // enough to refuse a name. Letters outside ASCII are allowed.
  const Case cases[] = {{"p1.heic", true},    {"", false},         {".", false},       {"..", false},
                        {"../../x", false},   {"a/b.heic", false}, {"..hidden", true}, {"/etc/passwd", false},
                        {"e\u0301.jpg", true}};
  for (const auto& c : cases) EXPECT_EQ(LiveShootingPhoto::isSafeComponent(c.name), c.safe) << c.name;
  // At 256 bytes the name is too long for one path component.
  EXPECT_FALSE(LiveShootingPhoto::isSafeComponent(std::string(256, 'a')));
  // The length 3 is passed explicitly; without it the string would end at the zero byte and the
  // test would check just "a".
  EXPECT_FALSE(LiveShootingPhoto::isSafeComponent(std::string("a\0b", 3)));

  auto photo = *decodeJson<LiveShootingPhoto>(kMinimal);
  // The type must be live photo, or the paired name would be ignored for that reason and the check
  // would prove nothing.
  photo.mediaType = ShootingMediaType::livePhoto;
  photo.pairedCommittedName = "../../Documents/keep.mov";
  EXPECT_EQ(photo.resourceCommittedNames(), std::vector<std::string>{"p1.heic"});
  // A bad paired name costs only the pair, but with a bad main name there is no path and nothing
  // left to list.
  photo.committedName = "../x";
  EXPECT_FALSE(photo.relativeOriginalPath());
  EXPECT_TRUE(photo.resourceCommittedNames().empty());
}

// A paired name may be stored on any photo record; the media type decides whether it counts.
TEST(LiveShootingPhoto, PairedNameOnlyForLivePhotos) {
  auto photo = *decodeJson<LiveShootingPhoto>(kMinimal);
  photo.pairedCommittedName = "p1-paired.mov";
  photo.mediaType = ShootingMediaType::video;
  EXPECT_EQ(photo.resourceCommittedNames().size(), 1u);
  photo.mediaType = ShootingMediaType::livePhoto;
  EXPECT_EQ(photo.resourceCommittedNames(), (std::vector<std::string>{"p1.heic", "p1-paired.mov"}));
  // An empty paired name is the same as none, so the main file is listed alone.
  photo.pairedCommittedName = "";
  EXPECT_EQ(photo.resourceCommittedNames().size(), 1u);
  EXPECT_EQ(photo.relativeOriginalPath(), "Originals/p1.heic");
}

// The builder fills in a source that decoding leaves empty.
TEST(LiveShootingPhoto, CaptureSourceDerivedOnlyWhenBuilt) {
  struct Case {
    std::optional<std::string> receipt;
    std::optional<LiveShootingCaptureSource> passed;
    std::optional<LiveShootingCaptureSource> expected;
  };
  // Leading white space before the prefix is skipped, but its case matters, so "FILE:" derives
  // nothing. A source passed in wins over the one the receipt would give, as the last case shows.
  const Case cases[] = {
      {" \n\tfile:img_0001.heic|s:123", std::nullopt, LiveShootingCaptureSource::kelmora},
      {"FILE:img.heic", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"asset:123", std::nullopt, std::nullopt},
      {"file:x", LiveShootingCaptureSource::iosCamera, LiveShootingCaptureSource::iosCamera},
  };
  for (const auto& c : cases) {
    LiveShootingPhoto fields;
    fields.receiptIdentity = c.receipt;
    fields.captureSource = c.passed;
    EXPECT_EQ(LiveShootingPhoto::make(fields).captureSource, c.expected) << c.receipt.value_or("(none)");
  }
}

TEST(LiveShootingParticipant, OptionalPersonAndStrictState) {
  // The closing brace is left off so that each check can add a key before ending the object.
  const std::string base =
      R"({"deviceID":"d","displayName":"iPhone","connectionState":"connected",
          "joinedAt":"2024-01-01T10:00:00Z","lastSeenAt":"2024-01-01T10:00:00Z")";
  const auto without = decodeJson<LiveShootingParticipant>(base + "}");
  ASSERT_TRUE(without);
  // An absent person is left out of the text, not written as null, though null is accepted when
  // reading.
  EXPECT_EQ(encodeJson(*without)->find("personID"), std::string::npos);
  EXPECT_FALSE(decodeJson<LiveShootingParticipant>(base + R"(,"personID":null})")->personID);
  auto wrongCase = nlohmann::json::parse(base + "}");
  wrongCase["connectionState"] = "Connected";
  EXPECT_FALSE(decodeJson<LiveShootingParticipant>(wrongCase.dump()));
}

// These texts are stored in files, so renaming one would make existing records unreadable.
TEST(LiveShootingEnumerations, RawValuesRoundTripExactly) {
  for (auto s : {LiveShootingStorageState::received, LiveShootingStorageState::assigned,
                 LiveShootingStorageState::storing, LiveShootingStorageState::stored,
                 LiveShootingStorageState::failed}) {
    EXPECT_EQ(fromRaw<LiveShootingStorageState>(rawValue(s)), s);
  }
  EXPECT_EQ(rawValue(LiveShootingPhotoOrigin::fileImport), "fileImport");
  EXPECT_EQ(rawValue(ShootingResourceRole::pairedVideo), "pairedVideo");
  EXPECT_EQ(rawValue(LiveShootingCaptureSource::iosCamera), "iosCamera");
  // Raw values are matched without folding case or trimming, unlike the reject reasons of the send
  // wire.
  EXPECT_FALSE(fromRaw<LiveShootingLifecycle>("Active"));
  EXPECT_FALSE(fromRaw<ShootingMediaType>(" photo"));
  // Work is current only while its generation equals the present one.
  EXPECT_TRUE(ShootingWorkGeneration::isCurrent(3, 3));
  EXPECT_FALSE(ShootingWorkGeneration::isCurrent(4, 3));
}

}  // namespace
}  // namespace kelmora
