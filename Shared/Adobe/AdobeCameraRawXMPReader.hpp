#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"

namespace kelmora::AdobeCameraRawXMP {

// The read side of the sidecar packets: a tolerant scanner, not an XML parser. Each `crs:` property is
// looked for on its own, first as an attribute (crs:Key="text"), else as an element
// (<crs:Key>text</crs:Key>); the first occurrence wins, the text is taken as written (no entity
// decoding, no trimming), and anything else in the packet is ignored. The scan is linear in the packet
// and uses no recursion, so a packet of any size or shape cannot exhaust the stack. Nothing here fails:
// what cannot be read is absent. Pure functions; any thread.

struct DocumentedValues {
  std::optional<std::string> whiteBalance;
  std::optional<std::int64_t> temperature;
  std::optional<double> tint;
  std::optional<bool> hasCrop;
  std::optional<double> cropLeft, cropTop, cropRight, cropBottom, cropAngle;
  bool operator==(const DocumentedValues&) const = default;
};

struct TypedSettings {
  std::optional<std::string> whiteBalance;
  std::optional<std::int64_t> temperatureKelvin;
  std::optional<double> tint;
  std::optional<bool> hasCrop;
  // All four edges present: those edges (not normalised), the angle or 0, no turns, no lock; HasCrop
  // does not gate it.
  std::optional<PhotoCropGeometry> crop;
  std::optional<bool> alreadyApplied;  // never read from a packet
  std::optional<ShootingDevelopSettings> develop;

  static TypedSettings from(std::string_view packet);
  bool operator==(const TypedSettings&) const = default;
};

// The attribute text of crs:`key`, else none.
std::optional<std::string_view> attributeText(std::string_view packet, std::string_view key);
// The element text of crs:`key`, else none.
std::optional<std::string_view> elementText(std::string_view packet, std::string_view key);

// Integers and doubles as a whole text: an optional sign, no white space, nothing after the number.
// Doubles read with a point whatever the process locale is ("nan" and "inf" included).
std::optional<std::int64_t> parseInteger(std::string_view text);
std::optional<double> parseDouble(std::string_view text);
// "true"/"1" and "false"/"0" in any letter case; anything else is none.
std::optional<bool> boolValue(std::optional<std::string_view> text);

DocumentedValues parseDocumentedValues(std::string_view packet);
// The develop properties (0 where missing), normalised; none when that is the identity.
std::optional<ShootingDevelopSettings> developSettings(std::string_view packet);

// Valid UTF-8 that names the Camera Raw namespace or holds "crs:" anywhere.
bool looksLikeAdobeCameraRawPacket(std::span<const std::uint8_t> bytes);
// An existing sidecar of at least one byte stays as it is; otherwise the fallback text's bytes.
std::vector<std::uint8_t> preserveAdobeSidecarIfPresent(
    const std::optional<std::vector<std::uint8_t>>& existing, std::string_view kelmoraFallback);

}  // namespace kelmora::AdobeCameraRawXMP
