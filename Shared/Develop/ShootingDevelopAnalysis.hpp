#pragma once

#include "Shared/Develop/ShootingDevelopSettings.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kelmora {

// Counts of the 8-bit red, green, blue and luminance values of an analysis copy; entry i counts value i.
struct ShootingDevelopHistogram {
  static constexpr std::size_t binCount = 256;

  std::array<std::int64_t, binCount> red{};
  std::array<std::int64_t, binCount> green{};
  std::array<std::int64_t, binCount> blue{};
  std::array<std::int64_t, binCount> luminance{};
  std::int64_t sampleCount = 0;

  double shadowClipFraction() const;
  double highlightClipFraction() const;
  // The luminance (0...1) at which the running count first reaches p of the pixels; 0.5 when empty.
  double luminancePercentile(double p) const;
  // The share of pixels whose luminance bin is at or above x × 255 (rounded down).
  double luminanceFraction(double atOrAbove) const;

  bool operator==(const ShootingDevelopHistogram&) const = default;
};

// HSL saturation of an analysis copy: the mean, the share of strongly saturated pixels (s >= 0.55) and
// the mean over mid-tones (lightness strictly between 0.18 and 0.82).
struct ShootingDevelopColorStats {
  double meanSaturation = 0;
  double highSaturationFraction = 0;
  double midToneMeanSaturation = 0;
  std::int64_t sampleCount = 0;

  static constexpr ShootingDevelopColorStats empty() { return {}; }
  bool operator==(const ShootingDevelopColorStats&) const = default;
};

enum class ShootingDevelopAutoProfile { natural, product, vivid };

inline constexpr std::array<ShootingDevelopAutoProfile, 3> kShootingDevelopAutoProfiles = {
    ShootingDevelopAutoProfile::natural, ShootingDevelopAutoProfile::product,
    ShootingDevelopAutoProfile::vivid};
inline constexpr ShootingDevelopAutoProfile kShootingDevelopAutoProfileDefault =
    ShootingDevelopAutoProfile::product;

std::string_view rawValue(ShootingDevelopAutoProfile profile);
// Exact and lower case: "Vivid" is no profile.
std::optional<ShootingDevelopAutoProfile> shootingDevelopAutoProfileFromRaw(std::string_view text);
// The catalog key of the profile's chip title, "shooting.develop.auto.profile.<raw value>".
std::string_view titleKey(ShootingDevelopAutoProfile profile);

// Pixels to analyse: premultiplied 8-bit BGRA rows `stride` bytes apart (the bitmap layout of the
// image pipeline). Alpha is ignored by the counts.
struct ShootingDevelopPixelView {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t stride = 0;
  std::span<const std::uint8_t> bytes;
};

// A reduced copy that owns its pixels, in the same BGRA layout with tight rows, so analysis on another
// thread never keeps the displayed image alive.
struct ShootingDevelopAnalysisCopy {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bgra;

  ShootingDevelopPixelView view() const { return {width, height, static_cast<std::size_t>(width) * 4, bgra}; }
};

namespace ShootingDevelopAnalysis {

// The image reduced so its long edge is at most `maxEdge` (never enlarged; each side rounded, at least
// 1), sampled at the nearest pixel: analysis wants speed, not smoothness. None for an image without
// pixels, a view shorter than its rows claim, or a `maxEdge` below 1.
std::optional<ShootingDevelopAnalysisCopy> reducedCopy(const ShootingDevelopPixelView& image, int maxEdge);

// Over the reduced copy; an image without pixels gives empty counts.
ShootingDevelopHistogram histogram(const ShootingDevelopPixelView& image, int maxEdge);
// Over the reduced copy; an image without pixels gives `empty()`.
ShootingDevelopColorStats colorStats(const ShootingDevelopPixelView& image, int maxEdge);

}  // namespace ShootingDevelopAnalysis

namespace ShootingDevelopAutoTone {

// A develop record from the histogram and colour statistics: exposure, contrast, the four tone values,
// vibrance and saturation come from the analysis; the mixer is the current record's. Normalised.
ShootingDevelopSettings settings(const ShootingDevelopHistogram& histogram,
                                 const ShootingDevelopColorStats& color, ShootingDevelopAutoProfile profile,
                                 const ShootingDevelopSettings& current);
// The same without colour statistics, with the default profile.
ShootingDevelopSettings settings(const ShootingDevelopHistogram& histogram,
                                 const ShootingDevelopSettings& current);

}  // namespace ShootingDevelopAutoTone

}  // namespace kelmora
