#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Capture/UploadImageCodec.hpp"
#include "Shared/Crop/CropAspectLock.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"

namespace kelmora {

// The framings the phone's camera offers, each held upright or sideways.
enum class KelmoraCameraAspectRatio { standard, square, wide };

inline constexpr std::array<KelmoraCameraAspectRatio, 3> kAllCameraAspectRatios = {
    KelmoraCameraAspectRatio::standard, KelmoraCameraAspectRatio::square, KelmoraCameraAspectRatio::wide};

// "standard", "square", "wide" (also the localisation suffix).
std::string_view rawValue(KelmoraCameraAspectRatio ratio);
// Exactly the three raw values.
std::optional<KelmoraCameraAspectRatio> cameraAspectRatioFromRawValue(std::string_view text);
// Writes the raw value; reading is lenient: "fourThree" and "threeFour" are standard, "sixteenNine" and
// "nineSixteen" wide, any other string standard. A value that is not a string fails.
void to_json(nlohmann::json& j, const KelmoraCameraAspectRatio& ratio);
void from_json(const nlohmann::json& j, KelmoraCameraAspectRatio& ratio);

// The arithmetic of a framing: centred crops, preview frames and the cropping of an upright image.
// Rectangles have their origin at the top left. Pure apart from cropOrientedImage, which calls the codec;
// any thread.
namespace KelmoraCameraAspectGeometry {

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

inline constexpr double ratioTolerance = 0.002;

double widthOverHeight(KelmoraCameraAspectRatio ratio, bool portrait);
CropAspectLock lock(KelmoraCameraAspectRatio ratio, bool portrait);
Rect centerCropRect(Size imageSize, KelmoraCameraAspectRatio aspect, bool portrait);
Rect centerCropRect(Size imageSize, double widthOverHeight);
PhotoCropGeometry normalizedCrop(Size imageSize, KelmoraCameraAspectRatio aspect, bool portrait);
bool isIdentityCrop(const PhotoCropGeometry& crop);
Rect previewFrame(Rect in, KelmoraCameraAspectRatio aspect, bool portrait);
Rect makeAspectRect(Size aspectRatio, Rect insideRect);
Size croppedPixelSize(Size imageSize, KelmoraCameraAspectRatio aspect, bool portrait);
// The centred crop of an upright image; the image itself when the crop covers it (or cannot be cut).
UploadImageCodec::ImageRef cropOrientedImage(const UploadImageCodec& codec,
                                             const UploadImageCodec::ImageRef& image,
                                             KelmoraCameraAspectRatio aspect, bool portrait);
std::string localizationKey(KelmoraCameraAspectRatio ratio);
bool isPortraitImageSize(Size size);

}  // namespace KelmoraCameraAspectGeometry

}  // namespace kelmora
