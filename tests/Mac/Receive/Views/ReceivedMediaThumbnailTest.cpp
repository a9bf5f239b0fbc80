// Guards the thumbnails of received files: a received video that never shows its first frame (the row
// keeps the kind's icon for good).

#include "Mac/Receive/Views/ReceivedMediaThumbnail.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

TEST(ReceivedMediaThumbnail, AReceivedVideoShowsItsFirstFrame) {
  if (!testing::toolAvailable("ffmpeg") || !testing::toolAvailable("exiftool")) {
    GTEST_SKIP() << "needs ffmpeg and exiftool to make the video";
  }
  testing::ImageFixtures fixtures;
  const auto video = fixtures.video("IMG_0001.MOV", 0);
  ReceivedMediaThumbnail thumbnail(video.string(), MediaKind::video, 28);
  EXPECT_TRUE(MainQueue::runUntil([&] { return thumbnail.hasImage(); }, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace kelmora
