// Guards the thumbnail file names shared by the overview, the viewer and RAW development: one safe
// component for any photo ID, and IDs that clean up alike still get different files.
#include "Shared/Overview/OverviewThumbnailFileName.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using ShootingStorageEngine::overviewThumbnailFileName;

TEST(OverviewThumbnailFileName, KnownNames) {
  EXPECT_EQ(overviewThumbnailFileName("IMG_0042.HEIC"), "IMG_0042_HEIC-d2dabdd4.jpg");
  EXPECT_EQ(overviewThumbnailFileName(""), "photo-811c9dc5.jpg");
  EXPECT_NE(overviewThumbnailFileName("IMG_0042.HEIC"), overviewThumbnailFileName("IMG_0042_HEIC"));
}

TEST(OverviewThumbnailFileName, BaseKeepsLettersMarksDigitsAndIsCut) {
  const struct {
    std::string photoID;
    std::string base;
  } cases[] = {
      {"a/b c", "a_b_c"},
      {"../../etc/passwd", "______etc_passwd"},
      {std::string(80, 'a'), std::string(72, 'a')},
      {"Fr\u00E9d\u00E9ric-\u00FC_1", "Fr\u00E9d\u00E9ric-\u00FC_1"},
      {"x\ny", "x_y"},
  };
  for (const auto& c : cases) {
    const std::string name = overviewThumbnailFileName(c.photoID);
    EXPECT_TRUE(name.starts_with(c.base + "-")) << name;
    EXPECT_TRUE(name.ends_with(".jpg")) << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace kelmora
