// Guards the CPU refocus against the faults a user sees at once: a subject that blurs when focused on,
// a background that stays sharp at a wide aperture, the subject's colour bleeding into the blurred
// background (a halo), a blur strength that changes nothing, frames of the wrong photo or size, and
// debug overlays that show another mask than their own.
#include "Mac/Depth/KelmoraDepthBokehRenderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Mac/Depth/KelmoraDepthAwareRenderer.hpp"
#include "Shared/Depth/KelmoraMapSample.hpp"

namespace kelmora {
namespace {

constexpr int kWidth = 800, kHeight = 600, kMapWidth = 200, kMapHeight = 150;

bool inSquare(double u, double v) {
  return u >= 0.35 && u < 0.65 && v >= 0.3 && v < 0.7;
}

// A checker ground (blue-grey) and an orange checker square in front of it.
ImageBitmapRef scenePhoto() {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool subject = inSquare((x + 0.5) / kWidth, (y + 0.5) / kHeight);
      // Fine detail on the subject (so any blur of it shows), coarser on the ground (so the blur's
      // growth with the aperture shows).
      const bool check = subject ? ((x / 2) + (y / 2)) % 2 == 0 : ((x / 12) + (y / 12)) % 2 == 0;
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      p[0] = subject ? (check ? 230 : 120) : (check ? 200 : 40);
      p[1] = subject ? (check ? 160 : 60) : (check ? 210 : 60);
      p[2] = subject ? (check ? 90 : 30) : (check ? 220 : 90);
      p[3] = 255;
    }
  }
  return *ImageBitmap::fromStraightRGBA(kWidth, kHeight, rgba);
}

KelmoraDisparityMap sceneMap(bool asDepth = false) {
  KelmoraDisparityMap map;
  map.width = kMapWidth;
  map.height = kMapHeight;
  for (int y = 0; y < kMapHeight; ++y) {
    for (int x = 0; x < kMapWidth; ++x) {
      const float disparity = inSquare((x + 0.5) / kMapWidth, (y + 0.5) / kMapHeight) ? 1.0f : 0.2f;
      map.values.push_back(asDepth ? 1.2f - disparity : disparity);
    }
  }
  map.typeFourCC = asDepth ? "fdep" : "fdis";
  KelmoraDisparityStatistics::of(map.values).applyTo(map);
  return map;
}

KelmoraMatteSet sceneMattes() {
  KelmoraMatteMap matte;
  matte.width = kMapWidth;
  matte.height = kMapHeight;
  for (int y = 0; y < kMapHeight; ++y) {
    for (int x = 0; x < kMapWidth; ++x)
      matte.values.push_back(inSquare((x + 0.5) / kMapWidth, (y + 0.5) / kMapHeight) ? 1.0f : 0.0f);
  }
  matte.pixelFormat = "L008";
  KelmoraMatteSet set;
  set.portrait = matte;
  return set;
}

struct Scene {
  ImageBitmapRef photo = scenePhoto();
  KelmoraDisparityMap map = sceneMap();
  KelmoraMatteSet mattes = sceneMattes();
};

KelmoraDepthEdit focused(float disparity, float aperture, float strength = 1) {
  return {{0.5, 0.5}, disparity, aperture, strength};
}

std::array<int, 3> rgbAt(const ImageBitmap& b, int x, int y) {
  const std::uint8_t* p =
      b.pixels().data() + static_cast<std::size_t>(y) * b.stride() + static_cast<std::size_t>(x) * 4;
  return {p[2], p[1], p[0]};  // stored B, G, R, A
}

// Variance of the ground far from the square, in 8-bit codes squared: the checker's energy above
// its mean, which blur removes.
double groundDetail(const ImageBitmap& b) {
  double sum = 0, squares = 0;
  long n = 0;
  for (int y = 10; y < 120; ++y) {
    for (int x = 10; x < b.width() - 11; ++x) {
      const auto a = rgbAt(b, x, y);
      for (int k = 0; k < 3; ++k) {
        sum += a[k];
        squares += static_cast<double>(a[k]) * a[k];
      }
      n += 3;
    }
  }
  const double mean = sum / n;
  return squares / n - mean * mean;
}

double squarePsnr(const ImageBitmap& a, const ImageBitmap& b) {
  double sum = 0;
  long n = 0;
  for (int y = static_cast<int>(0.3 * kHeight) + 8; y < static_cast<int>(0.7 * kHeight) - 8; ++y) {
    for (int x = static_cast<int>(0.35 * kWidth) + 8; x < static_cast<int>(0.65 * kWidth) - 8; ++x) {
      const auto p = rgbAt(a, x, y), q = rgbAt(b, x, y);
      for (int k = 0; k < 3; ++k) sum += (p[k] - q[k]) * (p[k] - q[k]);
      n += 3;
    }
  }
  const double mse = sum / n;
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

KelmoraDepthRenderResult render(KelmoraDepthBokehRenderer& renderer, const Scene& scene,
                                const KelmoraDepthEdit& edit,
                                KelmoraDepthRenderMode mode = KelmoraDepthRenderMode::depthPlusMattes,
                                const KelmoraDisparityMap* map = nullptr) {
  return renderer.render("shoot:photo-1", scene.photo, map ? *map : scene.map, scene.mattes, edit, mode,
                         KelmoraDepthDebugOverlay::none, std::nullopt);
}

TEST(KelmoraDepthBokehRenderer, FocusedSubjectStaysSharpWhileGroundBlursWithAperture) {
  Scene scene;
  KelmoraDepthBokehRenderer renderer;
  const auto prepared = renderer.prepare("shoot:photo-1", scene.photo, scene.map, scene.mattes);
  ASSERT_EQ(renderer.frameStatus("shoot:photo-1", kWidth, kHeight), std::make_pair(true, true));
  ASSERT_FALSE(prepared.logs.empty());
  EXPECT_TRUE(prepared.logs[0].starts_with("MAC DEPTH CACHE image=photo-1 preview=800x600"))
      << prepared.logs[0];

  const double sharpDetail = groundDetail(*scene.photo);
  double previous = -1;
  for (float aperture : {1.4f, 2.8f, 5.6f, 8.0f, 16.0f}) {
    const auto result = render(renderer, scene, focused(1.0f, aperture));
    ASSERT_TRUE(result.image) << "f/" << aperture;
    EXPECT_GE(squarePsnr(*result.image, *scene.photo), 40.0) << "f/" << aperture;
    const double detail = groundDetail(*result.image);
    if (aperture == 1.4f) {
      EXPECT_LE(detail, 0.2 * sharpDetail);
    }
    // Wide apertures may all blur fully; a narrower one never keeps less than a wider one.
    EXPECT_GE(detail + 0.5, previous) << "f/" << aperture << " keeps less detail than a wider aperture";
    previous = detail;
  }
  EXPECT_LT(previous, sharpDetail);
  EXPECT_GT(previous, 2 * groundDetail(*render(renderer, scene, focused(1.0f, 1.4f)).image));
}

TEST(KelmoraDepthBokehRenderer, SubjectColourDoesNotBleedIntoTheBlurredGround) {
  Scene scene;
  KelmoraDepthBokehRenderer renderer;
  renderer.prepare("shoot:photo-1", scene.photo, scene.map, scene.mattes);
  const auto matte = render(renderer, scene, focused(1.0f, 1.4f));
  const auto depthOnly = render(renderer, scene, focused(1.0f, 1.4f), KelmoraDepthRenderMode::depthOnly);
  ASSERT_TRUE(matte.image && depthOnly.image);
  EXPECT_NE(std::find_if(
                depthOnly.logs.begin(), depthOnly.logs.end(),
                [](const std::string& l) { return l.starts_with("MAC DEPTH MATTE RENDER mode=depthOnly "); }),
            depthOnly.logs.end());

  // The ground colour far from the square, and the worst deviation from it in a band 5…30 px
  // to the left of the square's edge.
  auto worstHalo = [](const ImageBitmap& b) {
    const auto far = rgbAt(b, 40, kHeight / 2);
    int worst = 0;
    const int edge = static_cast<int>(0.35 * kWidth);
    for (int x = edge - 30; x <= edge - 5; ++x) {
      for (int y = kHeight / 2 - 20; y < kHeight / 2 + 20; ++y) {
        const auto p = rgbAt(b, x, y);
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(p[k] - far[k]));
      }
    }
    return worst;
  };
  EXPECT_LE(worstHalo(*matte.image), 10);
  // Without subject protection the square's orange spreads over the ground: the check can see a halo.
  EXPECT_GT(worstHalo(*depthOnly.image), 20);
}

TEST(KelmoraDepthBokehRenderer, BlurStrengthChangesThePicture) {
  Scene scene;
  KelmoraDepthBokehRenderer renderer;
  renderer.prepare("shoot:photo-1", scene.photo, scene.map, scene.mattes);
  for (auto mode : {KelmoraDepthRenderMode::depthPlusMattes, KelmoraDepthRenderMode::depthOnly}) {
    const auto weak = render(renderer, scene, focused(1.0f, 11.0f, 0.25f), mode);
    const auto strong = render(renderer, scene, focused(1.0f, 11.0f, 1.5f), mode);
    ASSERT_TRUE(weak.image && strong.image);
    EXPECT_GT(groundDetail(*weak.image), 1.5 * groundDetail(*strong.image)) << rawText(mode);
  }
}

TEST(KelmoraDepthBokehRenderer, DepthMapRendersAsItsDisparityTwin) {
  Scene scene;
  const KelmoraDisparityMap depth = sceneMap(true);
  KelmoraDepthBokehRenderer a, b;
  a.prepare("shoot:photo-1", scene.photo, scene.map, scene.mattes);
  b.prepare("shoot:photo-1", scene.photo, depth, scene.mattes);
  const auto fromDisparity = render(a, scene, focused(1.0f, 2.8f));
  const auto fromDepth =
      render(b, scene, focused(0.2f, 2.8f), KelmoraDepthRenderMode::depthPlusMattes, &depth);
  ASSERT_TRUE(fromDisparity.image && fromDepth.image);
  int worst = 0;
  for (int y = 0; y < kHeight; y += 3) {
    for (int x = 0; x < kWidth; x += 3) {
      const auto p = rgbAt(*fromDisparity.image, x, y), q = rgbAt(*fromDepth.image, x, y);
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(p[k] - q[k]));
    }
  }
  EXPECT_LE(worst, 1);
}

TEST(KelmoraDepthBokehRenderer, FrameCacheKeepsOnePhotoAndRefusesThumbnails) {
  Scene scene;
  KelmoraDepthBokehRenderer renderer;
  std::vector<std::uint8_t> small(320 * 240 * 4, 200);
  const auto thumb = *ImageBitmap::fromStraightRGBA(320, 240, small);
  const auto refused = renderer.prepare("a", thumb, scene.map, scene.mattes);
  ASSERT_EQ(refused.logs.size(), 1u);
  EXPECT_EQ(
      refused.logs[0],
      "MAC DEPTH SOURCE photoID=a sourceDimensions=320x240 interactiveDimensions=0x0 sourceAccepted=false "
      "reason=filmstripThumb");
  EXPECT_EQ(renderer.frameStatus("a", 320, 240), std::make_pair(false, false));

  renderer.prepare("a", scene.photo, scene.map, scene.mattes);
  renderer.prepare("b", scene.photo, scene.map, scene.mattes);
  EXPECT_EQ(renderer.frameStatus("a", kWidth, kHeight), std::make_pair(false, false));
  EXPECT_EQ(renderer.frameStatus("b", kWidth, kHeight), std::make_pair(true, true));
  EXPECT_EQ(renderer.frameStatus("b", kWidth + 1, kHeight), std::make_pair(false, false));
  // A render of an evicted photo has nothing to show.
  EXPECT_FALSE(renderer
                   .render("a", scene.photo, scene.map, scene.mattes, focused(1, 2.8f),
                           KelmoraDepthRenderMode::depthPlusMattes, KelmoraDepthDebugOverlay::none,
                           std::nullopt)
                   .image);
  // Preparing again from the same size when the frame is complete does nothing.
  EXPECT_TRUE(renderer.prepare("b", scene.photo, scene.map, scene.mattes).logs.empty());
  EXPECT_EQ(KelmoraDepthBokehRenderer::shortID("abc:0123456789"), "01234567");
  EXPECT_EQ(KelmoraDepthBokehRenderer::shortID("0123"), "0123");
}

// The next photo's frame is built in the memory of the one it replaces: nothing of the old photo may
// show through, so it renders exactly as on a renderer that never held another photo.
TEST(KelmoraDepthBokehRenderer, TheNextPhotoRendersAsOnAFreshRendererWhenItReusesTheOldFramesMemory) {
  Scene scene;
  // The photo before: another picture and another depth layout (its square far, its ground near).
  Scene before;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(kWidth) * kHeight * 4, 255);
  for (std::size_t i = 0; i < grey.size(); i += 4) grey[i] = static_cast<std::uint8_t>(i % 251);
  before.photo = *ImageBitmap::fromStraightRGBA(kWidth, kHeight, grey);
  for (float& v : before.map.values) v = 1.2f - v;
  KelmoraDisparityStatistics::of(before.map.values).applyTo(before.map);
  for (std::size_t i = 0; i < before.mattes.portrait->values.size(); ++i)
    before.mattes.portrait->values[i] = i % kMapWidth < kMapWidth / 3 ? 1.0f : 0.0f;

  KelmoraDepthBokehRenderer reused;
  reused.prepare("shoot:photo-0", before.photo, before.map, before.mattes);
  ASSERT_TRUE(reused
                  .render("shoot:photo-0", before.photo, before.map, before.mattes, focused(0.2f, 1.4f),
                          KelmoraDepthRenderMode::depthPlusMattes, KelmoraDepthDebugOverlay::none,
                          std::nullopt)
                  .image);
  reused.prepare("shoot:photo-1", scene.photo, scene.map, scene.mattes);
  KelmoraDepthBokehRenderer fresh;
  fresh.prepare("shoot:photo-1", scene.photo, scene.map, scene.mattes);
  // Focus between the planes too, where every plane of the frame (levels, plate, edges) shows.
  for (const auto& edit : {focused(1, 1.4f), focused(0.6f, 4), focused(0.2f, 2.8f)}) {
    for (const auto mode : {KelmoraDepthRenderMode::depthPlusMattes, KelmoraDepthRenderMode::depthOnly}) {
      const auto a = render(reused, scene, edit, mode).image;
      const auto b = render(fresh, scene, edit, mode).image;
      ASSERT_TRUE(a && b);
      ASSERT_EQ(a->byteCount(), b->byteCount());
      EXPECT_EQ(std::memcmp(a->pixels().data(), b->pixels().data(), a->byteCount()), 0)
          << "focus " << edit.focusDisparity << " mode " << static_cast<int>(mode);
    }
  }
  // The protection map's four planes, drawn as their overlays.
  for (const auto overlay : {KelmoraDepthDebugOverlay::subject, KelmoraDepthDebugOverlay::boundary,
                             KelmoraDepthDebugOverlay::depthEdge, KelmoraDepthDebugOverlay::finalEdge}) {
    auto drawn = [&](KelmoraDepthBokehRenderer& renderer) {
      return renderer
          .render("shoot:photo-1", scene.photo, scene.map, scene.mattes, focused(1, 1.4f),
                  KelmoraDepthRenderMode::depthPlusMattes, overlay, std::nullopt)
          .image;
    };
    const auto a = drawn(reused), b = drawn(fresh);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::memcmp(a->pixels().data(), b->pixels().data(), a->byteCount()), 0)
        << "overlay " << static_cast<int>(overlay);
  }
  EXPECT_EQ(reused.frameStatus("shoot:photo-0", kWidth, kHeight), std::make_pair(false, false));
}

// What each debug overlay shows of the scene (focus on the square at f/4, so the ground lies a full
// blur away): the colour on the square and on the ground, or the photo itself where the overlay lets it
// through. A mask that is drawn inverted, over the wrong base or from the wrong plane shows here.
TEST(KelmoraDepthBokehRenderer, EachOverlayShowsItsMaskOnTheSquareAndTheGround) {
  using RGB = std::array<int, 3>;
  const RGB photo{200, 210, 220}, black{0, 0, 0}, white{255, 255, 255};
  struct Case {
    KelmoraDepthDebugOverlay overlay;
    std::optional<RGB> square, ground;  // none: not checked
    bool groundIsPhoto = false;
  };
  const Case cases[] = {
      {KelmoraDepthDebugOverlay::blurAmount, black, white},  // sharp on the focus, fully blurred beyond
      {KelmoraDepthDebugOverlay::disparity, white, std::nullopt, true},  // nearest white, farthest clear
      {KelmoraDepthDebugOverlay::portrait, std::nullopt, std::nullopt, true},
      {KelmoraDepthDebugOverlay::hair, black, black},  // no hair matte: its black base only
      {KelmoraDepthDebugOverlay::skin, std::nullopt, std::nullopt, true},
      {KelmoraDepthDebugOverlay::subject, white, black},
  };
  Scene scene;
  KelmoraDepthBokehRenderer renderer;
  renderer.prepare("shoot:photo-1", scene.photo, scene.map, scene.mattes);
  const auto near = [](const RGB& a, const RGB& b) {
    for (int k = 0; k < 3; ++k) {
      if (std::abs(a[k] - b[k]) > 3) return false;
    }
    return true;
  };
  const auto print = [](const RGB& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
  };
  for (const auto& c : cases) {
    const auto name = std::string(rawText(c.overlay));
    const auto result = renderer.render("shoot:photo-1", scene.photo, scene.map, scene.mattes, focused(1, 4),
                                        KelmoraDepthRenderMode::depthOnly, c.overlay, std::nullopt);
    ASSERT_TRUE(result.image) << name;
    ASSERT_EQ(result.image->width(), kWidth) << name;
    const RGB square = rgbAt(*result.image, kWidth / 2, kHeight / 2), ground = rgbAt(*result.image, 20, 20);
    if (c.square) {
      EXPECT_TRUE(near(square, *c.square)) << name << " square " << print(square);
    }
    if (c.ground) {
      EXPECT_TRUE(near(ground, *c.ground)) << name << " ground " << print(ground);
    }
    if (c.groundIsPhoto) {
      EXPECT_TRUE(near(ground, photo)) << name << " ground " << print(ground);
    }
  }
  // The portrait matte's tint covers the square and nothing else; the skin matte is absent, so its
  // overlay is the photo unchanged.
  const auto tint =
      renderer.render("shoot:photo-1", scene.photo, scene.map, scene.mattes, focused(1, 4),
                      KelmoraDepthRenderMode::depthOnly, KelmoraDepthDebugOverlay::portrait, std::nullopt);
  const RGB a = rgbAt(*tint.image, kWidth / 2, kHeight / 2),
            b = rgbAt(*tint.image, kWidth / 2 + 1, kHeight / 2);
  EXPECT_EQ(a, b) << "one flat colour over the square's checker";
  EXPECT_TRUE(a[2] > a[1] && a[1] > a[0]) << "cyan-blue " << print(a);
  // The reference renderer's views draw the rest; the matte and protection overlays have none.
  EXPECT_EQ(depthAwareView(KelmoraDepthDebugOverlay::focusBand), KelmoraDepthAwareView::focusBand);
  EXPECT_EQ(depthAwareView(KelmoraDepthDebugOverlay::alignment), KelmoraDepthAwareView::alignment);
  EXPECT_EQ(depthAwareView(KelmoraDepthDebugOverlay::depthEdge), std::nullopt);
  // Without an edit there is no blur to show.
  EXPECT_FALSE(renderer
                   .render("shoot:photo-1", scene.photo, scene.map, scene.mattes, std::nullopt,
                           KelmoraDepthRenderMode::depthOnly, KelmoraDepthDebugOverlay::blurAmount,
                           std::nullopt)
                   .image);
}

TEST(KelmoraDepthBokehRenderer, PyramidStopsWhenNoLongerCurrentButKeepsItsFrame) {
  Scene scene;
  KelmoraDepthBokehRenderer renderer;
  bool wanted = true;
  int pyramids = 0;
  renderer.prepare(
      "p", scene.photo, scene.map, scene.mattes, [&] { return wanted; },
      [&] {
        ++pyramids;
        wanted = false;  // the user moved on while the protection map would be built
      });
  EXPECT_EQ(pyramids, 1);
  EXPECT_EQ(renderer.frameStatus("p", kWidth, kHeight), std::make_pair(true, false));
  // Without protection the matte mode composes depth-only, as its log says.
  const auto result =
      renderer.render("p", scene.photo, scene.map, scene.mattes, focused(1, 2.8f),
                      KelmoraDepthRenderMode::depthPlusMattes, KelmoraDepthDebugOverlay::none, std::nullopt);
  ASSERT_TRUE(result.image);
  ASSERT_GE(result.logs.size(), 2u);
  EXPECT_TRUE(result.logs[0].starts_with("MAC DEPTH MATTE RENDER mode=depthOnly ")) << result.logs[0];
  EXPECT_TRUE(result.logs[1].starts_with("MAC DEPTH FOCUS CHECK mode=depthOnly ")) << result.logs[1];
}

// A map too small to give a disparity image ends the preparation: no frame, so no blur driven by the
// photo's own colours, and the render that follows has no image (the interaction then fails).
TEST(KelmoraDepthBokehRenderer, NoDisparityImageEndsThePreparation) {
  Scene scene;
  KelmoraDisparityMap tiny;
  tiny.width = 1;
  tiny.height = 1;
  tiny.values = {0.5f};
  KelmoraDepthBokehRenderer renderer;
  const auto prepared = renderer.prepare("shoot:photo-1", scene.photo, tiny, scene.mattes);
  ASSERT_EQ(prepared.logs.size(), 1u);
  EXPECT_TRUE(prepared.logs[0].ends_with("sourceAccepted=false reason=noDisparity")) << prepared.logs[0];
  EXPECT_EQ(renderer.frameStatus("shoot:photo-1", kWidth, kHeight), std::make_pair(false, false));
  EXPECT_FALSE(
      render(renderer, scene, focused(0.5f, 2.8f), KelmoraDepthRenderMode::depthPlusMattes, &tiny).image);
}

}  // namespace
}  // namespace kelmora
