// Guards against the size-limit search running away (more than eight encodings), giving a file over the
// limit, or settling for a lower quality than one it already found to fit.
#include "Mac/Conversion/ImageConvertQualitySearch.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace ImageConvertQualitySearch;

// Runs the quality search against a fake encoder whose output size follows directly from the
// quality, so each step can be worked out by hand. The recorder keeps every quality tried and
// every phase reported, and the tests compare these with the result. Both of its callbacks hold a
// pointer to the recorder, which therefore has to outlive the search and stay where it is. Other
// encoders with a fixed size or a fixed error cover lossless formats and failures.
struct Recorder {
  std::vector<double> qualities;
  std::vector<std::tuple<ImageConvertExportPhase, std::optional<std::int64_t>, std::optional<std::int64_t>>>
      phases;
  // A deterministic encoder: the file is quality * 1000 bytes long.
  SingleEncoder encoder() {
    return [this](double q) -> std::expected<ImageConvertBytes, ImageConvertError> {
      qualities.push_back(q);
      return ImageConvertBytes(static_cast<std::size_t>(std::lround(q * 1000)), 0);
    };
  }
  ImageConvertPhaseCallback phase() {
    return [this](ImageConvertExportPhase p, std::optional<std::int64_t> a, std::optional<std::int64_t> m) {
      phases.emplace_back(p, a, m);
    };
  }
};

// The limit is in units of 1024 bytes, and zero switches it off.
ImageConvertSettings limited(double kilobytes,
                             ImageConvertOutputFormat format = ImageConvertOutputFormat::jpeg) {
  auto s = ImageConvertSettings::highQuality();
  s.format = format;
  s.sizeLimitEnabled = kilobytes > 0;
  s.sizeLimitValue = kilobytes;
  return s;
}

TEST(ImageConvertQualitySearch, MeetsTheLimitWithinEightEncodingsOrReportsIt) {
  // For a limit of 600 the tries are 0.92, 0.535, 0.7275, 0.63125, 0.583125 and 0.6071875, each
  // new one halfway between the best that fits and the lowest that does not. 0.583125 gives 583
  // bytes and fits, while 0.6071875 gives 607 and does not. For 155 none of six tries fits, so a
  // seventh goes to the lowest quality, 0.15, with 150 bytes.
  struct Case {
    std::int64_t limitBytes;
    std::optional<double> quality;  // expected result; absent: sizeLimitUnreachable
    std::size_t encodings;
  };
  const Case cases[] = {
      {920, 0.92, 1},  {5000, 0.92, 1}, {600, 0.583125, 6},
      {540, 0.535, 6}, {155, 0.15, 7},  {100, std::nullopt, 7},
  };
  for (const auto& c : cases) {
    Recorder r;
    // Dividing by 1024 is exact in binary, so the limit comes back as the same whole number of
    // bytes.
    auto out = encodeWithOptionalSizeLimit(
        limited(static_cast<double>(c.limitBytes) / 1024.0), r.encoder(), [] { return false; }, r.phase());
    SCOPED_TRACE(c.limitBytes);
    EXPECT_LE(r.qualities.size(), 8u);
    EXPECT_EQ(r.qualities.size(), c.encodings);
    if (!c.quality) {
      EXPECT_EQ(out.error, ImageConvertError::sizeLimitUnreachable);
      EXPECT_FALSE(out.data);
      continue;
    }
    ASSERT_TRUE(out.data);
    ASSERT_TRUE(out.quality);
    EXPECT_NEAR(*out.quality, *c.quality, 1e-9);
    EXPECT_LE(static_cast<std::int64_t>(out.data->size()), c.limitBytes);
    // Works out the best fitting quality from the recorded tries, independently of the search, so
    // a result below one already found to fit is caught.
    double bestFitting = 0;
    for (double q : r.qualities) {
      if (std::lround(q * 1000) <= c.limitBytes) bestFitting = std::max(bestFitting, q);
    }
    EXPECT_DOUBLE_EQ(*out.quality, bestFitting);
  }
}

TEST(ImageConvertQualitySearch, ReportsAttemptsFromTheSecondAndTheFinalTry) {
  Recorder r;
  (void)encodeWithOptionalSizeLimit(
      limited(155.0 / 1024.0), r.encoder(), [] { return false; }, r.phase());
  ASSERT_EQ(r.phases.size(), 6u);  // attempts 2 to 6, then the final try
  EXPECT_EQ(r.phases.front(),
            std::make_tuple(ImageConvertExportPhase::optimizingQuality, std::optional<std::int64_t>(2),
                            std::optional<std::int64_t>(7)));
  EXPECT_EQ(r.phases.back(), std::make_tuple(ImageConvertExportPhase::optimizingQuality,
                                             std::optional<std::int64_t>(7), std::optional<std::int64_t>(8)));
  // The second try is the middle of the range: (0.15 + 0.92) / 2 = 0.535.
  EXPECT_NEAR(r.qualities[1], 0.535, 1e-12);

  Recorder fits;
  auto out = encodeWithOptionalSizeLimit(
      limited(0), fits.encoder(), [] { return false; }, fits.phase());
  // The first encoding is not reported as an attempt, and without a limit there is no other.
  EXPECT_TRUE(fits.phases.empty());
  EXPECT_EQ(out.quality, 0.92) << "a disabled limit is no limit";
}

TEST(ImageConvertQualitySearch, LosslessFormatsAndFailuresEndCleanly) {
  // Ignores the quality, as a lossless format would, so trying again could not make the file
  // smaller.
  auto fixed = [](std::size_t size) {
    return [size](double) -> std::expected<ImageConvertBytes, ImageConvertError> {
      return ImageConvertBytes(size, 1);
    };
  };
  auto never = [] { return false; };
  auto png = limited(500, ImageConvertOutputFormat::png);
  EXPECT_EQ(encodeWithOptionalSizeLimit(png, fixed(600000), never, {}).error,
            ImageConvertError::sizeLimitUnreachable);
  // 500 * 1024 is 512000, so a file of exactly the limit still fits. The result carries no
  // quality, because png has none to report.
  auto exact = encodeWithOptionalSizeLimit(png, fixed(512000), never, {});
  EXPECT_TRUE(exact.data);
  EXPECT_FALSE(exact.quality);

  auto failing = [](double) -> std::expected<ImageConvertBytes, ImageConvertError> {
    return std::unexpected(ImageConvertError::webpUnavailable);
  };
  EXPECT_EQ(
      encodeWithOptionalSizeLimit(limited(10, ImageConvertOutputFormat::webp), failing, never, {}).error,
      ImageConvertError::webpUnavailable);
  // The encoder's own error must come through unchanged with the limit off as well as on.
  EXPECT_EQ(encodeWithOptionalSizeLimit(limited(0, ImageConvertOutputFormat::webp), failing, never, {}).error,
            ImageConvertError::webpUnavailable);

  Recorder r;
  int asked = 0;
  // The limit is about 102 bytes and the first try gives 920, so the search would go on. The
  // second question is answered with yes, which must stop it after one encoding and give
  // cancelled, not sizeLimitUnreachable.
  auto out = encodeWithOptionalSizeLimit(limited(0.1), r.encoder(), [&] { return ++asked > 1; }, {});
  EXPECT_EQ(out.error, ImageConvertError::cancelled);
  EXPECT_EQ(r.qualities.size(), 1u);
}

}  // namespace
}  // namespace kelmora
