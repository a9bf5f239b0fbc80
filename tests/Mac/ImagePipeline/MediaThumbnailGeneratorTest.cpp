// Guards against a received-file thumbnail request completed twice or never (cancelled before its
// worker ran, cancelled after it finished, pending when the generator goes), a peer's oversized image
// decoded whole, thumbnails not at the asked pixel size, and an LRU cache that keeps more than its
// limits or drops the entry just used.
#include "Mac/ImagePipeline/MediaThumbnailGenerator.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Mac/ImagePipeline/MediaThumbnailCache.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;

// Writes a single-coloured picture to disk and returns its path. The stream is a temporary, so it
// is flushed and closed at the end of its statement and the file is complete before a generator
// opens it. The folder must already exist.
std::filesystem::path writeImage(const std::filesystem::path& folder, const std::string& name, int width,
                                 int height, ImageEncodeFormat format) {
  // Every byte is 200, alpha included. The product is computed as int before the cast; the largest
  // picture here needs 800 x 600 x 4 = 1,920,000 bytes.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4), 200);
  auto bitmap = ImageBitmap::fromStraightRGBA(width, height, rgba);
  EXPECT_TRUE(bitmap);
  auto bytes = ImageEncoder::encode(**bitmap, {.format = format});
  EXPECT_TRUE(bytes);
  auto path = folder / name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  return path;
}

// An empty image means either no answer yet or an answer with none; only calls tells the two
// apart, and also shows a second completion.
struct Outcome {
  int calls = 0;
  std::optional<ImageBitmapRef> image;
};

// The completion holds a reference, so the Outcome must outlive its request and must not move in
// memory while it is pending.
MediaThumbnailGenerator::Completion recordInto(Outcome& outcome) {
  return [&outcome](std::optional<ImageBitmapRef> image) {
    ++outcome.calls;
    outcome.image = std::move(image);
  };
}

TEST(MediaThumbnailGenerator, StillsAreShrunkToThePixelSizeAndEverythingElseGivesNone) {
  using Source = MediaThumbnailGenerator::Source;
  test::TempDir folder{"kelmora-thumbs"};
  // One picture is wider than tall and the next taller than wide, so the limit has to apply to the
  // longer side: 200 x 150 becomes 56 wide, 90 x 120 becomes 56 high.
  const auto jpeg = writeImage(folder.path(), "IMG_1.JPG", 200, 150, ImageEncodeFormat::jpeg);
  const auto png = writeImage(folder.path(), "shot.png", 90, 120, ImageEncodeFormat::png);
  const auto big = writeImage(folder.path(), "big.png", 300, 300, ImageEncodeFormat::png);
  // A camera's RAW file shows the preview it embedded; one without a preview has no thumbnail.
  const auto previewFile = writeImage(folder.path(), "preview.jpg", 200, 150, ImageEncodeFormat::jpeg);
  testing::RawFileOptions raw;
  std::ifstream previewBytes(previewFile, std::ios::binary);
  // istreambuf_iterator copies the bytes unchanged; istream_iterator would skip those that look
  // like whitespace and damage the JPEG.
  raw.previewJpeg.assign(std::istreambuf_iterator<char>(previewBytes), std::istreambuf_iterator<char>());
  raw.layout = testing::RawLayout::rawInSubIFD;
  const auto writeBytes = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return folder / name;
  };
  const auto dng = writeBytes("IMG_3.DNG", testing::dng(raw));
  const auto bareDng = writeBytes("bare.dng", testing::dng(64, 48, 1, 48));
  std::ofstream(folder / "notes.txt") << "not an image";
  std::ofstream(folder / "clip.mov") << "not a movie either";

  MediaThumbnailGenerator::Options options;
  // The limit is 89,999 against 90,000 pixels; the JPEG with 30,000 and the small PNG with 10,800
  // stay well below it.
  options.maxSourcePixels = 300 * 300 - 1;  // big.png is one pixel too many
  MediaThumbnailGenerator generator(options);
  struct Case {
    std::filesystem::path path;
    Source source;
    std::optional<int> longSide;
  };
  // A file of no known kind (a phone's "other") is still tried as an image.
  const std::vector<Case> cases = {{jpeg, Source::still, 56},
                                   {png, Source::still, 56},
                                   {png, Source::any, 56},
                                   {big, Source::still, std::nullopt},
                                   {dng, Source::still, 56},
                                   {dng, Source::any, 56},
                                   {bareDng, Source::still, std::nullopt},
                                   {folder / "notes.txt", Source::still, std::nullopt},
                                   {folder / "notes.txt", Source::any, std::nullopt},
                                   {folder / "gone.jpg", Source::still, std::nullopt},
                                   {folder.path(), Source::still, std::nullopt},
                                   {folder / "clip.mov", Source::video, std::nullopt}};
  // Sized once before any request starts, because growing the vector later would leave the
  // completions with dangling references.
  std::vector<Outcome> outcomes(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    generator.generate(cases[i].path, 56, cases[i].source, recordInto(outcomes[i]));
  }
  // Waits for at least one call each, not exactly one, so a double completion fails the count
  // below instead of running into the timeout.
  ASSERT_TRUE(MainQueue::runUntil(
      [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o.calls > 0; }); },
      10s));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path.filename().string());
    EXPECT_EQ(outcomes[i].calls, 1);
    // Must be an ASSERT: the size check below dereferences the image whenever a long side is
    // expected.
    ASSERT_EQ(outcomes[i].image.has_value(), cases[i].longSide.has_value());
    if (cases[i].longSide) {
      EXPECT_EQ(std::max((*outcomes[i].image)->width(), (*outcomes[i].image)->height()), *cases[i].longSide);
    }
  }
}

TEST(MediaThumbnailGenerator, EveryRequestCompletesOnceWhateverItsCancelMeets) {
  test::TempDir folder{"kelmora-thumbs"};
  const auto jpeg = writeImage(folder.path(), "IMG_2.JPG", 800, 600, ImageEncodeFormat::jpeg);
  // Declared outside the block so that completions arriving while the generator is destroyed, or
  // after, still have somewhere to write.
  std::vector<Outcome> outcomes(24);
  {
    MediaThumbnailGenerator generator;
    std::vector<std::shared_ptr<MediaThumbnailGenerator::Ticket>> tickets;
    for (auto& outcome : outcomes)
      tickets.push_back(
          generator.generate(jpeg, 56, MediaThumbnailGenerator::Source::still, recordInto(outcome)));
    // Cancelled before any worker could take them, cancelled twice, and one cancelled after it finished.
    for (std::size_t i = 0; i < tickets.size(); i += 3) tickets[i]->cancel();
    tickets[3]->cancel();
    // Request 1 is not among the multiples of three cancelled above, so it runs to its end and the
    // cancel after it meets a finished request.
    ASSERT_TRUE(MainQueue::runUntil([&] { return outcomes[1].calls > 0; }, 10s));
    tickets[1]->cancel();
    // Waiting inside the block keeps the generator alive until all have answered; otherwise its
    // destruction could answer for requests that never ran.
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o.calls > 0; }); },
        10s));
    tickets[2]->cancel();
  }
  // Lets a late second completion run before the counts are compared with one.
  MainQueue::runUntilIdle();
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i].calls, 1) << i;
    if (i % 3 == 0) {
      EXPECT_FALSE(outcomes[i].image) << "a request cancelled first completes with none";
    }
  }
  EXPECT_TRUE(outcomes[1].image) << "a cancel after the completion changes nothing";

  // Destroyed with requests still waiting: each of them completes, with none.
  std::vector<Outcome> pending(40);
  {
    MediaThumbnailGenerator generator;
    for (auto& outcome : pending)
      generator.generate(jpeg, 56, MediaThumbnailGenerator::Source::still, recordInto(outcome));
  }
  ASSERT_TRUE(MainQueue::runUntil(
      [&] { return std::all_of(pending.begin(), pending.end(), [](auto& o) { return o.calls > 0; }); }, 10s));
  MainQueue::runUntilIdle();
  // Only the count is checked, since a worker may have finished some requests before the generator
  // went.
  for (const auto& outcome : pending) EXPECT_EQ(outcome.calls, 1);
}

TEST(MediaThumbnailCache, KeysCostsAndLeastRecentlyUsedEviction) {
  EXPECT_EQ(MediaThumbnailCache::cacheKey("/p/a.jpg", 1700000000.5, 42, 28, 2),
            "/p/a.jpg|1700000000.5|42|28|20");
  // A missing time becomes 0.0, 27.6 points round to 28, and the scale is stored in tenths: 1.25
  // gives 12.5, rounded to 13.
  EXPECT_EQ(MediaThumbnailCache::cacheKey("/p/a.jpg", std::nullopt, 0, 27.6, 1.25), "/p/a.jpg|0.0|0|28|13");
  EXPECT_EQ(MediaThumbnailCache::cacheKey("/p/a.jpg", 12, 1, 28, 1), "/p/a.jpg|12.0|1|28|10");
  // Four bytes per pixel: 28 x 2 = 56 pixels a side, and 56 x 56 x 4 = 12,544. The tiny size below
  // still costs one whole pixel.
  EXPECT_EQ(MediaThumbnailCache::cost(28, 2), 12'544);
  EXPECT_EQ(MediaThumbnailCache::cost(0.1, 1), 4);

  std::vector<std::uint8_t> pixel(4, 255);
  auto image = *ImageBitmap::fromStraightRGBA(1, 1, pixel);
  MediaThumbnailCache cache;
  std::vector<std::string> keys;
  // Makes 81 keys: 80 to fill the cache and one more to force an eviction.
  for (int i = 0; i <= 80; ++i) keys.push_back(std::to_string(i) + ".jpg");
  for (int i = 0; i < 80; ++i) cache.insert(keys[i], image, MediaThumbnailCache::cost(28, 2));
  // find also renews the entry, so keys[1] becomes the oldest and is the one the next insert
  // drops.
  EXPECT_TRUE(cache.find(keys[0])) << "touching the oldest keeps it";
  cache.insert(keys[80], image, MediaThumbnailCache::cost(28, 2));
  EXPECT_EQ(cache.count(), 80u) << "the count binds at 28 pt";
  EXPECT_TRUE(cache.find(keys[0]));
  EXPECT_FALSE(cache.find(keys[1]));
  // Leaves room for only 100 bytes, less than one 12,544 entry, so all the others must go while
  // the new one stays.
  cache.insert("huge", image, MediaThumbnailCache::totalCostLimit - 100);
  EXPECT_LE(cache.totalCost(), MediaThumbnailCache::totalCostLimit);
  EXPECT_TRUE(cache.find("huge"));
}

}  // namespace
}  // namespace kelmora
