// Guards against data races in the shared start-up of libvips and exiv2 and in their use from several
// conversion threads at once (the first calls of a process race to initialise both libraries).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageMetadataEditor.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Platform/ImageIO/VectorCodeLock.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

TEST(ImageIOConcurrency, ThreadsDecodeEditAndEncodeAtOnceFromAColdStart) {
  testing::ImageFixtures fixtures;
  const auto photo = fixtures.portraitJpeg();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        const auto decoded = ImageReader::decode(photo);
        if (!decoded) {
          ++failures;
          continue;
        }
        ImageMetadataEditor editor(decoded->info.metadata.blobs);
        editor.removeLocation();
        editor.setOrientation(1);
        const auto blobs = editor.blobs();
        const auto small = ImageTransform::resize(*decoded->bitmap, 20, 30);
        const auto format = t % 2 == 0 ? ImageEncodeFormat::jpeg : ImageEncodeFormat::png;
        if (!blobs || !small || !ImageEncoder::encode(**small, {.format = format, .metadata = *blobs}))
          ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// Every shrunk decode builds libvips' resamplers, which compile their vector code at build and free it when
// they are disposed. Threads that do little else put those compiles and frees side by side all the time,
// as a list of many small thumbnails does; the code memory they share must stay intact.
TEST(ImageIOConcurrency, ShrunkDecodesOnManyThreadsAtOnceEachGetTheirOwnPixels) {
  testing::ImageFixtures fixtures;
  std::ifstream file(fixtures.twoTone("two.jpg"), std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  const auto expected = ImageReader::decode(bytes, {.maxPixelSize = 25});
  ASSERT_TRUE(expected);
  const auto pixels = [](const ImageBitmap& bitmap) {
    return std::vector<std::uint8_t>(bitmap.pixels().begin(), bitmap.pixels().end());
  };
  const auto reference = pixels(*expected->bitmap);
  // Otherwise libvips runs without vector code and this proves nothing.
  ASSERT_TRUE(imageio::vectorCodeIsSerialised());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(8u, ProcessInfo::activeProcessorCount()); ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        const auto decoded = ImageReader::decode(bytes, {.maxPixelSize = 25});
        if (!decoded || pixels(*decoded->bitmap) != reference) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace kelmora
