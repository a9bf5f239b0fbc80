/*
 * Reduces a BGRA image by nearest-pixel sampling, counts its colours and turns the counts into
 * develop values by per-profile rules. The copy, the histogram and the colour statistics check the
 * view with hasPixels first and pick their pixels through the same grid rule, so they see the same
 * samples. The tone rules then read percentiles, decide whether the picture is backlit or
 * balanced, set the exposure and pass those results to the helpers for highlights, shadows and
 * colour. Exposure has to come before highlights, because a darkened picture gets less recovery.
 * No state is kept between calls; the profile tables are constant.
 */
#include "Shared/Develop/ShootingDevelopAnalysis.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace kelmora {

namespace {

// 0 for a non-finite value, then kept within [lower, upper].
double limited(double value, double lower, double upper) {
  // A non-finite value returns 0 before the range is applied, so the range should contain 0, as
  // those passed in this file do.
  return ShootingDevelopSettings::clamp(value, lower, upper);
}

// Has to pass before pixels are read, since the walkers index by stride without further checks.
// The last row may lack its padding: 3 × 2 pixels with a stride of 16 need 16 + 12 = 28 bytes, not
// 32.
bool hasPixels(const ShootingDevelopPixelView& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  const auto rowBytes = static_cast<std::size_t>(image.width) * 4;
  if (image.stride < rowBytes) return false;
  const auto needed = image.stride * static_cast<std::size_t>(image.height - 1) + rowBytes;
  return image.bytes.size() >= needed;
}

// The reduced side: scale × side rounded half away from zero, at least 1.
std::int32_t reducedSide(double scale, std::int32_t side) {
  // A 4000 × 10 strip reduced to 100 has scale 0.025, so its height of 0.25 rounds to 0 and is
  // raised to 1. A side of 0 would leave no samples, and colorStats divides by their count.
  return static_cast<std::int32_t>(std::max(1L, std::lround(scale * side)));
}

// The source column of each target column and the source row of each target row when the image is
// reduced to `maxEdge`: the nearest source pixel of each target pixel's centre.
struct ReducedGrid {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::int32_t> columns;
  std::vector<std::int32_t> rows;
};

// Expects positive image sides, because the scale divides by the longer one. Going from 10 columns
// to 4 picks source columns 1, 3, 6 and 8, the truncated centres 1.25, 3.75, 6.25 and 8.75.
ReducedGrid reducedGrid(const ShootingDevelopPixelView& image, int maxEdge) {
  ReducedGrid grid;
  // The cap at 1 prevents enlarging; at scale 1 each target pixel maps to the source pixel with
  // the same index.
  const double scale = std::min(1.0, static_cast<double>(maxEdge) / std::max(image.width, image.height));
  grid.width = reducedSide(scale, image.width);
  grid.height = reducedSide(scale, image.height);
  grid.columns.resize(static_cast<std::size_t>(grid.width));
  for (std::int32_t x = 0; x < grid.width; ++x) {
    const auto source = static_cast<std::int32_t>((x + 0.5) * image.width / grid.width);
    // The centre lies below the width arithmetically, so the cap matters only if floating-point
    // rounding reaches it.
    grid.columns[static_cast<std::size_t>(x)] = std::min(source, image.width - 1);
  }
  grid.rows.resize(static_cast<std::size_t>(grid.height));
  for (std::int32_t y = 0; y < grid.height; ++y) {
    const auto source = static_cast<std::int32_t>((y + 0.5) * image.height / grid.height);
    grid.rows[static_cast<std::size_t>(y)] = std::min(source, image.height - 1);
  }
  return grid;
}

// Calls `visit(p)` with the BGRA bytes of each pixel of the image reduced to `maxEdge`, row by row;
// returns the number of pixels visited. An image already within `maxEdge` is walked as it stands.
template <class Visit>
std::int64_t forEachReducedPixel(const ShootingDevelopPixelView& image, int maxEdge, Visit&& visit) {
  if (std::max(image.width, image.height) <= maxEdge) {
    for (std::int32_t y = 0; y < image.height; ++y) {
      const std::uint8_t* p = image.bytes.data() + image.stride * static_cast<std::size_t>(y);
      // Ends at the last pixel rather than at the stride, so row padding is neither counted nor
      // read; hasPixels does not require padding after the last row.
      const std::uint8_t* end = p + static_cast<std::size_t>(image.width) * 4;
      for (; p != end; p += 4) visit(p);
    }
    return static_cast<std::int64_t>(image.width) * image.height;
  }
  const ReducedGrid grid = reducedGrid(image, maxEdge);
  for (const std::int32_t sourceRow : grid.rows) {
    const std::uint8_t* row = image.bytes.data() + image.stride * static_cast<std::size_t>(sourceRow);
    for (const std::int32_t column : grid.columns) visit(row + static_cast<std::size_t>(column) * 4);
  }
  return static_cast<std::int64_t>(grid.width) * grid.height;
}

// 0.2126 r + 0.7152 g + 0.0722 b rounded half away from zero, in integers: the weighted sum in units of
// 1e-4 is exact, so only an exact half needs the floating-point form to round as that form does.
std::size_t luminanceBin(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The weights add up to 10000, so the sum is at most 2,550,000 and the bin at most 255. For
  // (200, 100, 50) it is 1,176,500, and adding 5000 before the division gives bin 118 for a
  // luminance of 117.65.
  const std::int32_t weighted = 2126 * r + 7152 * g + 722 * b;
  if (weighted % 10000 != 5000) return static_cast<std::size_t>((weighted + 5000) / 10000);
  const long luma = std::lround(0.2126 * r + 0.7152 * g + 0.0722 * b);
  return static_cast<std::size_t>(std::clamp(luma, 0L, 255L));
}

// The tables below fill these fields by position, so a field added or moved here must be added or
// moved in all three. Targets and thresholds are on the 0 to 1 scale of the measurements; gains
// turn a distance from them into develop units, which the Min, Max and Floor fields then limit.
struct AutoProfileConstants {
  double midTarget, exposureGain, backlitDamping, backlitFloor, backlitTopShare, exposureMin, exposureMax;
  double spreadTarget, contrastGain, contrastReduction, contrastMin, contrastMax;
  double clipTolerance, highlightGain, highlightFloor, whitesGain, whitesFloor, backlitHighlightFloor,
      backlitWhitesFloor;
  double whitesLiftThreshold, whitesLiftTarget, whitesLiftGain, whitesLiftMax;
  double shadowThreshold, shadowGain, shadowMax, blacksGain, blacksMin, blacksMax, washThreshold,
      blacksCrushGain;
  double midSaturationTarget, vibranceGain, highSaturationDamping, dampingFloor, vibranceFloorFactor,
      vibranceMax;
  double meanSaturationTarget, saturationGain, saturationFloorFactor, saturationMax;
};

// The mildest table: contrast stays within -10 and 20, and a saturation floor factor of 0 means
// already colourful photos get no added saturation.
constexpr AutoProfileConstants kNatural{0.47, 1.2,   0.4, -0.2, 0.22, -0.7, 0.85, 0.54, 48,   0.35, -10,
                                        20,   0.035, 110, -32,  85,   -22,  -12,  -10,  0.72, 0.8,  40,
                                        12,   0.07,  130, 26,   80,   -10,  12,   0.17, 55,   0.3,  48,
                                        1.6,  0.35,  2,   16,   0.25, 16,   0,    6};
// Has the highest mid target (0.5) and the strongest exposure, shadow and whites-lift gains of the
// three.
constexpr AutoProfileConstants kProduct{0.5,  1.45, 0.28, -0.12, 0.18, -0.55, 1.25, 0.55, 58,   0.28, -8,
                                        28,   0.04, 95,   -28,   70,   -18,   -10,  -8,   0.76, 0.86, 55,
                                        18,   0.09, 165,  38,    95,   -10,   16,   0.18, 60,   0.34, 78,
                                        1.35, 0.42, 6,    32,    0.28, 28,    1.5,  10};
// Has the strongest contrast and colour gains, and a contrast reduction of only 0.1, so a picture
// with a wide tonal spread loses little contrast.
constexpr AutoProfileConstants kVivid{0.49, 1.4,   0.32, -0.15, 0.18, -0.65, 1.3, 0.57, 78,   0.1,  -4,
                                      40,   0.038, 105,  -30,   80,   -20,   -12, -9,   0.74, 0.84, 52,
                                      16,   0.08,  155,  36,    90,   -12,   14,  0.19, 65,   0.4,  105,
                                      1.15, 0.38,  10,   48,    0.34, 42,    3,   18};

// A value outside the enum also ends at the product table, the same profile as the declared
// default.
const AutoProfileConstants& constantsOf(ShootingDevelopAutoProfile profile) {
  switch (profile) {
    case ShootingDevelopAutoProfile::natural:
      return kNatural;
    case ShootingDevelopAutoProfile::vivid:
      return kVivid;
    case ShootingDevelopAutoProfile::product:
      break;
  }
  return kProduct;
}

}  // namespace

// Counts bin 0, where luminance rounded to 0, not pixels with all channels at 0: (0, 0, 6) has
// luminance 0.43 and is included.
double ShootingDevelopHistogram::shadowClipFraction() const {
  return sampleCount > 0 ? static_cast<double>(luminance.front()) / static_cast<double>(sampleCount) : 0;
}

// Bin 255 likewise takes pixels that are nearly white: (255, 255, 250) has luminance 254.64 and is
// included.
double ShootingDevelopHistogram::highlightClipFraction() const {
  return sampleCount > 0 ? static_cast<double>(luminance.back()) / static_cast<double>(sampleCount) : 0;
}

// With one pixel each in bins 0, 51, 102 and 255, p = 0.5 asks for 2 pixels; the running count
// reaches 2 at bin 51, giving 0.2. A p of 0, below 0 or non-finite asks for 0 pixels and so
// returns 0 at the first bin, even if that bin is empty.
double ShootingDevelopHistogram::luminancePercentile(double p) const {
  if (sampleCount <= 0) return 0.5;
  const double target = std::clamp(std::isfinite(p) ? p : 0.0, 0.0, 1.0) * static_cast<double>(sampleCount);
  std::int64_t running = 0;
  for (std::size_t i = 0; i < binCount; ++i) {
    running += luminance[i];
    if (static_cast<double>(running) >= target) return static_cast<double>(i) / 255.0;
  }
  return 1;
}

// For 0.5 the product 127.5 is floored, so bins 127 to 255 are summed. A non-finite argument
// starts at bin 0 and therefore gives 1.
double ShootingDevelopHistogram::luminanceFraction(double atOrAbove) const {
  if (sampleCount <= 0) return 0;
  const double scaled = std::isfinite(atOrAbove) ? std::floor(atOrAbove * 255) : 0;
  // Clamped while still a double, because converting a negative or oversized double to an unsigned
  // integer is undefined.
  const auto start = static_cast<std::size_t>(std::clamp(scaled, 0.0, 255.0));
  const auto sum = std::accumulate(luminance.begin() + static_cast<std::ptrdiff_t>(start), luminance.end(),
                                   std::int64_t{0});
  return static_cast<double>(sum) / static_cast<double>(sampleCount);
}

// shootingDevelopAutoProfileFromRaw compares against these texts, so changing one also changes
// what it accepts.
std::string_view rawValue(ShootingDevelopAutoProfile profile) {
  switch (profile) {
    case ShootingDevelopAutoProfile::natural:
      return "natural";
    case ShootingDevelopAutoProfile::product:
      return "product";
    case ShootingDevelopAutoProfile::vivid:
      return "vivid";
  }
  return "product";
}

// Searches kShootingDevelopAutoProfiles, so a new profile is recognised only once it is in that
// list and has its own text in rawValue.
std::optional<ShootingDevelopAutoProfile> shootingDevelopAutoProfileFromRaw(std::string_view text) {
  for (const auto profile : kShootingDevelopAutoProfiles) {
    if (rawValue(profile) == text) return profile;
  }
  return std::nullopt;
}

// The last part of each key repeats rawValue's text by hand, so the two have to be changed
// together.
std::string_view titleKey(ShootingDevelopAutoProfile profile) {
  switch (profile) {
    case ShootingDevelopAutoProfile::natural:
      return "shooting.develop.auto.profile.natural";
    case ShootingDevelopAutoProfile::product:
      return "shooting.develop.auto.profile.product";
    case ShootingDevelopAutoProfile::vivid:
      return "shooting.develop.auto.profile.vivid";
  }
  return "shooting.develop.auto.profile.product";
}

namespace ShootingDevelopAnalysis {

// Uses the same grid as the counting functions, so analysing the copy with the same maxEdge gives
// the same result as analysing the image directly.
std::optional<ShootingDevelopAnalysisCopy> reducedCopy(const ShootingDevelopPixelView& image, int maxEdge) {
  if (!hasPixels(image) || maxEdge <= 0) return std::nullopt;
  const ReducedGrid grid = reducedGrid(image, maxEdge);
  ShootingDevelopAnalysisCopy copy;
  copy.width = grid.width;
  copy.height = grid.height;
  copy.bgra.resize(static_cast<std::size_t>(copy.width) * static_cast<std::size_t>(copy.height) * 4);
  std::uint8_t* out = copy.bgra.data();
  for (const std::int32_t sourceRow : grid.rows) {
    const std::uint8_t* row = image.bytes.data() + image.stride * static_cast<std::size_t>(sourceRow);
    for (const std::int32_t column : grid.columns) {
      std::memcpy(out, row + static_cast<std::size_t>(column) * 4, 4);
      out += 4;
    }
  }
  return copy;
}

ShootingDevelopHistogram histogram(const ShootingDevelopPixelView& image, int maxEdge) {
  ShootingDevelopHistogram result;
  if (!hasPixels(image)) return result;
  result.sampleCount = forEachReducedPixel(image, maxEdge, [&](const std::uint8_t* p) {
    // Bytes are in B, G, R, A order, hence index 2 for red. The colours are premultiplied and
    // counted as stored, so a translucent pixel counts as darker.
    ++result.red[p[2]];
    ++result.green[p[1]];
    ++result.blue[p[0]];
    ++result.luminance[luminanceBin(p[2], p[1], p[0])];
  });
  return result;
}

ShootingDevelopColorStats colorStats(const ShootingDevelopPixelView& image, int maxEdge) {
  if (!hasPixels(image)) return ShootingDevelopColorStats::empty();
  // Saturation and lightness depend only on the largest and smallest component: count the pixels per
  // (largest, smallest) pair, then weigh each pair once.
  std::vector<std::int32_t> pairs(256 * 256);
  // At least 1 once hasPixels has passed, because both reduced sides are at least 1; the divisions
  // by it below rely on that.
  const auto count = forEachReducedPixel(image, maxEdge, [&](const std::uint8_t* p) {
    const std::uint8_t high = std::max({p[0], p[1], p[2]});
    const std::uint8_t low = std::min({p[0], p[1], p[2]});
    ++pairs[static_cast<std::size_t>(high) * 256 + low];
  });
  double total = 0;
  double midToneSum = 0;
  std::int64_t highlySaturated = 0;
  std::int64_t midTones = 0;
  for (int high8 = 0; high8 < 256; ++high8) {
    const std::int32_t* row = &pairs[static_cast<std::size_t>(high8) * 256];
    for (int low8 = 0; low8 <= high8; ++low8) {
      const std::int32_t n = row[low8];
      if (n == 0) continue;
      const double high = high8 / 255.0, low = low8 / 255.0;
      const double lightness = (high + low) / 2;
      double saturation = 0;
      // Greys keep saturation 0. The test also avoids 0 / 0, since one divisor is 0 for black and
      // the other is 0 for white.
      if (high - low > 1e-9) {
        // For (200, 100, 50) the lightness is 0.49, so saturation is 150 / 250 = 0.6 and the pixel
        // counts as strongly saturated.
        saturation = lightness > 0.5 ? (high - low) / (2 - high - low) : (high - low) / (high + low);
        if (saturation >= 0.55) highlySaturated += n;
      }
      // Very dark and very light pixels reach high saturation from tiny differences: (2, 0, 0) has
      // saturation 1. They stay out of this mean but still count in the other two figures.
      if (lightness > 0.18 && lightness < 0.82) {
        midToneSum += saturation * n;
        midTones += n;
      }
      total += saturation * n;
    }
  }
  ShootingDevelopColorStats stats;
  stats.sampleCount = count;
  stats.meanSaturation = total / static_cast<double>(count);
  stats.highSaturationFraction = static_cast<double>(highlySaturated) / static_cast<double>(count);
  stats.midToneMeanSaturation = midTones > 0 ? midToneSum / static_cast<double>(midTones) : 0;
  return stats;
}

}  // namespace ShootingDevelopAnalysis

namespace ShootingDevelopAutoTone {

namespace {

// The luminance percentiles the rules read, and the shares of clipped black, clipped white and the
// brightest bins; mid-grey and nothing clipped for an empty histogram.
struct Tones {
  // settings unpacks this struct by position, so the member order must match the names listed
  // there.
  double p05 = 0.5, p20 = 0.5, p25 = 0.5, p40 = 0.5, p50 = 0.5, p95 = 0.5, p99 = 0.5;
  double c0 = 0, c255 = 0, top = 0;
};

Tones tonesOf(const ShootingDevelopHistogram& histogram) {
  const auto& bins = histogram.luminance;
  const auto n = static_cast<double>(histogram.sampleCount);
  Tones t;
  if (histogram.sampleCount >= 1) {
    t.p05 = histogram.luminancePercentile(0.05);
    t.p20 = histogram.luminancePercentile(0.20);
    t.p25 = histogram.luminancePercentile(0.25);
    t.p40 = histogram.luminancePercentile(0.40);
    t.p50 = histogram.luminancePercentile(0.50);
    t.p95 = histogram.luminancePercentile(0.95);
    t.p99 = histogram.luminancePercentile(0.99);
    t.c0 = static_cast<double>(bins[0]) / n;
    t.c255 = static_cast<double>(bins[255]) / n;
    // Bins 234 to 255, a luminance of about 0.918 and above.
    t.top = static_cast<double>(std::accumulate(bins.begin() + 234, bins.end(), std::int64_t{0})) / n;
  }
  return t;
}

// Unpacked by position in settings; each helper's name gives the order of its two values.
struct SliderPair {
  double first = 0;
  double second = 0;
};

// The branches exclude each other: recovery pulls both values down, a backlit picture gets a much
// weaker pull, and a picture lacking bright tones gets its whites raised.
SliderPair highlightsAndWhites(double p95, double p99, double c255, double top, bool backlit, double middle,
                               double exposure, const AutoProfileConstants& k) {
  double highlights = 0;
  double whites = 0;
  const bool recovery = (!backlit && (p99 > 0.94 || c255 > 0.004 || c255 > k.clipTolerance)) ||
                        (backlit && c255 > 2.2 * k.clipTolerance && middle > 0.72);
  if (recovery) {
    // Clipped pixels weigh tenfold. With p99 = 0.96 and 1 % clipped, r is max(0.06, 0.1) = 0.1,
    // which in the natural profile gives highlights -11 and whites -8.5.
    double r = std::max(p99 - 0.9, 10 * c255);
    // A clearly lowered exposure already darkens the highlights, so recovery is cut to 55 %.
    if (exposure < -0.15) r *= 0.55;
    highlights = limited(-r * k.highlightGain, k.highlightFloor, 0);
    whites = limited(-r * k.whitesGain, k.whitesFloor, 0);
  } else if (backlit && top > 0.18) {
    // Capped at 0.12 to stay gentle. With top = 0.4 and p99 = 0.98, glare is 0.088 + 0.02 = 0.108,
    // and the product profile gets highlights of about -2.3.
    const double glare = std::min(0.22 * top + 0.5 * std::max(p99 - 0.94, 0.0), 0.12);
    highlights = limited(-glare * k.highlightGain * 0.22, k.backlitHighlightFloor, 0);
    whites = limited(-glare * k.whitesGain * 0.18, k.backlitWhitesFloor, 0);
  } else if (p95 < k.whitesLiftThreshold) {
    whites = limited((k.whitesLiftTarget - p95) * k.whitesLiftGain, 0, k.whitesLiftMax);
  }
  return {highlights, whites};
}

// Dark pictures get lifted shadows, washed-out ones get deeper blacks, and those in between get
// neither. In the product profile the middle range is p05 from 0.09 to 0.18 with at most 1 %
// clipped black.
SliderPair shadowsAndBlacks(double p05, double c0, bool backlit, const AutoProfileConstants& k) {
  double shadows = 0;
  double blacks = 0;
  if (p05 < k.shadowThreshold || c0 > 0.01) {
    shadows = limited(std::max(k.shadowThreshold - p05, 4 * c0) * k.shadowGain, 0, k.shadowMax);
    // Blacks change sign at p05 = 0.06, or 0.04 when backlit. In the product profile p05 = 0.03
    // gives 2.85, while 0.08 gives -1.9 although shadows are still lifted.
    blacks = backlit ? (0.04 - p05) * k.blacksGain * 0.55 : (0.06 - p05) * k.blacksGain;
    blacks = limited(blacks, k.blacksMin, k.blacksMax);
  } else if (!backlit && p05 > k.washThreshold) {
    blacks = limited(-(p05 - k.washThreshold) * k.blacksCrushGain, k.blacksMin, k.blacksMax);
  }
  return {shadows, blacks};
}

// Without statistics both mean saturations are taken as 0.22 and no pixel as strongly saturated.
// The results are never negative, so this step adds colour but does not remove it.
SliderPair vibranceAndSaturation(const ShootingDevelopColorStats& color, bool balanced,
                                 const AutoProfileConstants& k) {
  const bool hasColor = color.sampleCount > 0;
  const double ms = hasColor ? color.midToneMeanSaturation : 0.22;
  const double hs = hasColor ? color.highSaturationFraction : 0;
  const double as = hasColor ? color.meanSaturation : 0.22;
  // With half the pixels strongly saturated, the product profile gets 1 - 1.35 × 0.5 = 0.325,
  // raised to its floor of 0.42.
  const double damp = std::max(1 - k.highSaturationDamping * hs, k.dampingFloor);

  double vibrance = k.vibranceGain * std::max(k.midSaturationTarget - ms, 0.0) * damp;
  if (balanced) vibrance *= 0.45;
  // Applied after the balanced reduction, so a balanced picture still gets the profile's minimum
  // vibrance.
  vibrance = std::max(vibrance, k.vibranceFloorFactor * damp);
  vibrance = limited(vibrance, 0, k.vibranceMax);

  const double saturationGap = k.meanSaturationTarget - as;
  double saturation = saturationGap >= 0 ? k.saturationGain * saturationGap : 0;
  // Starts at 1 when hs is 0.22 and falls steadily: at 0.4 it is 0.604, and it does not go below
  // 0.35.
  if (hs > 0.22) saturation *= std::max(1 - 2.2 * (hs - 0.22), 0.35);
  if (balanced) saturation *= 0.4;
  saturation = std::max(saturation, k.saturationFloorFactor * std::max(1 - hs, 0.4));
  saturation = limited(saturation, 0, k.saturationMax);
  return {vibrance, saturation};
}

}  // namespace

// From current only the mixer is carried over; its tone and colour values are replaced, so running
// this again does not accumulate.
ShootingDevelopSettings settings(const ShootingDevelopHistogram& histogram,
                                 const ShootingDevelopColorStats& color, ShootingDevelopAutoProfile profile,
                                 const ShootingDevelopSettings& current) {
  const AutoProfileConstants& k = constantsOf(profile);

  // Step 1: where the tones lie.
  const auto [p05, p20, p25, p40, p50, p95, p99, c0, c255, top] = tonesOf(histogram);
  const double g = (p20 + p25) / 2;
  const double spread = std::max(p95 - p05, 0.04);

  // Steps 2–4: a bright sky behind a dark subject must not pull the exposure down.
  const bool backlit =
      g < k.midTarget + 0.08 && p95 >= 0.88 && p50 - p25 >= k.backlitTopShare && top >= k.backlitTopShare;
  double middle = p50;
  if (backlit) {
    // The weights add up to 1, and the caps tied to g keep a bright background from dominating.
    // With p20 = p25 = 0.2, p40 = 0.5 and p50 = 0.9 the middle is about 0.24 instead of 0.9, so
    // exposure rises instead of falling.
    middle = 0.25 * p20 + 0.55 * g + 0.12 * std::min(g + 0.18, p40) + 0.08 * std::min(g + 0.25, p50);
  } else if (p50 > 0.72 && p05 > 0.35 && top > 0.15) {
    // A picture that is bright throughout is judged slightly darker than its median, which softens
    // the darkening: p50 = 0.8 and p40 = 0.7 give 0.765.
    middle = 0.65 * p50 + 0.35 * std::min(p50, p40);
  }
  // Marks a picture that already sits near the target without clipping; exposure, vibrance and
  // saturation are then scaled to 35 %, 45 % and 40 %.
  const bool balanced =
      !backlit && std::abs(k.midTarget - middle) < 0.045 && p99 < 0.97 && p05 > 0.04 && c255 < 0.012;

  // Step 5: exposure.
  double exposure = (k.midTarget - middle) * k.exposureGain;
  if (balanced) exposure *= 0.35;
  // Both operands are negative, so max picks the smaller darkening: in the product profile -0.1
  // becomes -0.028, and the result does not go below -0.12.
  if (backlit && exposure < 0) exposure = std::max(k.backlitDamping * exposure, k.backlitFloor);
  exposure = limited(exposure, k.exposureMin, k.exposureMax);

  // Step 6: contrast.
  double contrast = spread > k.spreadTarget
                        ? -(spread - k.spreadTarget) * k.contrastGain * k.contrastReduction
                        : (k.spreadTarget - spread) * k.contrastGain;
  contrast = limited(contrast, k.contrastMin, k.contrastMax);

  // Step 7: highlights and whites.
  const auto [highlights, whites] = highlightsAndWhites(p95, p99, c255, top, backlit, middle, exposure, k);

  // Step 8: shadows and blacks.
  const auto [shadows, blacks] = shadowsAndBlacks(p05, c0, backlit, k);

  // Step 9: colour, damped where the photo is already saturated.
  const auto [vibrance, saturation] = vibranceAndSaturation(color, balanced, k);

  ShootingDevelopSettings result;
  result.exposure = exposure;
  result.contrast = contrast;
  result.highlights = highlights;
  result.shadows = shadows;
  result.whites = whites;
  result.blacks = blacks;
  result.vibrance = vibrance;
  result.saturation = saturation;
  result.hsl = current.hsl.normalized();
  return result.normalized();
}

// Colour is still adjusted from the assumed saturation of 0.22: vibrance 9.36 and saturation 1.68,
// or 6 and 1.5 for a balanced picture.
ShootingDevelopSettings settings(const ShootingDevelopHistogram& histogram,
                                 const ShootingDevelopSettings& current) {
  return settings(histogram, ShootingDevelopColorStats::empty(), kShootingDevelopAutoProfileDefault, current);
}

}  // namespace ShootingDevelopAutoTone

}  // namespace kelmora
