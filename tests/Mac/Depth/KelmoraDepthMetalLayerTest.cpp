// Guards the CPU stand-in of the GPU layer against a present pipeline that leaves part of the target
// unpainted, samples the frame off by a pixel or swaps colour channels, and against function names
// the renderer and the display surface look up going missing from the table.
#include "Mac/Depth/KelmoraDepthMetalLayer.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// 2 × 2 opaque pixels given as R, G, B.
ImageBitmapRef fourColours() {
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  return *ImageBitmap::fromStraightRGBA(2, 2, rgba);
}

TEST(KelmoraDepthMetalLayer, TheApplicationTableHoldsTheFiveFunctionsAPipelineNeedsBothOfItsOwn) {
  const auto& library = KelmoraDepthLibrary::application();
  using Kind = KelmoraDepthFunction::Kind;
  for (auto [name, kind] : {std::pair{"kelmoraDepthGather", Kind::compute},
                            {"kelmoraDepthSplat", Kind::compute},
                            {"kelmoraDepthComposite", Kind::compute},
                            {"kelmoraDepthPresentVertex", Kind::vertex},
                            {"kelmoraDepthPresentFragment", Kind::fragment}}) {
    const KelmoraDepthFunction* f = library.function(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->kind, kind) << name;
  }
  EXPECT_EQ(library.function("kelmoraDepthPresent"), nullptr);
  const auto* vertex = library.function("kelmoraDepthPresentVertex");
  const auto* fragment = library.function("kelmoraDepthPresentFragment");
  EXPECT_NE(KelmoraDepthRenderPipeline::make(vertex, fragment, KelmoraDepthPixelFormat::bgra8Unorm), nullptr);
  EXPECT_EQ(KelmoraDepthRenderPipeline::make(vertex, nullptr, KelmoraDepthPixelFormat::bgra8Unorm), nullptr);
  EXPECT_EQ(KelmoraDepthRenderPipeline::make(fragment, vertex, KelmoraDepthPixelFormat::bgra8Unorm), nullptr);
  EXPECT_EQ(KelmoraDepthRenderPipeline::make(vertex, fragment, KelmoraDepthPixelFormat::r32Float), nullptr);
  EXPECT_EQ(kelmoraDepthPixelFormatName(70), "rgba8Unorm");
  EXPECT_EQ(kelmoraDepthPixelFormatName(80), "bgra8Unorm");
  EXPECT_EQ(kelmoraDepthPixelFormatName(55), "format55");
}

TEST(KelmoraDepthMetalLayer, OneTriangleCoversTheWholeTargetWithTheFrameInEitherColourOrder) {
  const auto device = KelmoraDepthDevice::systemDefault();
  const auto frame = KelmoraDepthTexture::wrapping(fourColours(), device->registryID());
  ASSERT_EQ(frame->pixelFormat(), 80);  // the bitmap's own byte order
  const auto& library = *device->defaultLibrary();
  for (auto format : {KelmoraDepthPixelFormat::bgra8Unorm, KelmoraDepthPixelFormat::rgba8Unorm}) {
    const auto pipeline =
        KelmoraDepthRenderPipeline::make(library.function("kelmoraDepthPresentVertex"),
                                         library.function("kelmoraDepthPresentFragment"), format);
    auto target = KelmoraDepthTexture::target(8, 6, format, device->registryID());
    ASSERT_TRUE(pipeline->draw(*frame, *target, 3));
    const auto rgba = target->rgbaBytes();
    auto at = [&](int x, int y) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * 8 + x) * 4];
      return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, y)[3], 255) << x << "," << y;  // nothing left unpainted
    EXPECT_EQ(at(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(7, 0), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(at(0, 5), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(7, 5), (std::array<int, 4>{255, 255, 255, 255}));
    // A target in the other colour order is refused.
    auto other = KelmoraDepthTexture::target(4, 4,
                                             format == KelmoraDepthPixelFormat::bgra8Unorm
                                                 ? KelmoraDepthPixelFormat::rgba8Unorm
                                                 : KelmoraDepthPixelFormat::bgra8Unorm,
                                             device->registryID());
    EXPECT_FALSE(pipeline->draw(*frame, *other, 3));
  }
}

}  // namespace
}  // namespace kelmora
