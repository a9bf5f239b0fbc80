// Guards the reference refocus against the faults that would make it useless as a reference: bytes
// that change from run to run or with the number of cores, a gather that pulls colour across a depth
// step (a halo), a near subject that does not spill over the ground behind it, the wrong working size,
// the wrong sign for depth maps, and diagnostic views whose colours mislead.
#include "Mac/Depth/KelmoraDepthAwareRenderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "Mac/Depth/KelmoraDepthAwareViews.hpp"
#include "Shared/Depth/KelmoraMapSample.hpp"

namespace kelmora {
namespace {

// Photo and map share the 4:3 shape, so one map cell covers 4 × 4 photo pixels.
constexpr int kAwareWidth = 640, kAwareHeight = 480, kAwareMapWidth = 160, kAwareMapHeight = 120;

// Photo and map both ask this with pixel centres in 0…1, which keeps them aligned at different
// sizes. The square covers photo columns 224…415 and rows 144…335, and map columns 56…103 and rows
// 36…83: 56 × 4 = 224.
bool inAwareSquare(double u, double v) {
  return u >= 0.35 && u < 0.65 && v >= 0.3 && v < 0.7;
}

// A fine grey checker ground and a fine orange checker square in front of it.
ImageBitmapRef awarePhoto(int width = kAwareWidth, int height = kAwareHeight) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool subject = inAwareSquare((x + 0.5) / width, (y + 0.5) / height);
      // Checks of 2 × 2 pixels are fine enough for a small blur to flatten them, so a blurred area
      // is told from a sharp one by its values alone.
      const bool check = ((x / 2) + (y / 2)) % 2 == 0;
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      // The ground is pure grey, so red minus blue is 0 there, while on the square it is 200 or
      // 250. The tests below use that difference to measure how much of the square's colour
      // reached a ground pixel.
      p[0] = subject ? (check ? 250 : 200) : (check ? 140 : 60);
      p[1] = subject ? (check ? 130 : 90) : (check ? 140 : 60);
      p[2] = subject ? 0 : (check ? 140 : 60);
      p[3] = 255;
    }
  }
  return *ImageBitmap::fromStraightRGBA(width, height, rgba);
}

// The square at disparity 1.0, the ground at 0.2; as depth the same scene reads 1.2 − disparity.
KelmoraDisparityMap awareMap(bool asDepth = false, float squareValue = 1.0f) {
  KelmoraDisparityMap map;
  map.width = kAwareMapWidth;
  map.height = kAwareMapHeight;
  for (int y = 0; y < kAwareMapHeight; ++y) {
    for (int x = 0; x < kAwareMapWidth; ++x) {
      const float disparity =
          inAwareSquare((x + 0.5) / kAwareMapWidth, (y + 0.5) / kAwareMapHeight) ? squareValue : 0.2f;
      // As depth the order turns round: the square reads 1.2 − 1.0 = 0.2 and the ground 1.2 − 0.2
      // = 1.0, so the nearer surface has the smaller value.
      map.values.push_back(asDepth ? 1.2f - disparity : disparity);
    }
  }
  map.typeFourCC = asDepth ? "fdep" : "fdis";
  // Needs the finished values, so it has to follow the loop. A test that wants another span
  // overwrites the field afterwards.
  KelmoraDisparityStatistics::of(map.values).applyTo(map);
  return map;
}

// The focus value is not looked up from the point: the caller passes the value the map holds
// there, in the map's own units. For a depth map that means the depth, so the ground is 1.0 and
// not 0.2.
KelmoraDepthEdit awareEdit(DepthPoint focus, float disparity, float aperture = 1.4f, float strength = 1) {
  return {focus, disparity, aperture, strength};
}

const DepthPoint kOnSquare{0.5, 0.5}, kOnGround{0.1, 0.1};

// Copies the pixels so that EXPECT_EQ compares contents and not bitmap identity.
std::vector<std::uint8_t> bytesOf(const ImageBitmap& b) {
  return {b.pixels().begin(), b.pixels().end()};
}

// The bitmap stores blue first. The result is red, green, blue, the order in which awarePhoto
// writes its colours.
std::array<int, 3> awareRgb(const ImageBitmap& b, int x, int y) {
  const std::uint8_t* p = b.pixels().data() + static_cast<std::size_t>(y) * b.stride() + x * 4;
  return {p[2], p[1], p[0]};
}

bool hasLine(const KelmoraDepthAwareProduct& product, std::string_view start) {
  return std::any_of(product.logs.begin(), product.logs.end(),
                     [&](const std::string& line) { return line.starts_with(start); });
}

// Gives the first match, or an empty string if there is none. A search inside the empty string
// then finds nothing, so a missing log line fails the expectation.
std::string lineStarting(const KelmoraDepthAwareProduct& product, std::string_view start) {
  for (const auto& line : product.logs) {
    if (line.starts_with(start)) return line;
  }
  return {};
}

TEST(KelmoraDepthAwareRenderer, BytesAreEqualAcrossRunsAndCoreCounts) {
  const auto photo = awarePhoto();
  const auto map = awareMap();
  ComputePool one(1), eight(8);
  for (const auto& edit : {awareEdit(kOnSquare, 1.0f), awareEdit(kOnGround, 0.2f, 2.0f, 1.5f)}) {
    // Two renderers share the eight-thread pool, and one of them renders twice. That separates
    // three causes of differing bytes: the thread count, the instance, and state left over from an
    // earlier render.
    KelmoraDepthAwareRenderer single(one), first(eight), second(eight);
    const auto a = single.render("photo", photo, map, edit, KelmoraDepthAwareView::refocused);
    const auto b = first.render("photo", photo, map, edit, KelmoraDepthAwareView::refocused);
    const auto c = second.render("photo", photo, map, edit, KelmoraDepthAwareView::refocused);
    const auto again = first.render("photo", photo, map, edit, KelmoraDepthAwareView::refocused);
    ASSERT_TRUE(a.image && b.image && c.image && again.image);
    EXPECT_EQ(bytesOf(*a.image), bytesOf(*b.image)) << "1 vs 8 threads differ";
    EXPECT_EQ(bytesOf(*b.image), bytesOf(*c.image)) << "two renderers differ";
    EXPECT_EQ(bytesOf(*b.image), bytesOf(*again.image)) << "a second run differs";
    // Without this check a renderer that handed back the untouched photo would pass all the
    // comparisons above.
    EXPECT_NE(bytesOf(*b.image), bytesOf(*photo)) << "nothing was refocused";
  }
}

// The row gather (four pixels side by side, colour read from float planes, depth tests skipped where
// the nearness around a run of pixels cannot fail them) must give every pixel the bytes of its own
// per-pixel gather: on noise, on flat patches and steps, at every border, with values that are not
// finite, sizes that cut the last tiles short, radii up to the limit and tolerances down to 0.
TEST(KelmoraDepthGather, RowGatherGivesEveryPixelTheBytesOfItsOwnGather) {
  struct Size {
    int width, height;
  };
  // The fixed seed repeats the same draws on each run, so a failing size and tolerance can be
  // reproduced.
  std::mt19937 random(40);
  // 1 × 9 has rows shorter than a group of four pixels, and 9 × 1 leaves one pixel after two
  // groups. In 200 × 3 nearly all vertical reach falls outside the image.
  for (const Size size : {Size{61, 47}, Size{1, 9}, Size{9, 1}, Size{200, 3}, Size{96, 96}}) {
    const int w = size.width, h = size.height;
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    std::vector<std::uint8_t> color(pixels * 4);
    for (auto& byte : color) byte = static_cast<std::uint8_t>(random());
    // Patches of 11 × 11 pixels, each flat, noisy or a step; a NaN and an infinity in two of them.
    std::vector<float> nearness(pixels);
    std::uniform_real_distribution<float> level(-1.0f, 3.0f), noise(-0.02f, 0.02f);
    // The extra patch in each direction holds the cut-off rest: at width 61 the columns give patch
    // indices 0…5, and 61 / 11 + 1 = 6.
    std::vector<float> patchLevel((w / 11 + 1) * (h / 11 + 1));
    for (float& v : patchLevel) v = level(random);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int patch = (y / 11) * (w / 11 + 1) + x / 11;
        float v = patchLevel[patch];
        if (patch % 3 == 1) v += noise(random);
        // The step begins at the seventh column of a patch, so a depth edge also falls inside
        // patches and not just where two of them meet.
        if (patch % 3 == 2 && x % 11 > 5) v += 0.5f;
        nearness[static_cast<std::size_t>(y) * w + x] = v;
      }
    }
    // The two tiny sizes are left out because the second index would run past their end: for 9
    // pixels, 9 / 2 + 7 = 11.
    if (pixels > 100) {
      nearness[pixels / 3] = std::numeric_limits<float>::quiet_NaN();
      nearness[pixels / 2 + 7] = std::numeric_limits<float>::infinity();
    }
    std::vector<float> colorPlanes(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
      // One plane after another: channel c of pixel i lies at c × pixels + i. The floats keep the
      // 0…255 scale of the bytes, so both sources feed the gather the same numbers.
      for (int c = 0; c < 3; ++c) colorPlanes[c * pixels + i] = color[i * 4 + c];
    }
    KelmoraDepthGather::NearnessTiles tiles;
    // The tiles depend on the nearness alone, so one build serves all three tolerances.
    tiles.build(nearness, w, h);
    for (const float tolerance : {0.0f, 0.001f, 0.05f}) {
      std::vector<float> radius(pixels);
      std::vector<std::int8_t> kind(pixels);
      std::uniform_real_distribution<float> spread(0.0f, KelmoraDepthGather::radiusLimit);
      for (std::size_t i = 0; i < pixels; ++i) {
        // About one pixel in eight gets a radius well below one pixel, a case that an even spread
        // up to the limit would seldom produce.
        radius[i] = random() % 8 == 0 ? 0.3f : spread(random);
        // Drawn independently of radius and nearness, so the two gathers must also agree on
        // combinations that a real depth map would not produce.
        kind[i] = static_cast<std::int8_t>(static_cast<int>(random() % 3) - 1);
      }
      std::vector<std::uint8_t> expected(pixels * 4);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * w + x;
          KelmoraDepthGather::gatherPixel(color, nearness, w, h, x, y, {radius[i], kind[i]}, tolerance,
                                          &expected[i * 4]);
        }
      }
      // An empty span makes the row gather read the colour bytes, and a null tile pointer makes it
      // run without the bounds. Each shortcut is thus checked against the same expected bytes.
      struct Variant {
        const char* name;
        bool planes, bounded;
      };
      for (const Variant variant :
           {Variant{"planes and tiles", true, true}, Variant{"planes alone", true, false},
            Variant{"bytes alone", false, false}}) {
        // The filler 7 makes a pixel that the row gather fails to write show up as a difference,
        // since the expected bytes are noise.
        std::vector<std::uint8_t> rows(pixels * 4, 7);
        for (int y = 0; y < h; ++y) {
          const std::size_t row = static_cast<std::size_t>(y) * w;
          KelmoraDepthGather::gatherRow(
              color, nearness,
              variant.planes ? std::span<const float>(colorPlanes) : std::span<const float>(),
              variant.bounded ? &tiles : nullptr, w, h, y, &radius[row], &kind[row], tolerance,
              &rows[row * 4]);
        }
        std::size_t differing = 0;
        // Counts first and asserts once, so a broken gather gives one message per variant and not
        // one for each byte.
        for (std::size_t i = 0; i < rows.size(); ++i) differing += rows[i] != expected[i];
        EXPECT_EQ(differing, 0u) << w << "x" << h << " tolerance " << tolerance << " " << variant.name;
      }
    }
  }
}

// The spill is summed per band of rows; each target must get the sums of one pass over the whole
// image in row order. A tall photo whose near square crosses several bands, focused on the ground.
TEST(KelmoraDepthAwareRenderer, BandedSpillEqualsOnePassOverTheWholeImage) {
  const auto photo = awarePhoto(360, 720);
  const auto map = awareMap();
  const auto edit = awareEdit(kOnGround, 0.2f, 1.4f, 1.5f);
  KelmoraDepthAwareRenderer renderer;
  const auto product = renderer.render("p", photo, map, edit, KelmoraDepthAwareView::refocused);
  ASSERT_TRUE(product.image);
  // Size, colour and nearness are read back from the renderer after render has filled them, so the
  // reference pass works on the very data the product was made from.
  const int w = renderer.width(), h = renderer.height();
  const std::size_t pixels = static_cast<std::size_t>(w) * h;
  const auto params = KelmoraDepthAwareRenderer::blurParams(map, edit);
  std::vector<std::uint8_t> expected(pixels * 4);
  std::vector<float> r(pixels), g(pixels), b(pixels), weight(pixels);
  // Refers to the four vectors and does not copy them: splatPixel adds into them, and the weights
  // are read from the vector below. They start at zero, as sums must.
  const KelmoraDepthGather::Spill spill{r, g, b, weight};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      KelmoraDepthGather::gatherPixel(renderer.color(), renderer.nearness(), w, h, x, y,
                                      KelmoraDepthGather::blurOf(renderer.nearness()[i], params),
                                      params.tolerance, &expected[i * 4]);
    }
  }
  // Row order matters, because float sums depend on the order of their terms. The compositing
  // waits for its own loop, since a pixel also receives spill from rows that come after it.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      KelmoraDepthGather::splatPixel(renderer.color(), renderer.nearness(), w, h, x, y,
                                     KelmoraDepthGather::blurOf(renderer.nearness()[i], params),
                                     params.tolerance, spill);
    }
  }
  std::size_t spilled = 0, differing = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    // Counts the pixels that really receive spill, so that two results that match merely because
    // nothing spilled cannot pass.
    spilled += weight[i] > 0.001f;
    KelmoraDepthGather::compositePixel(spill, i, &expected[i * 4]);
    const std::uint8_t* got = product.image->pixels().data() + i * 4;  // B, G, R, A
    // The reference is in red, green, blue order and the product in blue, green, red, hence the
    // crossed indices 0 and 2.
    differing += got[2] != expected[i * 4] || got[1] != expected[i * 4 + 1] ||
                 got[0] != expected[i * 4 + 2] || got[3] != expected[i * 4 + 3];
  }
  EXPECT_GT(spilled, 1000u) << "the scene spills too little to prove anything";
  EXPECT_EQ(differing, 0u);
}

TEST(KelmoraDepthAwareRenderer, SelfChecksHeadTheFirstRenderOfEachInstanceOnly) {
  const auto photo = awarePhoto();
  const auto map = awareMap();
  // The second renderer renders for the first time after the other has already done its checks,
  // which proves that they run per instance and not once per process.
  KelmoraDepthAwareRenderer renderer, other;
  const auto first = renderer.render("photo", photo, map, std::nullopt, KelmoraDepthAwareView::original);
  // Fatal on purpose: the next lines index the first three log entries.
  ASSERT_GE(first.logs.size(), 3u);
  EXPECT_EQ(first.logs[0], "MAC DEPTH AWARE DETERMINISM syntheticMatch=true");
  EXPECT_EQ(first.logs[1], "MAC DEPTH ORIENTATION inverseMatch=true");
  EXPECT_EQ(first.logs[2],
            "MAC DEPTH AWARE SOURCE sourceDimensions=640x480 disparityDimensions=160x120 "
            "outputDimensions=640x480 sourceIsAuthoritativeLargePreview=true");
  ASSERT_TRUE(first.image);
  EXPECT_EQ(bytesOf(*first.image), bytesOf(*photo)) << "the original view is the cached photo";
  const auto later = renderer.render("photo", photo, map, std::nullopt, KelmoraDepthAwareView::refocused);
  EXPECT_FALSE(later.image) << "no edit, no refocused image";
  EXPECT_EQ(later.logs.size(), 1u);
  EXPECT_FALSE(hasLine(later, "MAC DEPTH AWARE DETERMINISM"));
  EXPECT_TRUE(hasLine(other.render("photo", photo, map, std::nullopt, KelmoraDepthAwareView::alignment),
                      "MAC DEPTH AWARE DETERMINISM syntheticMatch=true"));
}

TEST(KelmoraDepthAwareRenderer, WorkingSizeIsFittedAndThumbnailsAreRefused) {
  struct Case {
    int width, height;
    const char* output;
  };
  // 4032 × 3024 is scaled by 1600 / 4032, which gives 1600 × 1200. The other two bracket the
  // refusal: a longer side of 320 is turned away, while 321 passes at its own size even though its
  // height is just 100.
  for (const Case& c : {Case{4032, 3024, "1600x1200"}, Case{320, 200, "0x0"}, Case{321, 100, "321x100"}}) {
    const auto photo = awarePhoto(c.width, c.height);
    KelmoraDepthAwareRenderer renderer;
    const auto product =
        renderer.render("p", photo, awareMap(), awareEdit(kOnSquare, 1.0f), KelmoraDepthAwareView::refocused);
    // The size 0x0 in the log stands for a refusal, and then no image may come back either.
    const bool refused = std::string_view(c.output) == "0x0";
    EXPECT_NE(
        lineStarting(product, "MAC DEPTH AWARE SOURCE").find(std::string("outputDimensions=") + c.output),
        std::string::npos)
        << c.width << "x" << c.height;
    EXPECT_EQ(static_cast<bool>(product.image), !refused) << c.width << "x" << c.height;
    if (product.image) {
      EXPECT_EQ(std::to_string(product.image->width()) + "x" + std::to_string(product.image->height()),
                c.output);
    }
  }
  KelmoraDepthAwareRenderer renderer;
  ASSERT_TRUE(renderer.ensureCache("p", awarePhoto(4032, 3024), awareMap()));
  // The key joins photo ID, source size, working size and map size, so a change in any of them
  // gives another key.
  EXPECT_EQ(renderer.cacheKey(), "p|4032x3024|1600x1200|160x120");
}

// Focused on the square, the far ground is blurred by the gather, which refuses the square's samples;
// focused on the ground, the near square spills its colour over the ground around it.
TEST(KelmoraDepthAwareRenderer, GatherKeepsDepthStepsCleanAndNearPixelsSpill) {
  const auto photo = awarePhoto();
  const auto map = awareMap();
  KelmoraDepthAwareRenderer renderer;
  // edgeX is 224, the square's first column, and midY is 240, halfway down the square.
  const int edgeX = static_cast<int>(0.35 * kAwareWidth), midY = kAwareHeight / 2;

  const auto onSquare =
      renderer.render("p", photo, map, awareEdit(kOnSquare, 1.0f), KelmoraDepthAwareView::refocused);
  ASSERT_TRUE(onSquare.image);
  // Columns 228…263 leave out the four next to the edge, one map cell, where the interpolated step
  // may blur. The assertion is fatal, so a blurred square reports one pixel and not thousands.
  for (int y = midY - 40; y < midY + 40; ++y) {
    for (int x = edgeX + 4; x < edgeX + 40; ++x)
      ASSERT_EQ(awareRgb(*onSquare.image, x, y), awareRgb(*photo, x, y))
          << "square blurred at " << x << "," << y;
  }
  // The ground next to the square (past the few pixels where the map's step is interpolated) takes
  // none of the square's orange; away from it the checker is blurred to its mean.
  for (int x = edgeX - 20; x < edgeX - 6; ++x) {
    // Columns 208 and up lie within 16 pixels of the square, the widest blur expected at strength
    // 1, so a halo would show here. The square's red minus blue averages 225, so a limit of 6
    // allows less than 3 % of its colour.
    const auto p = awareRgb(*onSquare.image, x, midY);
    EXPECT_LE(std::abs(p[0] - p[2]), 6) << "square colour in the ground at x=" << x;
  }
  // The 17 sparse taps leave a little of the checker (±40 around 100 in the photo).
  for (int x = 40; x < 80; ++x)
    EXPECT_NEAR(awareRgb(*onSquare.image, x, 40)[0], 100, 20) << "ground not blurred at x=" << x;
  EXPECT_NE(lineStarting(onSquare, "MAC DEPTH AWARE photoID=p focusDisparity=1.0000 aperture=1.4 ")
                .find(" sampleCount=17 "),
            std::string::npos);

  const auto onGround =
      renderer.render("p", photo, map, awareEdit(kOnGround, 0.2f), KelmoraDepthAwareView::refocused);
  ASSERT_TRUE(onGround.image);
  // This pixel lies far from the square, so it is neither blurred nor reached by the spill.
  EXPECT_EQ(awareRgb(*onGround.image, 20, 20), awareRgb(*photo, 20, 20)) << "focused ground changed";
  // Column 221 is ground in the photo, with a difference of 0. A result above 40 can come only
  // from the orange of the square.
  const auto spilled = awareRgb(*onGround.image, edgeX - 3, midY);
  EXPECT_GT(spilled[0] - spilled[2], 40) << "the near square does not spill over the ground";
}

TEST(KelmoraDepthAwareRenderer, DepthMapsAreReadAsNegatedNearness) {
  const auto photo = awarePhoto();
  KelmoraDepthAwareRenderer disparityRenderer, depthRenderer;
  const auto edit = awareEdit(kOnGround, 0.2f);
  const auto fromDisparity =
      disparityRenderer.render("p", photo, awareMap(), edit, KelmoraDepthAwareView::nearCoc);
  const auto depthEdit = awareEdit(kOnGround, 1.0f);  // the ground's depth: 1.2 − 0.2
  const auto fromDepth =
      depthRenderer.render("p", photo, awareMap(true), depthEdit, KelmoraDepthAwareView::nearCoc);
  ASSERT_TRUE(fromDisparity.image && fromDepth.image);
  // Negation keeps distances from the focus: the square is 1.0 − 0.2 = 0.8 nearer as disparity,
  // and −0.2 − (−1.0) = 0.8 as depth. Both maps must therefore give the same blur.
  EXPECT_EQ(bytesOf(*fromDepth.image), bytesOf(*fromDisparity.image));
  // The square is nearer than the focused ground: the near view shows it.
  EXPECT_GT(awareRgb(*fromDepth.image, kAwareWidth / 2, kAwareHeight / 2)[0], 200);
  EXPECT_EQ(lineStarting(fromDepth, "MAC DEPTH AWARE CONVENTION"),
            "MAC DEPTH AWARE CONVENTION type=fdep higherValueIsNearer=false nearDelta=negative");
  EXPECT_EQ(lineStarting(fromDisparity, "MAC DEPTH AWARE CONVENTION"),
            "MAC DEPTH AWARE CONVENTION type=fdis higherValueIsNearer=true nearDelta=positive");
  // The near view covers just the blur on one side of the focus. Comparing the refocused images as
  // well brings in the gathered and spilled colours.
  const auto twin =
      depthRenderer.render("p", photo, awareMap(true), depthEdit, KelmoraDepthAwareView::refocused);
  const auto original =
      disparityRenderer.render("p", photo, awareMap(), edit, KelmoraDepthAwareView::refocused);
  EXPECT_EQ(bytesOf(*twin.image), bytesOf(*original.image));
}

TEST(KelmoraDepthAwareRenderer, AllInFocusReturnsThePhotoUnchanged) {
  const auto photo = awarePhoto();
  KelmoraDepthAwareRenderer renderer;
  // With the square at 0.2 too, the whole map equals the focus value and has no spread at all,
  // which the blur parameters must survive.
  const auto flat = awareMap(false, 0.2f);
  const auto product =
      renderer.render("p", photo, flat, awareEdit(kOnSquare, 0.2f), KelmoraDepthAwareView::refocused);
  ASSERT_TRUE(product.image);
  EXPECT_EQ(bytesOf(*product.image), bytesOf(*photo));
  // The logged radius is the largest one in use, not the largest allowed: it reads 0.00 although
  // f/1.4 permits a wide blur.
  EXPECT_NE(lineStarting(product, "MAC DEPTH AWARE photoID=")
                .find("nearCoverage=0.000 sharpCoverage=1.000 farCoverage=0.000 maxBlurRadius=0.00"),
            std::string::npos)
      << lineStarting(product, "MAC DEPTH AWARE photoID=");
}

TEST(KelmoraDepthAwareRenderer, BlurParametersClampTheirInputs) {
  struct Case {
    float aperture, strength, maxRadius;
  };
  const auto map = awareMap();
  // Strength 0.1 still gives 4, a quarter of 16, and strength 3 gives 24, one and a half times 16,
  // so strength is held at both ends. The f/2.8 case gives 9 and not 8: the radius does not simply
  // halve when the f-number doubles.
  for (const Case& c :
       {Case{0.5f, 1, 16}, Case{40, 1, 0.7f}, Case{1.4f, 0.1f, 4}, Case{1.4f, 3, 24}, Case{2.8f, 1, 9}}) {
    const auto params =
        KelmoraDepthAwareRenderer::blurParams(map, awareEdit(kOnSquare, 1.0f, c.aperture, c.strength));
    EXPECT_FLOAT_EQ(params.maxRadius, c.maxRadius) << "f/" << c.aperture << " strength " << c.strength;
  }
  // A span of 0.01 counts as 0.02: the tolerance stays within 0.001…0.0024 and the falloff is 0.02.
  KelmoraDisparityMap narrow = awareMap();
  narrow.span = 0.01f;
  // The focus lies in the square's first map column (0.355 × 160 = 56.8), right beside a step of
  // 0.8. Even there the tolerance has to stay within its small range.
  const auto params = KelmoraDepthAwareRenderer::blurParams(narrow, awareEdit({0.355, 0.5}, 1.0f));
  EXPECT_FLOAT_EQ(params.span, 0.02f);
  EXPECT_GE(params.tolerance, 0.001f);
  EXPECT_LE(params.tolerance, 0.0024f);
  // The distance 0.75 − 0.5 equals the tolerance 0.25 exactly, and these numbers have no rounding
  // in binary. The limit itself therefore still counts as sharp.
  const auto atEdge = KelmoraDepthGather::blurOf(0.75f, {0.5f, 0.25f, 0.02f, 16});
  EXPECT_EQ(atEdge.kind, 0);
  EXPECT_EQ(atEdge.radius, 0);
  // The value lies 0.8 farther than the focus, 0.75 beyond the tolerance. That exceeds the span of
  // 0.5, so the radius stops at its maximum of 16, and the sign −1 marks the far side.
  const auto beyond = KelmoraDepthGather::blurOf(0.2f, {1.0f, 0.05f, 0.5f, 16});
  EXPECT_EQ(beyond.kind, -1);
  EXPECT_FLOAT_EQ(beyond.radius, 16);
  // Pi / 2 has no exact float, so its cosine comes out tiny but not 0. Rounding it to 0 would move
  // sample positions slightly and could change output bytes.
  EXPECT_NE(KelmoraDepthGather::taps()[3].dx, 0.0f) << "the cosine at a quarter turn is single-precision";
  EXPECT_FLOAT_EQ(KelmoraDepthGather::taps()[9].dx, 1.0f);
}

TEST(KelmoraDepthAwareRenderer, DiagnosticViewsColourByNearnessAndSide) {
  // Focus is 1.0, the span 0.25 and the tolerance 0.05. Each pixel yields four bytes, so indices
  // 0, 4 and 8 are the first channels of the first three pixels, and 15 is the alpha of the
  // fourth.
  const std::vector<float> nearness{1.0f, 1.5f, 0.5f, 1.01f};
  const auto disparity = KelmoraDepthAwareViews::disparityView(nearness, 1.0f, 0.25f, 0.05f);
  EXPECT_EQ(disparity[0], 20);   // in the focus band
  EXPECT_EQ(disparity[4], 255);  // one span nearer (2 × 0.25)
  EXPECT_EQ(disparity[8], 0);    // one span farther
  EXPECT_EQ(disparity[15], 255);
  const std::vector<std::int8_t> kind{1, -1, 0};
  const std::vector<float> radius{10, 10, 0};
  const auto coc = KelmoraDepthAwareViews::cocView(kind, radius, 10);
  // At the full radius of 10 the near pixel is orange and the far one blue. A pixel without blur
  // is black but still opaque.
  EXPECT_EQ(std::vector<int>(coc.begin(), coc.begin() + 12),
            (std::vector<int>{255, 51, 0, 255, 0, 63, 255, 255, 0, 0, 0, 255}));
  const auto none = KelmoraDepthAwareViews::focusBandView(std::vector<float>{0, 0}, 0);
  EXPECT_EQ(none, (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 255}));
  // Side 1 asks for the near pixels: the second pixel has the same radius but lies on the far
  // side, so it stays black.
  const auto near = KelmoraDepthAwareViews::sideView(kind, radius, 10, 1);
  EXPECT_EQ(near[0], 255);
  EXPECT_EQ(near[4], 0);
}

TEST(KelmoraDepthAwareRenderer, AlignmentMarksEdgesAndTheFocusInsideTheImage) {
  const auto photo = awarePhoto();
  const auto map = awareMap();
  KelmoraDepthAwareRenderer renderer;
  // The corner is the hardest place for the markers: the ring is moved inward so that it stays
  // visible, while the cross keeps to the column of the sampled map cell.
  const auto corner =
      renderer.render("p", photo, map, awareEdit({0, 0}, 0.2f), KelmoraDepthAwareView::alignment);
  ASSERT_TRUE(corner.image);
  EXPECT_EQ(awareRgb(*corner.image, 8, 7), (std::array<int, 3>{255, 210, 0})) << "ring inside the image";
  EXPECT_EQ(awareRgb(*corner.image, 0, 5), (std::array<int, 3>{0, 210, 255})) << "cross at the map sample";
  // The square's left edge is a depth step: magenta.
  const auto edge = awareRgb(*corner.image, static_cast<int>(0.35 * kAwareWidth) + 1, kAwareHeight / 2);
  EXPECT_EQ(edge[0], 255);
  EXPECT_EQ(edge[1], 0);
  // Ground far from both the depth step and the markers must show the photo itself, so the overlay
  // colours nothing else there.
  EXPECT_EQ(awareRgb(*corner.image, 100, 300), awareRgb(*photo, 100, 300));
}

}  // namespace
}  // namespace kelmora
