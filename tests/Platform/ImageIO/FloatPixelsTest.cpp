// Guards the kept pixel blocks against handing one buffer to two images at once, against keeping a
// released block beyond their limits (memory that never comes back) and against reusing a block of
// another size; and bitmaps made over unzeroed bytes against losing a release or taking too few bytes.
#include "Platform/ImageIO/FloatPixels.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {
namespace {

constexpr std::size_t blockSamples = PixelBlocks::minimumBytes / sizeof(float);

TEST(PixelBlocksTest, AReleasedBlockServesTheNextImageOfItsSizeOnly) {
  PixelBlocks::releaseAll();
  const float* first = nullptr;
  {
    FloatPixels a(blockSamples);
    first = a.data();
  }
  FloatPixels same(blockSamples);
  EXPECT_EQ(same.data(), first) << "the kept block is taken again";
  FloatPixels second(blockSamples);
  EXPECT_NE(second.data(), same.data()) << "a block is never handed out twice";
  FloatPixels other(blockSamples + 1);
  EXPECT_NE(other.data(), first);
  PixelBlocks::releaseAll();
}

TEST(PixelBlocksTest, TheShelfKeepsAtMostItsBlocksAndBytes) {
  PixelBlocks::releaseAll();
  std::vector<const float*> released;  // in the order they are given back
  {
    std::vector<FloatPixels> images;
    for (std::size_t i = 0; i < PixelBlocks::keptBlocks + 2; ++i) images.emplace_back(blockSamples);
    while (!images.empty()) {
      released.push_back(images.back().data());
      images.pop_back();
    }
  }
  // Only the last `keptBlocks` released stay, and they are taken again last first. What the two beyond
  // them went back to is the allocator's, which may well hand the same addresses out again, so the rest
  // is told by the shelf's count, not by addresses.
  EXPECT_EQ(PixelBlocks::keptCount(), PixelBlocks::keptBlocks);
  std::vector<FloatPixels> again;
  for (std::size_t i = 0; i < PixelBlocks::keptBlocks; ++i) {
    again.emplace_back(blockSamples);
    EXPECT_EQ(again.back().data(), released[released.size() - 1 - i]) << i;
  }
  EXPECT_EQ(PixelBlocks::keptCount(), 0u);
  again.emplace_back(blockSamples);
  EXPECT_EQ(PixelBlocks::keptCount(), 0u);
  PixelBlocks::releaseAll();
}

TEST(PixelBlocksTest, ABitmapOverUnzeroedBytesGivesItsLargeBlockBackBeforeItsHookRuns) {
  PixelBlocks::releaseAll();
  const int width = 2048, height = static_cast<int>(PixelBlocks::minimumBytes / (2048 * 4));
  const std::size_t bytes = std::size_t{2048} * 4 * static_cast<std::size_t>(height);
  auto pixels = ImageBitmap::Pixels::uninitialized(bytes);
  std::uint8_t* const block = pixels.data();
  for (std::size_t i = 0; i < bytes; ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  bool released = false;
  void* reusedInHook = nullptr;
  {
    auto bitmap = ImageBitmap::fromPremultipliedBGRA(width, height, std::size_t{2048} * 4, std::move(pixels),
                                                     {}, false, [&] {
                                                       released = true;
                                                       auto again = ImageBitmap::Pixels::uninitialized(bytes);
                                                       reusedInHook = again.data();
                                                     });
    ASSERT_TRUE(bitmap);
    ASSERT_EQ((*bitmap)->byteCount(), bytes);
    EXPECT_EQ((*bitmap)->pixels().data(), block) << "taken without a copy";
    EXPECT_EQ((*bitmap)->pixels()[12345], static_cast<std::uint8_t>(12345 * 7));
  }
  EXPECT_TRUE(released);
  EXPECT_EQ(reusedInHook, block) << "the block is back on the shelf when the hook runs";

  // Too few bytes for the rows, or none at all: refused, as with a byte vector.
  EXPECT_FALSE(
      ImageBitmap::fromPremultipliedBGRA(4, 4, 16, ImageBitmap::Pixels::uninitialized(63), {}, false));
  EXPECT_FALSE(ImageBitmap::fromPremultipliedBGRA(4, 4, 16, ImageBitmap::Pixels(), {}, false));
  const auto small =
      ImageBitmap::fromPremultipliedBGRA(4, 4, 16, ImageBitmap::Pixels::uninitialized(64), {}, false);
  ASSERT_TRUE(small);
  EXPECT_EQ((*small)->byteCount(), 64u);
  PixelBlocks::releaseAll();
}

}  // namespace
}  // namespace kelmora
