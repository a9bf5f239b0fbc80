/*
 * Works out the pixel numbers behind the width and height fields. Typed text becomes a pixel
 * count, an edited side gives the other one from the source ratio, and stored size, orientation
 * and crop give the size an image is exported at. link compares sizes across the listed images to
 * decide whether the two fields can follow each other. Computed sides go through one rounding
 * helper, while ratios are compared in integers so that rounding cannot blur them.
 */
#include "Shared/Conversion/ImageConvertExportAspect.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "Shared/Crop/PhotoCropDisplaySize.hpp"

namespace kelmora::ImageConvertExportAspect {

namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// Rounded half away from zero, at least 1, and kept inside the 64-bit range.
std::int64_t roundedAtLeastOne(double value) {
  if (!std::isfinite(value)) return 1;
  const double rounded = std::round(value);
  // The literal is 2^63, one more than kMax, because a double cannot hold kMax itself. Converting
  // a value this large to int64 would be undefined, so it is capped first.
  if (rounded >= 9.2233720368547758e18) return kMax;
  if (rounded < 1) return 1;
  return static_cast<std::int64_t>(rounded);
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<std::int64_t> parsePositivePixel(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // from_chars alone would accept a leading minus and stop quietly at the first other character,
  // so "-5", "1.5" and "12 px" are refused here.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // With only digits left, this refuses numbers too large for 64 bits and zero; "007" passes as 7.
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

std::int64_t linkedPixel(std::int64_t edited, std::int64_t sourceWidth, std::int64_t sourceHeight,
                         bool editingWidth) {
  // Raising each input to at least 1 keeps the division below away from zero.
  const double v = static_cast<double>(std::max<std::int64_t>(edited, 1));
  const double w = static_cast<double>(std::max<std::int64_t>(sourceWidth, 1));
  const double h = static_cast<double>(std::max<std::int64_t>(sourceHeight, 1));
  // For a 4000 x 3000 source, a width of 1600 gives 1600 * 3000 / 4000 = 1200, and a height of
  // 1200 gives 1600 back.
  return roundedAtLeastOne(editingWidth ? v * h / w : v * w / h);
}

std::optional<PixelSize> exportSize(std::int64_t storedWidth, std::int64_t storedHeight,
                                    std::int64_t orientation, const std::optional<PhotoCropGeometry>& crop) {
  if (storedWidth <= 0 || storedHeight <= 0) return std::nullopt;
  double w = static_cast<double>(storedWidth);
  double h = static_cast<double>(storedHeight);
  // Must come before the crop, which is applied to the upright size: 6000 x 4000 with orientation
  // 6 becomes 4000 x 6000.
  if (orientation >= 5 && orientation <= 8) std::swap(w, h);
  if (crop && w > 1 && h > 1) {
    const PhotoCropPixelSize cropped = PhotoCropDisplaySize::displayPixelSize({w, h}, *crop);
    w = cropped.width;
    h = cropped.height;
  }
  return PixelSize{roundedAtLeastOne(w), roundedAtLeastOne(h)};
}

namespace {

// Exact cross products; sides are image sizes, far below the range where the products could overflow,
// but a product that would overflow compares as different rather than wrapping.
bool crossEqual(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
  // Widening one factor before multiplying makes the whole product 128-bit.
  __int128 left = static_cast<__int128>(a) * b;
  __int128 right = static_cast<__int128>(c) * d;
  return left == right;
}

}  // namespace

bool sameAspect(PixelSize a, PixelSize b) {
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
  return crossEqual(a.width, b.height, a.height, b.width);
}

Link link(const std::vector<std::optional<PixelSize>>& sizes, std::int64_t itemCount) {
  if (itemCount <= 0) return Link::unavailable();
  std::vector<PixelSize> known;
  for (const auto& size : sizes) {
    if (size) known.push_back(*size);
  }
  if (static_cast<std::int64_t>(known.size()) != itemCount) {
    // An image without a known size makes a longer list mixed, so two sizes for three items end
    // here.
    return itemCount == 1 ? Link::unavailable() : Link::mixed();
  }
  // itemCount is above 0 and equals the number of known sizes, so a first element exists.
  const PixelSize first = known.front();
  for (const PixelSize& size : known) {
    if (size.width <= 0 || size.height <= 0 || first.width <= 0 || first.height <= 0) return Link::mixed();
    // The ratio must match exactly: against a first size of 3000 x 2000, 1000 x 667 compares
    // 2,000,000 with 2,001,000 and gives mixed.
    if (!crossEqual(size.width, first.height, first.width, size.height)) return Link::mixed();
  }
  return Link::linked(first.width, first.height);
}

}  // namespace kelmora::ImageConvertExportAspect
