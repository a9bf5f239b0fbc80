#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"

namespace kelmora {

// The program's white balance, crop and develop settings of one photo as Adobe Camera Raw settings:
// what a hand-off transfers (with rows telling the user, in German, what is and is not carried over) and
// the text of the XMP sidecar packet written beside a version's copy. Pure functions over value records;
// any thread. Numbers are written with a point and no grouping whatever the process locale is.
namespace AdobeCameraRawXMP {

inline constexpr std::string_view crsNamespaceURI = "http://ns.adobe.com/camera-raw-settings/1.0/";
inline constexpr std::string_view crsPrefix = "crs";

enum class SupportStatus { implementedUnverified, notTransferred, notApplicable };
std::string_view rawValue(SupportStatus status);

// The names of the rows that carry values into the settings (the others only tell what is not carried).
namespace RowName {
inline constexpr std::string_view whiteBalance = "Weissabgleich";
inline constexpr std::string_view whiteBalanceManual = "Weissabgleich Kelvin/Tint";
inline constexpr std::string_view develop = "Belichtung / Tonwerte / Farbe / HSL";
}  // namespace RowName

struct CompatibilityItem {
  std::string name;
  SupportStatus status = SupportStatus::notApplicable;
  std::string detail;
  bool operator==(const CompatibilityItem&) const = default;
};

struct ExportPlan {
  ShootingWhiteBalance::Mode whiteBalanceMode = ShootingWhiteBalance::Mode::asShot;
  std::optional<double> temperatureKelvin;         // manual mode only
  std::optional<double> tint;                      // manual mode only
  std::optional<PhotoCropGeometry> crop;           // the stored (normalised) crop; none when not cropped
  std::optional<ShootingDevelopSettings> develop;  // normalised; none for none or the identity
  bool skippedQuarterTurns = false;                // the crop turns, which no Camera Raw tag carries here
  std::vector<CompatibilityItem> items;            // three to six rows: white balance first, develop last

  // The rows of edits the photo has that Adobe will not see, in order.
  std::vector<CompatibilityItem> unsupportedUserFacing() const;
  bool operator==(const ExportPlan&) const = default;
};

using Property = std::pair<std::string, std::string>;    // key without prefix, value unescaped
using NumericProperty = std::pair<std::string, double>;  // key without prefix, value before formatting

ExportPlan plan(const ShootingWhiteBalance& effectiveWhiteBalance,
                const std::optional<PhotoCropGeometry>& crop, bool hasDepthEdit, bool hasRenderedWhiteBalance,
                const std::optional<ShootingDevelopSettings>& develop);

// The complete packet: LF line ends, no byte-order mark, every setting an attribute of one description.
std::string sidecarXML(const ExportPlan& plan);

// The eight basic develop values (zeros included) and each HSL channel that is not neutral; nothing for
// none or for settings whose normalised form is the identity.
void appendDevelopProperties(std::vector<Property>& properties,
                             const std::optional<ShootingDevelopSettings>& settings);
// The same properties as numbers, in the same order, for writers that format values their own way.
std::vector<NumericProperty> developValues(const std::optional<ShootingDevelopSettings>& settings);

// Six decimals, then trailing zeros and a trailing point dropped: 0.5 -> "0.5", 12 -> "12", -0.25 ->
// "-0.25". Empty for a value that is not finite (no such text can be read back as a number).
std::string formatNumber(double value);

}  // namespace AdobeCameraRawXMP

}  // namespace kelmora
