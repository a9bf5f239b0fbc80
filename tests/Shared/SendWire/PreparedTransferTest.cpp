// Guards against a prepared transfer that announces something else than it carries: media types out of
// the fixed order, counts taken over components, an offer built by one path that differs from the
// other's, SVG or PDF sent to the photo library, and files from a phone read as the computer's kind.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/SendWire/IPhonePeerSourceFileClassification.hpp"
#include "Shared/SendWire/PreparedTransfer.hpp"

namespace kelmora {
namespace {

using Kind = PreparedMediaItemKind;

PreparedTransferItem item(std::string id, Kind kind, std::int64_t bytes) {
  return {id,
          kind,
          {{IPhonePeerSourceFileClassification::componentKind(kind), bytes,
            PreparedByteCountSource::fileAttributes, id, 0, id + ".bin", std::nullopt}}};
}

TEST(PreparedTransfer, MacOfferCountsItemsAndOrdersTypes) {
  const PreparedTransfer transfer{UUID::random(),
                                  {item("f", Kind::file, 5), item("v", Kind::video, 7),
                                   item("a", Kind::image, 11), item("b", Kind::image, 13)}};
  EXPECT_EQ(transfer.itemCount(), 4);
  EXPECT_EQ(transfer.totalByteCount(), 36);
  EXPECT_EQ(transfer.mediaTypes(), (std::vector<std::string>{"image", "video", "file"}));

  const auto offer = transfer.makeMacOffer("MAC", "Studio", "3.1");
  EXPECT_EQ(offer.itemCount, 4);
  EXPECT_EQ(offer.totalByteCount, 36);
  EXPECT_EQ(offer.mediaTypes, transfer.mediaTypes());
  EXPECT_EQ(offer.photoLibraryCompatibleCount, 3);
  EXPECT_EQ(offer.otherFileCount, 1);
  EXPECT_EQ(offer.senderPlatform, "macos");
  EXPECT_EQ(offer.appVersion, "3.1");
  EXPECT_EQ(offer.supportsResume, std::nullopt);
  EXPECT_TRUE(offer.offerUUID().has_value());

  // The local offer of the same items must be the same record but for its fresh identifier.
  auto local = IPhonePeerTransferOffer::makeLocal("MAC", "Studio", transfer.manifestItems());
  local.offerID = offer.offerID;
  local.appVersion = offer.appVersion;
  EXPECT_EQ(local, offer);
}

TEST(PreparedTransfer, EmptyTransferAndGeneralBuilder) {
  const PreparedTransfer empty{UUID::random(), {}};
  EXPECT_EQ(empty.totalByteCount(), 0);
  EXPECT_TRUE(empty.mediaTypes().empty());
  EXPECT_TRUE(empty.allByteCountsExact());
  const auto macOffer = empty.makeMacOffer("MAC", "Studio", std::nullopt);
  EXPECT_EQ(macOffer.photoLibraryCompatibleCount, 0);
  EXPECT_EQ(macOffer.otherFileCount, 0);
  EXPECT_FALSE(nlohmann::json(macOffer).contains("appVersion"));

  const PreparedTransfer one{UUID::random(), {item("a", Kind::image, 1)}};
  const auto first = one.makeOffer("I", "N", std::nullopt);
  EXPECT_NE(first.offerID, one.makeOffer("I", "N", std::nullopt).offerID);
  EXPECT_EQ(one.makeOffer("I", "N", std::nullopt, "X").offerID, "X");
  EXPECT_FALSE(nlohmann::json(first).contains("supportsResume"));
  EXPECT_FALSE(nlohmann::json(first).contains("senderPlatform"));
  EXPECT_EQ(one.makeOffer("I", "N", std::nullopt, std::nullopt, true).supportsResume, true);

  auto inexact = one;
  inexact.items[0].components[0].byteCountSource = PreparedByteCountSource::photoKitResourceFileSize;
  EXPECT_FALSE(inexact.allByteCountsExact());
}

TEST(PreparedTransfer, JsonLeavesOutAbsentFieldsAndRefusesUnknownKinds) {
  PreparedTransfer transfer{UUID::random(), {item("a", Kind::livePhoto, 3)}};
  transfer.items[0].components[0].filename.reset();
  const auto text = encodeJson(transfer);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("filename"), std::string::npos);
  EXPECT_EQ(text->find("resourceTypeHint"), std::string::npos);
  EXPECT_EQ(decodeJson<PreparedTransfer>(*text).value(), transfer);

  auto json = nlohmann::json::parse(*text);
  json["items"][0]["kind"] = "Image";
  EXPECT_FALSE(decodeJson<PreparedTransfer>(json.dump()).has_value());
  json["items"][0]["kind"] = "image";
  json["items"][0]["components"][0].erase("byteCountSource");
  EXPECT_FALSE(decodeJson<PreparedTransfer>(json.dump()).has_value());
}

TEST(PreparedTransfer, InboundKindsFromPeers) {
  const std::optional<std::string> mac = "macos", phone = "ios";
  EXPECT_EQ(parseInboundItemKind("file", mac, 10), Kind::file);
  EXPECT_EQ(parseInboundItemKind("file", mac, 9), std::nullopt);
  EXPECT_EQ(parseInboundItemKind("file", mac, std::nullopt), std::nullopt);
  EXPECT_EQ(parseInboundItemKind("file", phone, 10), std::nullopt);
  EXPECT_EQ(parseInboundItemKind("livePhoto", phone, std::nullopt), Kind::livePhoto);
  EXPECT_EQ(parseInboundItemKind("Image", phone, 10), std::nullopt);
  EXPECT_EQ(parseInboundItemKind(" image", phone, 10), std::nullopt);
}

struct ClassificationCase {
  const char* name;
  std::optional<std::string> mime;
  std::vector<std::string> ancestors;
  const char* filename;
  Kind expected;
};

TEST(IPhonePeerSourceFileClassification, TypeDecidesBeforeTheName) {
  const ClassificationCase cases[] = {
      {"jpeg by type", "image/jpeg", {}, "a.txt", Kind::image},
      {"svg is a file though an image", "image/svg+xml", {"application/xml"}, "a.svg", Kind::file},
      {"pdf", "application/pdf", {}, "a.jpg", Kind::file},
      {"heif exactly", "image/heif", {}, "a", Kind::image},
      {"raw through its parent", "image/x-canon-cr2", {"image/x-dcraw", "image/tiff"}, "a.cr2", Kind::image},
      {"dng without the parent", "image/x-adobe-dng", {}, "a.dng", Kind::image},
      {"quicktime", "video/quicktime", {}, "a", Kind::video},
      {"m4v", "video/x-m4v", {"video/mp4"}, "a.m4v", Kind::video},
      {"plain text", "text/plain", {}, "a.jpg", Kind::file},
      {"JPG by name", std::nullopt, {}, "DIR.X/IMG.JPG", Kind::image},
      {"Jpeg by name", std::nullopt, {}, "a.Jpeg", Kind::image},
      {"MOV by name", std::nullopt, {}, "a.MOV", Kind::video},
      {"no dot", std::nullopt, {}, "README", Kind::file},
      {"dot in folder only", std::nullopt, {}, "x.jpg/README", Kind::file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto type = c.mime ? UniformType::fromMime(*c.mime, c.ancestors) : std::nullopt;
    EXPECT_EQ(IPhonePeerSourceFileClassification::itemKind(type, c.filename), c.expected);
  }
  EXPECT_EQ(UniformType::fromMime("application/x-unknown"), std::nullopt);
  EXPECT_EQ(UniformType::identifierForMime("IMAGE/JPEG; q=1"), "public.jpeg");
}

}  // namespace
}  // namespace kelmora
