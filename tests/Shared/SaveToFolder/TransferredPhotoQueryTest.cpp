// Guards the phone's "already on the computer" rule against sending a photo the computer has (a missed
// owner capture) and against withholding one it lacks (a name or key matched loosely).
#include "Shared/SaveToFolder/TransferredPhotoQuery.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using std::nullopt;

TEST(TransferredPhotoQuery, AnAssetCountsByItselfItsOwnerCaptureOrAnExactReceiptName) {
  const TransferredPhotoQuery query{
      .directReceived = {"asset-direct", "file:IMG_0042.HEIC"},
      .pipelineIdentities = {"asset-pipeline", "file:CAP-7"},
      .ownerCaptureIDs = {{"asset-owned", "IMG_0042.HEIC"},
                          {"asset-piped", "CAP-7"},
                          {"asset-lower", "img_0042.heic"},
                          {"asset-unknown", "CAP-9"}},
      .filenameReceipts = {"IMG_0007.JPG"},
  };
  const struct {
    const char* asset;
    std::optional<std::string_view> filename;
    bool expected;
  } cases[] = {
      {"asset-direct", nullopt, true},
      {"asset-pipeline", nullopt, true},
      {"asset-owned", nullopt, true},   // its capture's file came directly
      {"asset-piped", nullopt, true},   // its capture's file is in the pipeline
      {"asset-lower", nullopt, false},  // the capture identifier is used as stored
      {"asset-unknown", nullopt, false},
      {"asset-other", "IMG_0007.JPG", true},
      {"asset-other", "img_0007.jpg", false},   // no case folding
      {"asset-other", " IMG_0007.JPG", false},  // no trimming
      {"asset-other", nullopt, false},
      {"IMG_0007.JPG", nullopt, false},  // a name is not an identifier
  };
  for (const auto& c : cases) {
    EXPECT_EQ(query.isTransferred(c.asset, c.filename), c.expected)
        << c.asset << " " << c.filename.value_or("(none)");
  }
  EXPECT_FALSE(TransferredPhotoQuery{}.isTransferred("", ""));
  EXPECT_NE(query, TransferredPhotoQuery{});
}

}  // namespace
}  // namespace kelmora
