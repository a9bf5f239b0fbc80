// Guards the float filters against the faults that show in photos: darkened or brightened borders
// (edge handling), a blur of the wrong width, a shifted or ringing-free-but-wrong resample, colour
// bleeding from transparent pixels, a lossy 8-bit round trip, results that change with the core
// count, and kept working images handed out twice or to the wrong shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Platform/ImageProcessing/FloatBitmapConversion.hpp"
#include "Platform/ImageProcessing/GaussianBlur.hpp"
#include "Platform/ImageProcessing/ImageResampling.hpp"
#include "Platform/ImageProcessing/Morphology.hpp"
#include "Platform/ImageProcessing/PixelOperations.hpp"
#include "Platform/ImageProcessing/SrgbTransfer.hpp"

namespace kelmora {
namespace {

FloatImage filled(int w, int h, int channels, const std::function<float(int x, int y, int c)>& value) {
  FloatImage image(w, h, channels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) image.pixel(x, y)[c] = value(x, y, c);
    }
  }
  return image;
}

TEST(SrgbTransferTest, EveryCodeRoundTripsAndTheCurveExtendsBeyondZeroAndOne) {
  for (int code = 0; code < 256; ++code) {
    const float linear = SrgbTransfer::linearFrom8(static_cast<std::uint8_t>(code));
    EXPECT_EQ(SrgbTransfer::encodedTo8(linear), code);
    EXPECT_NEAR(SrgbTransfer::toEncoded(linear), code / 255.0f, 1e-5f);
  }
  EXPECT_NEAR(SrgbTransfer::toLinear(0.5f), 0.21404f, 1e-4f);
  EXPECT_FLOAT_EQ(SrgbTransfer::toLinear(-0.5f), -SrgbTransfer::toLinear(0.5f));
  EXPECT_GT(SrgbTransfer::toEncoded(2.0f), 1.0f);
  EXPECT_NEAR(SrgbTransfer::toLinear(SrgbTransfer::toEncoded(2.0f)), 2.0f, 1e-4f);
  EXPECT_EQ(SrgbTransfer::encodedTo8(std::nanf("")), 0);
  EXPECT_EQ(SrgbTransfer::encodedTo8(7.0f), 255);
}

TEST(GaussianBlurTest, KeepsFlatBordersAndSpreadsAnImpulseBySigma) {
  const FloatImage flat = filled(40, 30, 3, [](int, int, int c) { return 0.25f * (c + 1); });
  const auto blurredFlat = GaussianBlur::apply(flat, 6.0f);
  ASSERT_TRUE(blurredFlat);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(blurredFlat->pixel(0, 0)[c], 0.25f * (c + 1), 1e-5f);

  const FloatImage impulse = filled(201, 1, 1, [](int x, int, int) { return x == 100 ? 1.0f : 0.0f; });
  const auto blurred = GaussianBlur::apply(impulse, 5.0f);
  ASSERT_TRUE(blurred);
  double sum = 0, variance = 0;
  for (int x = 0; x < 201; ++x) {
    sum += blurred->pixel(x, 0)[0];
    variance += blurred->pixel(x, 0)[0] * (x - 100.0) * (x - 100.0);
  }
  EXPECT_NEAR(sum, 1.0, 1e-5);
  EXPECT_NEAR(std::sqrt(variance / sum), 5.0, 0.3);
}

// The exact blur the fast one stands for: the sampled Gaussian out to 6 sigma, normalised to unit sum,
// across then down in double precision, every sample outside the image repeating the nearest edge.
FloatImage exactGaussian(const FloatImage& source, double sigma) {
  const int w = source.width(), h = source.height(), channels = source.channels();
  const int reach = static_cast<int>(std::ceil(6 * sigma));
  std::vector<double> kernel;
  double sum = 0;
  for (int i = -reach; i <= reach; ++i) sum += kernel.emplace_back(std::exp(-i * i / (2 * sigma * sigma)));
  for (double& k : kernel) k /= sum;
  auto convolve = [&](auto&& at, int x, int y, int c, bool across) {
    double value = 0;
    for (int i = -reach; i <= reach; ++i) {
      const int sx = across ? std::clamp(x + i, 0, w - 1) : x, sy = across ? y : std::clamp(y + i, 0, h - 1);
      value += kernel[static_cast<std::size_t>(i + reach)] * at(sx, sy, c);
    }
    return value;
  };
  std::vector<double> rows(static_cast<std::size_t>(w) * h * channels);
  auto index = [&](int x, int y, int c) { return (static_cast<std::size_t>(y) * w + x) * channels + c; };
  auto sourceAt = [&](int x, int y, int c) { return static_cast<double>(source.pixel(x, y)[c]); };
  auto rowsAt = [&](int x, int y, int c) { return rows[index(x, y, c)]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) rows[index(x, y, c)] = convolve(sourceAt, x, y, c, true);
  return filled(w, h, channels,
                [&](int x, int y, int c) { return static_cast<float>(convolve(rowsAt, x, y, c, false)); });
}

// Within a fifth of an 8-bit step of the exact Gaussian everywhere, borders and corners included, on the
// images where an approximation shows: a hard step (the box cascade's flat segments), a noise patch (its high
// frequencies), and bright corner blocks (where a blur re-clamped per pass drifts).
TEST(GaussianBlurTest, StaysWithinOneEightBitStepOfTheExactGaussianAtEdgesAndCorners) {
  struct Picture {
    const char* name;
    int width, height, channels;
    std::function<float(int, int, int)> value;
  };
  const std::vector<Picture> pictures = {
      {"step", 150, 90, 3,
       [](int x, int y, int c) { return (x >= 61) != (y >= 70 && c == 1) ? 1.0f : 0.0f; }},
      {"noise", 120, 100, 1,
       [](int x, int y, int) {
         if (x < 30 || x >= 90 || y < 20 || y >= 80) return 0.5f;
         unsigned state = static_cast<unsigned>(x * 7919 + y * 104729);
         state = state * 1664525u + 1013904223u;
         return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
       }},
      {"corners", 97, 83, 4,
       [](int x, int y, int c) {
         const bool left = x < 6, top = y < 6, right = x >= 91, bottom = y >= 77;
         if (left && top) return 1.0f;
         if (right && top) return c == 0 ? 1.0f : 0.0f;
         if (left && bottom) return 0.75f;
         if (right && bottom) return c == 3 ? 0.0f : 1.0f;
         return 0.25f;
       }},
  };
  for (const Picture& picture : pictures) {
    const FloatImage source = filled(picture.width, picture.height, picture.channels, picture.value);
    for (const float sigma : {2.0f, 8.0f, 30.0f}) {
      const auto blurred = GaussianBlur::apply(source, sigma);
      ASSERT_TRUE(blurred);
      const FloatImage exact = exactGaussian(source, sigma);
      float worst = 0;
      std::size_t worstAt = 0;
      for (std::size_t i = 0; i < exact.samples().size(); ++i) {
        const float error = std::abs(blurred->samples()[i] - exact.samples()[i]);
        if (error > worst) worst = error, worstAt = i;
      }
      EXPECT_LE(worst * 255, 0.2f) << picture.name << " sigma " << sigma << " at sample " << worstAt;
    }
  }
}

TEST(ImageResamplingTest, KeepsFlatImagesAndLinesUpPixelCentres) {
  const FloatImage flat = filled(37, 23, 4, [](int, int, int c) { return 0.1f * (c + 1); });
  for (const auto& [w, h] : {std::pair{10, 7}, std::pair{80, 50}}) {
    const auto l = ImageResampling::lanczos3(flat, w, h);
    const auto b = ImageResampling::bilinear(flat, w, h);
    ASSERT_TRUE(l && b);
    EXPECT_EQ(l->width(), w);
    EXPECT_EQ(l->height(), h);
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(l->pixel(0, 0)[c], 0.1f * (c + 1), 1e-5f);
      EXPECT_NEAR(l->pixel(w - 1, h - 1)[c], 0.1f * (c + 1), 1e-5f);
      EXPECT_NEAR(b->pixel(w / 2, h / 2)[c], 0.1f * (c + 1), 1e-6f);
    }
  }
  // A ramp halved in width keeps its mean under each output pixel: no half-pixel shift.
  const FloatImage ramp = filled(64, 1, 1, [](int x, int, int) { return static_cast<float>(x); });
  const auto half = ImageResampling::lanczos3(ramp, 32, 1);
  ASSERT_TRUE(half);
  EXPECT_NEAR(half->pixel(16, 0)[0], 32.5f, 0.05f);
  const auto same = ImageResampling::lanczos3(ramp, 64, 1);
  EXPECT_NEAR(same->pixel(10, 0)[0], 10.0f, 1e-4f);
  EXPECT_FALSE(ImageResampling::lanczos3(ramp, 0, 1));
}

// Bilinear interpolation as written per pixel: across each of the two rows, then between them.
float bilinearAt(const FloatImage& source, int width, int height, int x, int y, int c) {
  const double sx = static_cast<double>(source.width()) / width;
  const double sy = static_cast<double>(source.height()) / height;
  const double cx = std::clamp((x + 0.5) * sx - 0.5, 0.0, static_cast<double>(source.width() - 1));
  const double cy = std::clamp((y + 0.5) * sy - 0.5, 0.0, static_cast<double>(source.height() - 1));
  const int ix = static_cast<int>(cx), iy = static_cast<int>(cy);
  const int jx = std::min(ix + 1, source.width() - 1), jy = std::min(iy + 1, source.height() - 1);
  const float fx = static_cast<float>(cx - ix), fy = static_cast<float>(cy - iy);
  const auto across = [&](int row) {
    const float a = source.pixel(ix, row)[c], b = source.pixel(jx, row)[c];
    return a + (b - a) * fx;
  };
  const float top = across(iy), bottom = across(jy);
  return top + (bottom - top) * fy;
}

TEST(ImageResamplingTest, BilinearGivesThePerPixelFormulaToTheBitWhenEnlargingAndReducing) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-0.5f, 2.0f);
  struct Case {
    int sourceWidth, sourceHeight, channels, width, height;
  };
  // An HSL-size draft enlarged back, a reduction that skips source rows, a single row and column.
  for (const Case c :
       {Case{48, 32, 3, 400, 267}, Case{300, 200, 4, 37, 23}, Case{9, 1, 1, 50, 5}, Case{1, 7, 3, 4, 40}}) {
    FloatImage source(c.sourceWidth, c.sourceHeight, c.channels);
    for (float& v : source.samples()) v = value(random);
    const auto out = ImageResampling::bilinear(source, c.width, c.height);
    ASSERT_TRUE(out);
    int differing = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        for (int ch = 0; ch < c.channels; ++ch) {
          differing += out->pixel(x, y)[ch] != bilinearAt(source, c.width, c.height, x, y, ch);
        }
      }
    }
    EXPECT_EQ(differing, 0) << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.width << "x" << c.height;
  }
}

TEST(ScratchImagesTest, AKeptImageServesTheNextTakeOfItsShapeOnlyAndOnlyOnce) {
  ScratchImages::releaseAll();
  FloatImage first = ScratchImages::take(100, 50, 3);
  ASSERT_EQ(first.width(), 100);
  const float* kept = first.row(0);
  ScratchImages::give(std::move(first));
  EXPECT_NE(ScratchImages::take(50, 100, 3).row(0), kept) << "another shape gets other memory";
  FloatImage again = ScratchImages::take(100, 50, 3);
  EXPECT_EQ(again.row(0), kept);
  EXPECT_NE(ScratchImages::take(100, 50, 3).row(0), kept) << "never handed out twice";

  // Only the last `keptImages` given stay.
  std::vector<FloatImage> images;
  std::vector<const float*> given;
  for (std::size_t i = 0; i < ScratchImages::keptImages + 2; ++i)
    images.push_back(ScratchImages::take(64, 64, 1));
  for (auto& image : images) {
    given.push_back(image.row(0));
    ScratchImages::give(std::move(image));
  }
  std::vector<FloatImage> taken;
  for (std::size_t i = 0; i < ScratchImages::keptImages + 2; ++i)
    taken.push_back(ScratchImages::take(64, 64, 1));
  int reused = 0;
  for (const auto& image : taken) reused += std::count(given.begin() + 2, given.end(), image.row(0));
  EXPECT_EQ(reused, static_cast<int>(ScratchImages::keptImages));
  ScratchImages::releaseAll();
}

TEST(MorphologyTest, MaximumGrowsASpotIntoASquareCutAtTheEdges) {
  const FloatImage spot = filled(9, 7, 1, [](int x, int y, int) { return x == 1 && y == 3 ? 1.0f : 0.0f; });
  const auto grown = Morphology::maximum(spot, 2);
  ASSERT_TRUE(grown);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) {
      const bool inside = x <= 3 && std::abs(y - 3) <= 2;
      EXPECT_EQ(grown->pixel(x, y)[0], inside ? 1.0f : 0.0f) << x << "," << y;
    }
  }
}

TEST(PixelOperationsTest, MatrixMixAndClampWorkPerPixel) {
  FloatImage image = filled(3, 2, 4, [](int x, int, int c) { return c == 3 ? 0.5f : 0.1f * (c + 1) + x; });
  ASSERT_TRUE(PixelOperations::applyColorMatrix(image, ColorMatrix{{0, 0, 1, 0, 1, 0, 1, 0, 0}}));
  EXPECT_FLOAT_EQ(image.pixel(0, 0)[0], 0.3f);
  EXPECT_FLOAT_EQ(image.pixel(0, 0)[2], 0.1f);
  EXPECT_FLOAT_EQ(image.pixel(0, 0)[3], 0.5f);

  const FloatImage black(3, 2, 4);
  const FloatImage mask = filled(3, 2, 1, [](int x, int, int) { return x * 0.5f; });
  const auto mixed = PixelOperations::mix(black, image, mask);
  ASSERT_TRUE(mixed);
  EXPECT_FLOAT_EQ(mixed->pixel(0, 1)[1], 0.0f);
  EXPECT_FLOAT_EQ(mixed->pixel(2, 1)[1], image.pixel(2, 1)[1]);
  EXPECT_FALSE(PixelOperations::mix(black, FloatImage(2, 2, 4), 0.5f));

  FloatImage wild = filled(2, 1, 1, [](int x, int, int) { return x == 0 ? std::nanf("") : 9.0f; });
  ASSERT_TRUE(PixelOperations::clamp(wild, 0.0f, 1.0f));
  EXPECT_EQ(wild.pixel(0, 0)[0], 0.0f);
  EXPECT_EQ(wild.pixel(1, 0)[0], 1.0f);
}

TEST(FloatBitmapConversionTest, OpaqueCodesRoundTripAndTransparentPixelsDoNotBleed) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 256; ++i) rgba.insert(rgba.end(), {std::uint8_t(i), std::uint8_t(255 - i), 7, 255});
  const auto opaque = ImageBitmap::fromStraightRGBA(256, 1, rgba);
  ASSERT_TRUE(opaque);
  const auto linear = FloatBitmapConversion::linearFromBitmap(**opaque);
  ASSERT_TRUE(linear);
  EXPECT_EQ(linear->channels(), 3);
  const ImageBitmapRef back = FloatBitmapConversion::opaqueBitmap(*linear);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->byteCount(), (*opaque)->byteCount());
  EXPECT_EQ(std::memcmp(back->pixels().data(), (*opaque)->pixels().data(), back->byteCount()), 0);

  const std::vector<std::uint8_t> halfRed = {255, 0, 0, 128, 0, 255, 0, 0};
  const auto translucent = ImageBitmap::fromStraightRGBA(2, 1, halfRed);
  const auto premultiplied = FloatBitmapConversion::linearFromBitmap(**translucent);
  ASSERT_TRUE(premultiplied);
  ASSERT_EQ(premultiplied->channels(), 4);
  EXPECT_NEAR(premultiplied->pixel(0, 0)[0], 128 / 255.0f, 0.01f);  // full red in linear light × alpha
  for (int c = 0; c < 4; ++c) EXPECT_EQ(premultiplied->pixel(1, 0)[c], 0.0f);
}

// A caller's buffer with rows wider than the pixels gets the same pixels as the bitmap, each row where
// its stride puts it and the padding untouched; a buffer short of the last row is refused.
TEST(FloatBitmapConversionTest, WritingIntoACallersRowsGivesTheBitmapsPixelsAndLeavesThePadding) {
  const FloatImage image = filled(5, 3, 3, [](int x, int y, int c) { return (x + 5 * y + c) / 20.0f; });
  std::vector<std::uint8_t> codes(256);
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = std::uint8_t(255 - i);
  const ImageBitmapRef bitmap = FloatBitmapConversion::opaqueBitmap(image, codes);
  ASSERT_TRUE(bitmap);
  constexpr std::size_t rowBytes = 32;  // 20 bytes of pixels, 12 of padding
  std::vector<std::uint8_t> buffer(rowBytes * 3, 0xAB);
  ASSERT_TRUE(FloatBitmapConversion::writeOpaque(image, codes, buffer, rowBytes));
  for (int y = 0; y < 3; ++y) {
    const std::uint8_t* row = buffer.data() + std::size_t(y) * rowBytes;
    EXPECT_EQ(std::memcmp(row, bitmap->pixels().data() + std::size_t(y) * bitmap->stride(), 20), 0) << y;
    EXPECT_TRUE(std::all_of(row + 20, row + rowBytes, [](std::uint8_t b) { return b == 0xAB; })) << y;
  }
  std::vector<std::uint8_t> shortBuffer(rowBytes * 2 + 19);
  EXPECT_FALSE(FloatBitmapConversion::writeOpaque(image, codes, shortBuffer, rowBytes));
  EXPECT_FALSE(FloatBitmapConversion::writeOpaque(image, codes, buffer, 16))
      << "rows narrower than the pixels";
}

struct ThreadCase {
  std::string name;
  std::function<std::optional<FloatImage>(const FloatImage&, ComputePool&)> run;
};

void PrintTo(const ThreadCase& c, std::ostream* os) {
  *os << c.name;
}

class FilterThreadCountTest : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(FilterThreadCountTest, GivesByteEqualResultsOnOneAndEightThreads) {
  const FloatImage source = filled(
      300, 517, 3, [](int x, int y, int c) { return std::sin(x * 0.37f + c) * std::cos(y * 0.11f) + 0.5f; });
  ComputePool one(1);
  ComputePool eight(8);
  const auto a = GetParam().run(source, one);
  const auto b = GetParam().run(source, eight);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->samples().size(), b->samples().size());
  EXPECT_EQ(std::memcmp(a->samples().data(), b->samples().data(), a->byteCount()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterThreadCountTest,
    ::testing::Values(
        ThreadCase{"gaussian",
                   [](const FloatImage& s, ComputePool& p) { return GaussianBlur::apply(s, 7.5f, p); }},
        ThreadCase{"lanczos", [](const FloatImage& s,
                                 ComputePool& p) { return ImageResampling::lanczos3(s, 123, 301, p); }},
        ThreadCase{"bilinear", [](const FloatImage& s,
                                  ComputePool& p) { return ImageResampling::bilinear(s, 611, 90, p); }},
        ThreadCase{"maximum",
                   [](const FloatImage& s, ComputePool& p) { return Morphology::maximum(s, 4, p); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kelmora
