#pragma once

#include <array>
#include <limits>
#include <optional>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"

namespace kelmora {

// The one develop filter chain: exposure → highlights/shadows → contrast and saturation → tone curve
// → vibrance → HSL mixer, on float extended linear sRGB (docs/develop-chain.md gives each formula).
// A step whose trigger values are all below 1e-6 in magnitude is skipped, so an identity record costs
// nothing. The parallel loops run on the image compute pool, never on the Dispatch pool; results are
// byte-equal on any core count. Every function is pure and reentrant: call from any thread.
namespace ShootingDevelopRender {

enum class Quality { interactive, final, exportQuality };

// Draft wins over native resolution: interactive, else exportQuality for native, else final.
Quality forRender(bool draft, bool nativeResolution);
// The long edge at which the HSL pass runs: 384 for interactive, no limit otherwise.
int hslMaxEdge(Quality quality);
// The size the HSL pass of an image of this size runs at: scaled down to `hslMaxEdge` on the long
// side (rounded, each side at least 1), the size itself when it fits.
std::array<int, 2> hslPassSize(int width, int height, Quality quality);
// The long edge of a histogram of a render of this quality: 256 interactive, 512 otherwise.
int histogramMaxEdge(Quality quality);

// A crop rectangle in the input's pixels.
struct SourceExtent {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The parameters each step of the chain runs with for a record, as the record maps them; an absent
// step does not run. Exposed so that the mapping can be checked apart from the pixels.
struct Plan {
  struct HighlightShadow {
    double highlightAmount = 1;  // 1 − highlights / 200: below 1 darkens highlights
    double shadowAmount = 0;     // shadows / 100: above 0 lifts shadows
  };
  struct ColorControls {
    double contrast = 1;    // 1 + contrast / 200
    double saturation = 1;  // 1 + saturation / 100
  };
  struct Point {
    double x = 0;
    double y = 0;
  };
  std::optional<double> exposureEV;
  std::optional<HighlightShadow> highlightShadow;
  std::optional<ColorControls> colorControls;
  std::optional<std::array<Point, 5>> toneCurve;
  std::optional<double> vibranceAmount;  // vibrance / 100
  bool hsl = false;
};

// The plan of a normalised record (the caller normalises).
Plan plan(const ShootingDevelopSettings& normalized);

// The chain on a float image of three or four channels (four: colour premultiplied by alpha, alpha
// kept). The record is normalised first; the identity returns a copy of the input, uncropped.
// Otherwise the result is cut to `sourceExtent` (outward to whole pixels; the whole input when
// absent) when both its sides exceed 1 pixel. Nothing when cancelled between bands or for an empty
// image.
std::optional<FloatImage> apply(const FloatImage& image, const ShootingDevelopSettings& settings,
                                Quality quality, std::optional<SourceExtent> sourceExtent = std::nullopt,
                                ComputePool& pool = ComputePool::shared(), const CancelCheck& cancel = {});

// The chain on an sRGB bitmap (a bitmap with another profile is converted to sRGB first). Returns the
// input itself for no record, the identity, a null image or any failure, so a failure shows the
// undeveloped photo; else a new bitmap in sRGB that keeps the input's alpha.
ImageBitmapRef apply(const ImageBitmapRef& image, const std::optional<ShootingDevelopSettings>& settings,
                     Quality quality);

// The HSL pass's channel weight: 1 at the centre, falling linearly to 0 at `halfWidth` degrees away
// (around the hue circle).
double softHueWeight(double pixelHue, double center, double halfWidth);

// One pixel through the HSL mixer, on sRGB-encoded components (the arithmetic of the pass, in double
// precision; the mixer normalised by the caller).
std::array<double, 3> mixHSL(const std::array<double, 3>& encodedRGB, const ShootingHSLMixer& mixer);

// The 8-bit form of the HSL pass, kept as a reference for the float pass: each pixel's premultiplied
// components / 255 through `mixHSL`, rounded back to 8 bits, alpha unchanged. Null for a null image.
ImageBitmapRef applyHSLCPUReference(const ImageBitmapRef& image, const ShootingHSLMixer& mixer);

}  // namespace ShootingDevelopRender

}  // namespace kelmora
