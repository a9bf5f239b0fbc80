// Guards the kept pixel blocks against handing one buffer to two images at once, against keeping a
// released block beyond their limits (memory that never comes back) and against reusing a block of
// another size.
#include "Platform/ImageIO/FloatPixels.hpp"

#include <gtest/gtest.h>

#include <vector>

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
  std::vector<const float*> released;
  {
    std::vector<FloatPixels> images;
    for (std::size_t i = 0; i < PixelBlocks::keptBlocks + 2; ++i) images.emplace_back(blockSamples);
    for (const auto& image : images) released.push_back(image.data());
  }
  // Only the last `keptBlocks` released stay; taking more than that gets new memory for the rest.
  std::vector<FloatPixels> again;
  int reused = 0;
  for (std::size_t i = 0; i < PixelBlocks::keptBlocks + 2; ++i) {
    again.emplace_back(blockSamples);
    for (const float* p : released) reused += again.back().data() == p ? 1 : 0;
  }
  EXPECT_EQ(reused, static_cast<int>(PixelBlocks::keptBlocks));
  PixelBlocks::releaseAll();
}

}  // namespace
}  // namespace kelmora
