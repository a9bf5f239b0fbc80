// Guards against received-file thumbnails that are generated again on every showing (a cache miss on a
// hit), shown from the cache after the file was replaced, cached after the row went away, generated for
// a folder or a missing file, never tried again once a missing file arrives, or never loaded for a file
// of no known kind.
#include "Mac/ImagePipeline/MediaThumbnailLoader.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "Mac/ImagePipeline/MediaThumbnailCache.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// The generator's video reader stands in as a counter of generations: every video load that misses the
// cache calls it once.
struct CountingPosters {
  std::atomic<int> calls{0};
  std::atomic<int> lastPixelSize{0};

  MediaThumbnailGenerator::Options options() {
    MediaThumbnailGenerator::Options options;
    options.posterFrame = [this](const std::filesystem::path&,
                                 std::int32_t pixelSize) -> std::optional<ImageBitmapRef> {
      ++calls;
      lastPixelSize = pixelSize;
      std::vector<std::uint8_t> rgba(static_cast<std::size_t>(pixelSize * pixelSize * 4), 90);
      auto bitmap = ImageBitmap::fromStraightRGBA(pixelSize, pixelSize, rgba);
      if (!bitmap) return std::nullopt;
      return *bitmap;
    };
    return options;
  }
};

struct LoadOutcome {
  int calls = 0;
  std::optional<ImageBitmapRef> image;
};

LoadOutcome loadAndWait(MediaThumbnailLoader& loader, const std::string& path, MediaKind kind) {
  LoadOutcome outcome;
  loader.load(path, kind, 28, 2, [&outcome](std::optional<ImageBitmapRef> image) {
    ++outcome.calls;
    outcome.image = std::move(image);
  });
  EXPECT_TRUE(MainQueue::runUntil([&] { return outcome.calls > 0; }, 10s)) << path;
  MainQueue::runUntilIdle();
  return outcome;
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(MediaThumbnailLoader, GeneratesOncePerFileVersionAndNothingForWhatIsNoFile) {
  test::TempDir folder{"kelmora-thumb-loader"};
  CountingPosters posters;
  MediaThumbnailGenerator generator(posters.options());
  MediaThumbnailCache cache;
  MediaThumbnailLoader loader(generator, cache);
  const std::string clip = (folder / "IMG_0001.MOV").string();

  struct Case {
    const char* what;
    std::string path;
  };
  for (const Case& c : std::vector<Case>{
           {"an empty path", ""}, {"a folder", folder.path().string()}, {"a file not there (yet)", clip}}) {
    SCOPED_TRACE(c.what);
    const LoadOutcome outcome = loadAndWait(loader, c.path, MediaKind::video);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.image);
  }
  EXPECT_EQ(posters.calls, 0) << "nothing that is not a file reaches the generator";

  // The missing file arrives: the next showing loads it, at the row's pixel size.
  writeBytes(clip, "first version");
  EXPECT_TRUE(loadAndWait(loader, clip, MediaKind::video).image);
  EXPECT_EQ(posters.calls, 1);
  EXPECT_EQ(posters.lastPixelSize, 56);
  // Shown again: from the cache.
  EXPECT_TRUE(loadAndWait(loader, clip, MediaKind::video).image);
  EXPECT_EQ(posters.calls, 1);
  // Replaced under the same name with another size: a new key, a new generation.
  writeBytes(clip, "the second, longer version");
  EXPECT_TRUE(loadAndWait(loader, clip, MediaKind::video).image);
  EXPECT_EQ(posters.calls, 2);
  EXPECT_EQ(cache.count(), 2u);
}

TEST(MediaThumbnailLoader, ACancelledLoadNeitherAnswersNorCaches) {
  test::TempDir folder{"kelmora-thumb-loader"};
  CountingPosters posters;
  MediaThumbnailGenerator generator(posters.options());
  MediaThumbnailCache cache;
  MediaThumbnailLoader loader(generator, cache);
  const std::string clip = (folder / "IMG_0002.MOV").string();
  writeBytes(clip, "video");

  int cancelledCalls = 0;
  loader.load(clip, MediaKind::video, 28, 2, [&](auto) { ++cancelledCalls; })->cancel();
  // A load queued after it has run once this one answers.
  const LoadOutcome later = loadAndWait(loader, (folder / "absent.mov").string(), MediaKind::video);
  EXPECT_EQ(later.calls, 1);
  EXPECT_EQ(cancelledCalls, 0);
  EXPECT_EQ(cache.count(), 0u);
}

TEST(MediaThumbnailLoader, AFileOfNoKnownKindStillGetsItsPicture) {
  test::TempDir folder{"kelmora-thumb-loader"};
  std::vector<std::uint8_t> rgba(80 * 60 * 4, 180);
  auto bitmap = ImageBitmap::fromStraightRGBA(80, 60, rgba);
  ASSERT_TRUE(bitmap);
  auto png = ImageEncoder::encode(**bitmap, {.format = ImageEncodeFormat::png});
  ASSERT_TRUE(png);
  const auto picture = folder / "scan.dat";
  std::ofstream(picture, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  writeBytes(folder / "notes.txt", "plain words");

  MediaThumbnailGenerator generator;
  MediaThumbnailCache cache;
  MediaThumbnailLoader loader(generator, cache);
  EXPECT_TRUE(loadAndWait(loader, picture.string(), MediaKind::other).image);
  EXPECT_FALSE(loadAndWait(loader, (folder / "notes.txt").string(), MediaKind::other).image);
}

}  // namespace
}  // namespace kelmora
