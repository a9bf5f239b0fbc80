// Guards the thumbnails of received files: a received video that never shows its first frame (the row
// keeps the kind's icon for good), a row that loads while it is off screen or shows a load it gave up,
// and placeholders that do not say which kind of file the row holds.

#include "Mac/Receive/Views/ReceivedMediaThumbnail.hpp"

#include <QHBoxLayout>

#include <gtest/gtest.h>

#include <chrono>

#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Mac/ImagePipeline/MediaThumbnailCache.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

TEST(ReceivedMediaThumbnail, AReceivedVideoShowsItsFirstFrameOnceOnScreen) {
  ASSERT_TRUE(testing::toolsInstalled({"ffmpeg", "exiftool"}));
  testing::ImageFixtures fixtures;
  const auto video = fixtures.video("IMG_0001.MOV", 0);
  ReceivedMediaThumbnail thumbnail(video.string(), MediaKind::video, 28);
  MainQueue::runUntilIdle();
  EXPECT_FALSE(thumbnail.hasImage()) << "a row off screen loads nothing";
  thumbnail.show();
  EXPECT_TRUE(MainQueue::runUntil([&] { return thumbnail.hasImage(); }, 10s));
}

TEST(ReceivedMediaThumbnail, HidingGivesUpTheLoadAndShowingAgainStartsFromThePlaceholder) {
  testing::ImageFixtures fixtures;
  const auto photo = fixtures.twoTone("IMG_0002.JPG");
  MediaThumbnailGenerator generator;
  MediaThumbnailCache cache;
  MediaThumbnailLoader loader(generator, cache);
  ReceivedMediaThumbnail thumbnail(photo.string(), MediaKind::photo, 28, loader);
  thumbnail.show();
  thumbnail.hide();
  MainQueue::runUntilIdle();
  EXPECT_FALSE(thumbnail.hasImage());
  thumbnail.show();
  ASSERT_TRUE(MainQueue::runUntil([&] { return thumbnail.hasImage(); }, 10s));
  thumbnail.hide();
  thumbnail.show();
  EXPECT_FALSE(thumbnail.hasImage()) << "each showing begins with the placeholder";
  EXPECT_TRUE(MainQueue::runUntil([&] { return thumbnail.hasImage(); }, 10s)) << "then the cached picture";
}

TEST(ReceivedMediaThumbnail, EachKindHasItsPlaceholderAndOnlyMovingOnesABadge) {
  struct Case {
    MediaKind kind;
    std::string_view placeholder;
    std::string_view badge;
  };
  QWidget strip;
  auto* row = new QHBoxLayout(&strip);
  for (const Case& c : std::vector<Case>{{MediaKind::photo, "photo", ""},
                                         {MediaKind::video, "video", "video.fill"},
                                         {MediaKind::livePhoto, "livephoto", "livephoto"},
                                         {MediaKind::other, "photo.on.rectangle", ""}}) {
    EXPECT_EQ(ReceivedMediaThumbnail::placeholderSymbol(c.kind), c.placeholder);
    EXPECT_EQ(ReceivedMediaThumbnail::badgeSymbol(c.kind), c.badge);
    // Every symbol is one the interface can draw, whatever the desktop's theme holds.
    EXPECT_FALSE(tintedSymbolIcon(c.placeholder, Qt::black).isNull()) << c.placeholder;
    if (!c.badge.empty()) {
      EXPECT_FALSE(tintedSymbolIcon(c.badge, Qt::white).isNull()) << c.badge;
    }
    row->addWidget(new ReceivedMediaThumbnail("", c.kind, 28, &strip));
    row->addWidget(new ReceivedMediaThumbnail("", c.kind, 56, &strip));
  }
  strip.show();
  MainQueue::runUntilIdle();
  test::saveReceiveScreenshot(strip, "received-thumbnail-placeholders");
}

}  // namespace
}  // namespace kelmora
