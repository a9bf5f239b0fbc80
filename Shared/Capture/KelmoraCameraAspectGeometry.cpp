/*
 * Turns a camera framing and an orientation into a width-to-height ratio, and that ratio into
 * centred rectangles. Crops for pixels, normalised crops and the cutting of an image all go
 * through centerCropRect, so they agree on the area; preview frames use a separate fit into a
 * given rectangle. Fractions are kept until the last step, where each caller rounds in the way its
 * use needs. The text and JSON forms of the framing share one table of names.
 */
#include "Shared/Capture/KelmoraCameraAspectGeometry.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "Shared/Json/JsonError.hpp"

namespace kelmora {

namespace {

// Indexed by the enum's numeric value, so the order must follow the declaration of
// KelmoraCameraAspectRatio, and a new framing needs an entry here.
constexpr std::array<std::string_view, 3> kRawValues = {"standard", "square", "wide"};

}  // namespace

std::string_view rawValue(KelmoraCameraAspectRatio ratio) {
  return kRawValues[static_cast<std::size_t>(ratio)];
}

std::optional<KelmoraCameraAspectRatio> cameraAspectRatioFromRawValue(std::string_view text) {
  for (std::size_t i = 0; i < kRawValues.size(); ++i)
    if (kRawValues[i] == text) return static_cast<KelmoraCameraAspectRatio>(i);
  return std::nullopt;
}

void to_json(nlohmann::json& j, const KelmoraCameraAspectRatio& ratio) {
  j = std::string(rawValue(ratio));
}

// An unknown string falls through to standard rather than failing the whole decode, so "standard"
// itself needs no branch. cameraAspectRatioFromRawValue is the strict counterpart.
void from_json(const nlohmann::json& j, KelmoraCameraAspectRatio& ratio) {
  if (!j.is_string()) throw JsonDecodeError(JsonErrorKind::wrongKind, "expected a string", "");
  const auto& text = j.get_ref<const std::string&>();
  if (text == "square")
    ratio = KelmoraCameraAspectRatio::square;
  else if (text == "wide" || text == "sixteenNine" || text == "nineSixteen")
    ratio = KelmoraCameraAspectRatio::wide;
  else
    ratio = KelmoraCameraAspectRatio::standard;
}

namespace KelmoraCameraAspectGeometry {

namespace {

struct Ratio {
  double width;
  double height;
};

Ratio ratioOf(KelmoraCameraAspectRatio aspect, bool portrait) {
  switch (aspect) {
    case KelmoraCameraAspectRatio::standard:
      return portrait ? Ratio{3, 4} : Ratio{4, 3};
    case KelmoraCameraAspectRatio::square:
      return {1, 1};
    case KelmoraCameraAspectRatio::wide:
      return portrait ? Ratio{9, 16} : Ratio{16, 9};
  }
  // Reached only by a value outside the enum; the switch covers every declared framing.
  return {1, 1};
}

// The largest rectangle of ratio r inside `in`, centred.
Rect fit(Rect in, double r) {
  double width = in.width;
  double height = width / r;
  // Full width is tried first, and height takes over if the result is too tall. In a 400 x 300
  // area with r = 1, height 400 exceeds 300, so the result is 300 x 300, shifted right by 50.
  if (height > in.height) {
    height = in.height;
    width = r * height;
  }
  return {in.x + (in.width - width) / 2, in.y + (in.height - height) / 2, width, height};
}

}  // namespace

double widthOverHeight(KelmoraCameraAspectRatio ratio, bool portrait) {
  const Ratio r = ratioOf(ratio, portrait);
  return r.width / r.height;
}

CropAspectLock lock(KelmoraCameraAspectRatio ratio, bool portrait) {
  const Ratio r = ratioOf(ratio, portrait);
  return CropAspectLock::ratio(r.width, r.height);
}

Rect centerCropRect(Size imageSize, KelmoraCameraAspectRatio aspect, bool portrait) {
  return centerCropRect(imageSize, widthOverHeight(aspect, portrait));
}

Rect centerCropRect(Size imageSize, double r) {
  // Sides of at most 1 count as 1, which keeps the divisions below away from zero for an empty
  // image.
  const double w = imageSize.width <= 1 ? 1 : imageSize.width;
  const double h = imageSize.height <= 1 ? 1 : imageSize.height;
  // Written as a negation so that NaN is caught along with zero and negative ratios.
  if (!(r > 0.01)) r = 0.01;
  const double actual = w / h;
  // Near matches keep the whole image instead of losing a sliver: 1366 x 768 is 1.7786 against
  // 1.7778 for 16:9, within the tolerance.
  if (std::fabs(actual - r) < ratioTolerance) return {0, 0, w, h};
  // Too wide an image loses its sides, too tall a one its top and bottom. 4000 x 3000 cut to 1:1
  // gives x 500 and width 3000; cut to 16:9 it gives y 375 and height 2250.
  if (actual > r) return {(w - r * h) / 2, 0, r * h, h};
  return {0, (h - w / r) / 2, w, w / r};
}

PhotoCropGeometry normalizedCrop(Size imageSize, KelmoraCameraAspectRatio aspect, bool portrait) {
  const Rect rect = centerCropRect(imageSize, aspect, portrait);
  // Must apply the same minimum as centerCropRect, or the edges would be divided by other sides
  // than the rectangle was computed from. 4000 x 3000 at 16:9 gives top 0.125 and bottom 0.875.
  const double w = imageSize.width <= 1 ? 1 : imageSize.width;
  const double h = imageSize.height <= 1 ? 1 : imageSize.height;
  return PhotoCropGeometry::edges(rect.x / w, rect.y / h, (rect.x + rect.width) / w,
                                  (rect.y + rect.height) / h, 0, 0, lock(aspect, portrait))
      .normalized();
}

bool isIdentityCrop(const PhotoCropGeometry& crop) {
  constexpr double tolerance = PhotoCropGeometry::identityTolerance;
  return std::fabs(crop.left) <= tolerance && std::fabs(crop.top) <= tolerance &&
         std::fabs(crop.right - 1) <= tolerance && std::fabs(crop.bottom - 1) <= tolerance &&
         crop.rotationQuarterTurns == 0 && std::fabs(crop.angleDegrees) <= tolerance;
}

Rect previewFrame(Rect in, KelmoraCameraAspectRatio aspect, bool portrait) {
  if (!(in.width > 1) || !(in.height > 1)) return in;
  const Rect fitted = fit(in, widthOverHeight(aspect, portrait));
  // Rounds outwards to whole units. A 9:16 frame in 375 x 667 is 666.67 high at y 0.17, and
  // becomes y 0 with height 667.
  const double minX = std::floor(fitted.x), minY = std::floor(fitted.y);
  const double maxX = std::ceil(fitted.x + fitted.width), maxY = std::ceil(fitted.y + fitted.height);
  return {minX, minY, maxX - minX, maxY - minY};
}

Rect makeAspectRect(Size aspectRatio, Rect insideRect) {
  const double height = aspectRatio.height <= 1e-4 ? 1e-4 : aspectRatio.height;
  return fit(insideRect, aspectRatio.width / height);
}

Size croppedPixelSize(Size imageSize, KelmoraCameraAspectRatio aspect, bool portrait) {
  const Rect rect = centerCropRect(imageSize, aspect, portrait);
  return {std::max(1.0, std::floor(rect.width)), std::max(1.0, std::floor(rect.height))};
}

UploadImageCodec::ImageRef cropOrientedImage(const UploadImageCodec& codec,
                                             const UploadImageCodec::ImageRef& image,
                                             KelmoraCameraAspectRatio aspect, bool portrait) {
  const auto imageWidth = static_cast<double>(image->width());
  const auto imageHeight = static_cast<double>(image->height());
  const Rect crop = centerCropRect({imageWidth, imageHeight}, aspect, portrait);
  const double x = std::max(0.0, std::floor(crop.x));
  const double y = std::max(0.0, std::floor(crop.y));
  // The width is limited by what remains to the right of the floored x, because the codec expects
  // a rectangle inside the image.
  const double width = std::max(1.0, std::min(imageWidth - std::floor(crop.x), std::floor(crop.width)));
  const double height = std::max(1.0, std::min(imageHeight - std::floor(crop.y), std::floor(crop.height)));
  // A crop that covers the image returns the same shared image, without calling the codec.
  if (width >= imageWidth - 0.5 && height >= imageHeight - 0.5 && x <= 0.5 && y <= 0.5) return image;
  auto cut = codec.cropped(*image, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y),
                           static_cast<std::int64_t>(width), static_cast<std::int64_t>(height));
  return cut ? cut : image;
}

std::string localizationKey(KelmoraCameraAspectRatio ratio) {
  return "camera.aspect." + std::string(rawValue(ratio));
}

bool isPortraitImageSize(Size size) {
  // The half-pixel margin makes square and nearly square sizes count as not portrait.
  return size.width + 0.5 < size.height;
}

}  // namespace KelmoraCameraAspectGeometry

}  // namespace kelmora
