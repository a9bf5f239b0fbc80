// Guards the review and version records carried in shooting files: strict decoding of enumerations,
// optional keys left out rather than written as null, the Lightroom product rule, the Original made
// from a photo, and adopting portable reviews without losing a stored bookmark.
#include "Shared/Versions/ShootingPhotoVersion.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Versions/PortableShootingReview.hpp"
#include "Shared/Versions/ShootingReviewRecord.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// Decodes, converts and encodes records from JSON text, and checks which odd inputs are refused
// and which are carried through. Decoding keeps what the text holds, while make() and adopting()
// apply rules on top of it, so the tests look at both results side by side. This sample serves the
// version tests and pairs the application photoshop with a Lightroom product, a combination that
// decoding accepts and make() clears.
constexpr const char* kVersion =
    R"({"versionID":"11111111-2222-3333-4444-555555555555","photoID":"p","application":"photoshop",
        "fileType":"psd","relativeFilePath":"Versions/p/a.psd","createdAt":"2024-01-01T00:00:00Z",
        "modifiedAt":"2024-01-01T00:00:00Z","displayName":"Photoshop","editingState":"idle",
        "isAvailable":true,"isOriginal":false,"lightroomProduct":"classic"})";

TEST(ShootingPhotoVersion, DecodingKeepsWhatTheFileHolds) {
  const auto v = decodeJson<ShootingPhotoVersion>(kVersion);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->lightroomProduct, ShootingLightroomProduct::classic);
  // The product belongs only to Lightroom versions, so make() drops it here. The other way round,
  // a Lightroom version without one gets "unknown" and not an empty value.
  EXPECT_FALSE(ShootingPhotoVersion::make(*v).lightroomProduct);
  auto lightroom = *v;
  lightroom.application = ShootingExternalApplication::lightroom;
  lightroom.lightroomProduct.reset();
  EXPECT_EQ(ShootingPhotoVersion::make(lightroom).lightroomProduct, ShootingLightroomProduct::unknown);

  // The sample's own product is removed first, as it would otherwise be written back. The search
  // looks for the bare key, so a key written with null would be found too.
  auto plain = nlohmann::json::parse(kVersion);
  plain.erase("lightroomProduct");
  const auto text = encodeJson(*decodeJson<ShootingPhotoVersion>(plain.dump()));
  for (const char* key : {"sidecarRelativePath", "previewRelativePath", "parentVersionID",
                          "frozenFilenameStem", "lightroomProduct"}) {
    EXPECT_EQ(text->find(key), std::string::npos) << key;
  }
  auto badState = nlohmann::json::parse(kVersion);
  // One unknown state makes the whole record fail to decode.
  badState["editingState"] = "editing";
  EXPECT_FALSE(decodeJson<ShootingPhotoVersion>(badState.dump()));

  const auto trashed = decodeJson<ShootingTrashedPhotoVersion>(
      std::string(R"({"trashedAt":"2024-01-02T00:00:00Z","wasPreferred":false,"version":)") + kVersion + "}");
  ASSERT_TRUE(trashed);
  // The key is absent from the text, which leaves the field empty and is no error.
  EXPECT_FALSE(trashed->preferredBeforeTrash);
}

TEST(ShootingReviewRecord, StrictColoursAndBookmarks) {
  const auto record =
      decodeJson<ShootingReviewRecord>(R"({"pick":true,"reject":false,"rating":3,"userDeleted":false})");
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->colorTag);
  // The comparison is on exact text, so the keys have to come out in alphabetical order, although
  // the input had reject before rating.
  EXPECT_EQ(*encodeJson(*record), R"({"pick":true,"rating":3,"reject":false,"userDeleted":false})");
  EXPECT_FALSE(decodeJson<ShootingReviewRecord>(
      R"({"pick":true,"reject":false,"rating":3,"userDeleted":false,"colorTag":"orange"})"));
  EXPECT_FALSE(decodeJson<ShootingReviewRecord>(R"({"pick":true,"reject":false,"rating":3})"));

  ShootingReviewRecord withBookmark;
  // The value 250 lies above the ASCII range, so the round trip also covers bytes that cannot
  // stand in JSON as plain text.
  withBookmark.movedBookmark = std::vector<std::uint8_t>{1, 2, 250};
  withBookmark.colorTag = ShootingColorTag::blue;
  EXPECT_EQ(*decodeJson<ShootingReviewRecord>(*encodeJson(withBookmark)), withBookmark);

  const auto portable = PortableShootingReview::from(withBookmark);
  EXPECT_EQ(portable.colorTag, "blue");
  auto capitalised = portable;
  capitalised.colorTag = "Red";
  capitalised.rating = 9;
  // Adopting is more lenient than decoding: "Red" does not match the lower-case name, so the
  // colour is dropped and the rest is kept. The rating 9 passes through unchanged. The bookmark
  // comes from the stored record, so without one there is none.
  const auto adopted = ShootingReviewRecord::adopting(capitalised, withBookmark);
  EXPECT_FALSE(adopted.colorTag);
  EXPECT_EQ(adopted.rating, 9);
  EXPECT_EQ(adopted.movedBookmark, withBookmark.movedBookmark);
  EXPECT_FALSE(ShootingReviewRecord::adopting(portable, std::nullopt).movedBookmark);
}

TEST(PortableShootingReview, ColourTextIsTakenAsItIs) {
  // The same text that adopting() drops is kept here, since this type holds the colour as a plain
  // string. Its other keys are still required: leaving out userDeleted fails.
  const auto r = decodeJson<PortableShootingReview>(
      R"({"colorTag":"Red","pick":true,"rating":4,"reject":false,"userDeleted":false})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->colorTag, "Red");
  EXPECT_FALSE(decodeJson<PortableShootingReview>(R"({"pick":true,"rating":4,"reject":false})"));
  EXPECT_EQ(shootingReviewFilterFromRaw("picks"), ShootingReviewFilter::picks);
  // Filter names are matched with their letter case, so "Picks" gives no filter.
  EXPECT_FALSE(shootingReviewFilterFromRaw("Picks"));
  EXPECT_EQ(rawValue(ShootingReviewFilter::exactly5), "exactly5");
}

}  // namespace
}  // namespace kelmora
