// Guards against a receiver that trusts what a sender declares: offers outside the limits, counts that
// do not add up, files sent by senders that may not send them, manifests whose bytes differ from the
// offer, and photo-library choices for batches that hold plain files.
#include <gtest/gtest.h>

#include <functional>

#include "Shared/SendWire/IPhonePeerManifestValidator.hpp"
#include "Shared/SendWire/IPhonePeerTransferOfferValidator.hpp"

namespace kelmora {
namespace {

using std::nullopt;
using Offer = IPhonePeerTransferOffer;
using Counts = std::optional<std::int64_t>;

const std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

Offer baseOffer() {
  Offer offer;
  offer.offerID = id;
  offer.senderInstallationID = "MAC-1";
  offer.senderDisplayName = "Studio";
  offer.itemCount = 5;
  offer.totalByteCount = 100;
  offer.mediaTypes = {"image", "video"};
  return offer;
}

std::string repeat(std::string_view unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(IPhonePeerTransferOfferValidatorTest, RefusesOffersOutsideTheLimits) {
  struct Case {
    const char* name;
    std::function<void(Offer&)> change;
    bool valid;
  };
  const Case cases[] = {
      {"the base offer", [](Offer&) {}, true},
      {"lower-case identifier", [](Offer& o) { o.offerID = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"; }, true},
      {"identifier not a UUID", [](Offer& o) { o.offerID = "offer-1"; }, false},
      {"blank installation id", [](Offer& o) { o.senderInstallationID = " \n"; }, false},
      {"installation id of 65", [](Offer& o) { o.senderInstallationID = repeat("i", 65); }, false},
      {"display name of 64 in blanks",
       [](Offer& o) { o.senderDisplayName = "  " + repeat("\u00e9", 64) + " "; }, true},
      {"display name of 65", [](Offer& o) { o.senderDisplayName = repeat("n", 65); }, false},
      {"64 emoji characters", [](Offer& o) { o.senderDisplayName = repeat("\U0001F1E9\U0001F1EA", 64); },
       true},
      {"item count 0", [](Offer& o) { o.itemCount = 0; }, false},
      {"item count 1", [](Offer& o) { o.itemCount = 1; }, true},
      {"item count 500", [](Offer& o) { o.itemCount = 500; }, true},
      {"item count 501", [](Offer& o) { o.itemCount = 501; }, false},
      {"bytes -1", [](Offer& o) { o.totalByteCount = -1; }, false},
      {"bytes 0", [](Offer& o) { o.totalByteCount = 0; }, true},
      {"bytes at the limit", [](Offer& o) { o.totalByteCount = 100000000000; }, true},
      {"bytes past the limit", [](Offer& o) { o.totalByteCount = 100000000001; }, false},
      {"no media types", [](Offer& o) { o.mediaTypes.clear(); }, true},
      {"nine media types", [](Offer& o) { o.mediaTypes.assign(9, "image"); }, false},
      {"blank media type", [](Offer& o) { o.mediaTypes.push_back(" "); }, false},
      {"media type of 33", [](Offer& o) { o.mediaTypes.push_back(repeat("m", 33)); }, false},
      {"app version of 17", [](Offer& o) { o.appVersion = repeat("1", 17); }, false},
      {"unknown platform", [](Offer& o) { o.senderPlatform = "android"; }, false},
      {"library count past items", [](Offer& o) { o.photoLibraryCompatibleCount = 6; }, false},
      {"negative file count", [](Offer& o) { o.otherFileCount = -1; }, false},
      {"counts adding up", [](Offer& o) { o.photoLibraryCompatibleCount = 3, o.otherFileCount = 2; }, true},
      {"counts not adding up",
       [](Offer& o) { o.photoLibraryCompatibleCount = 3, o.otherFileCount = 2, o.itemCount = 6; }, false},
  };
  for (const auto& c : cases) {
    auto offer = baseOffer();
    c.change(offer);
    EXPECT_EQ(IPhonePeerTransferOfferValidator::validate(offer).has_value(), c.valid) << c.name;
  }
}

TEST(IPhonePeerTransferOfferValidatorTest, NormalisesWhatItAccepts) {
  auto offer = baseOffer();
  offer.senderInstallationID = " MAC-1\n";
  offer.senderDisplayName = "  Studio  ";
  offer.mediaTypes = {" JPEG ", "heic"};
  offer.appVersion = " 1.0";
  offer.senderPlatform = " IOS ";
  offer.supportsResume = false;
  const auto normalised = IPhonePeerTransferOfferValidator::validate(offer);
  ASSERT_TRUE(normalised.has_value());
  EXPECT_EQ(normalised->senderInstallationID, "MAC-1");
  EXPECT_EQ(normalised->senderDisplayName, "Studio");
  EXPECT_EQ(normalised->mediaTypes, (std::vector<std::string>{"JPEG", "heic"}));
  EXPECT_EQ(normalised->appVersion, " 1.0");
  EXPECT_EQ(normalised->senderPlatform, "ios");
  EXPECT_EQ(normalised->supportsResume, nullopt);
  offer.supportsResume = true;
  EXPECT_EQ(IPhonePeerTransferOfferValidator::validate(offer)->supportsResume, true);

  EXPECT_TRUE(IPhonePeerTransferOfferValidator::offerIDsMatch(id, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
  EXPECT_FALSE(IPhonePeerTransferOfferValidator::offerIDsMatch(id, "offer-1"));
  EXPECT_FALSE(IPhonePeerTransferOfferValidator::offerIDsMatch("offer-1", "offer-1"));
}

TEST(IPhonePeerTransferOfferTest, PhotoRulesDecideTheLibraryDestination) {
  struct Case {
    std::vector<std::string> types;
    std::int64_t items;
    Counts library, files;
    bool photosOnly, libraryEnabled;
    std::int64_t resolvedFiles, resolvedLibrary;
  };
  const Case cases[] = {
      {{}, 3, nullopt, nullopt, false, false, 3, 0},
      {{"JPEG ", "heic"}, 4, nullopt, nullopt, true, true, 0, 4},
      {{"livePhoto"}, 2, nullopt, nullopt, true, true, 0, 2},
      {{" LIVEPHOTO"}, 2, nullopt, nullopt, true, true, 0, 2},
      {{"image", "file"}, 2, 2, 0, false, false, 0, 2},
      {{"video"}, 2, nullopt, 0, false, true, 0, 2},
      {{"video", "pdf"}, 3, nullopt, nullopt, false, false, 3, 0},
      {{"image"}, 0, nullopt, nullopt, true, false, 0, 0},
      {{"image"}, 5, 3, nullopt, true, false, 2, 3},
      {{"image"}, 5, 5, nullopt, true, true, 0, 5},
      {{"image"}, 5, nullopt, 2, true, false, 2, 3},
      {{"image"}, 2, 7, nullopt, true, false, 0, 7},  // never below 0
  };
  for (const auto& c : cases) {
    auto offer = baseOffer();
    offer.mediaTypes = c.types;
    offer.itemCount = c.items;
    offer.photoLibraryCompatibleCount = c.library;
    offer.otherFileCount = c.files;
    SCOPED_TRACE(testing::PrintToString(c.types) + " items " + std::to_string(c.items));
    EXPECT_EQ(offer.isPhotosOnly(), c.photosOnly);
    EXPECT_EQ(offer.photosDestinationEnabled(), c.libraryEnabled);
    EXPECT_EQ(offer.resolvedOtherFileCount(), c.resolvedFiles);
    EXPECT_EQ(offer.resolvedPhotoLibraryCompatibleCount(), c.resolvedLibrary);
  }

  const std::pair<std::optional<std::string>, PeerPlatform> platforms[] = {{" MacOS\n", PeerPlatform::macos},
                                                                           {"ios", PeerPlatform::ios},
                                                                           {"linux", PeerPlatform::ios},
                                                                           {nullopt, PeerPlatform::ios}};
  for (const auto& [text, platform] : platforms) {
    auto offer = baseOffer();
    offer.senderPlatform = text;
    EXPECT_EQ(offer.resolvedSenderPlatform(), platform);
    EXPECT_EQ(offer.isMacOSSender(), platform == PeerPlatform::macos);
  }
}

struct Batch {
  IPhonePeerMediaManifest manifest;
  Offer offer;
  IPhonePeerReceiveDestination destination = FilesFolderDestination{};
  PeerPlatform platform = PeerPlatform::macos;
  std::optional<std::uint16_t> protocolMax = 10;
};

Batch baseBatch() {
  Batch batch;
  batch.offer = baseOffer();
  batch.offer.itemCount = 2;
  batch.offer.totalByteCount = 30;
  batch.manifest.offerID = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
  batch.manifest.items = {{0, "livePhoto", {{"image", "a.heic", 10}, {"pairedVideo", "a.mov", 15}}, "L1"},
                          {1, "image", {{"image", "b.jpg", 5}}, nullopt}};
  batch.manifest.totalByteCount = 30;
  return batch;
}

void addFile(Batch& b) {
  b.manifest.items.push_back({2, "file", {{"file", "c.pdf", 0}}, nullopt});
  b.offer.itemCount = 3;
}

TEST(IPhonePeerManifestValidatorTest, JudgesAManifestAgainstItsOffer) {
  struct Case {
    const char* name;
    std::function<void(Batch&)> change;
    bool valid;
  };
  const Case cases[] = {
      {"the base batch", [](Batch&) {}, true},
      {"another offer", [](Batch& b) { b.manifest.offerID = "0E5D3A4B-1C2D-4E5F-8A9B-0C1D2E3F4A5B"; }, false},
      {"fewer items than offered", [](Batch& b) { b.manifest.items.pop_back(); }, false},
      {"total differs from the offer", [](Batch& b) { b.manifest.totalByteCount = 31; }, false},
      {"components one byte short", [](Batch& b) { b.manifest.items[1].components[0].byteCount = 4; }, false},
      {"item kind with a capital", [](Batch& b) { b.manifest.items[1].kind = "Image"; }, false},
      {"item without components", [](Batch& b) { b.manifest.items[1].components.clear(); }, false},
      {"file component in a media item", [](Batch& b) { b.manifest.items[1].components[0].kind = "file"; },
       false},
      {"negative component",
       [](Batch& b) {
         b.manifest.items[0].components[0].byteCount = -5;
         b.manifest.items[0].components[1].byteCount = 30;
       },
       false},
      {"file from a computer at 10 into a folder", [](Batch& b) { addFile(b); }, true},
      {"file from a phone", [](Batch& b) { addFile(b), b.platform = PeerPlatform::ios; }, false},
      {"file from a computer at 9", [](Batch& b) { addFile(b), b.protocolMax = 9; }, false},
      {"file from a computer without a version", [](Batch& b) { addFile(b), b.protocolMax = nullopt; },
       false},
      {"file into the photo library", [](Batch& b) { addFile(b), b.destination = IPhonePeerPhotoLibrary{}; },
       false},
      {"image component in a file item",
       [](Batch& b) { addFile(b), b.manifest.items[2].components[0].kind = "image"; }, false},
      {"media into the photo library", [](Batch& b) { b.destination = IPhonePeerPhotoLibrary{}; }, true},
      {"file count differs", [](Batch& b) { b.offer.otherFileCount = 1; }, false},
      {"library count matches",
       [](Batch& b) { b.offer.photoLibraryCompatibleCount = 2, b.offer.otherFileCount = 0; }, true},
      {"library count differs", [](Batch& b) { b.offer.photoLibraryCompatibleCount = 1; }, false},
      {"empty batch with bytes",
       [](Batch& b) {
         b.manifest.items.clear(), b.offer.itemCount = 0,
                                   b.manifest.totalByteCount = b.offer.totalByteCount = 5;
       },
       false},
      {"overflowing components",
       [](Batch& b) {
         b.manifest.items[0].components[0].byteCount = std::numeric_limits<std::int64_t>::max();
       },
       false},
  };
  for (const auto& c : cases) {
    auto b = baseBatch();
    c.change(b);
    const auto result =
        IPhonePeerManifestValidator::validate(b.manifest, b.offer, b.destination, b.platform, b.protocolMax);
    EXPECT_EQ(result == IPhonePeerManifestValidation::ok, c.valid) << c.name;
  }
}

}  // namespace
}  // namespace kelmora
