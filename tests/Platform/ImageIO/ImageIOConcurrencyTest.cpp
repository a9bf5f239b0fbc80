// Guards against data races in the shared start-up of libvips and exiv2 and in their use from several
// conversion threads at once (the first calls of a process race to initialise both libraries).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageMetadataEditor.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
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

}  // namespace
}  // namespace kelmora
