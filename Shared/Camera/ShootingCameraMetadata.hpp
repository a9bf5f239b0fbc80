#pragma once

#include "Shared/Camera/ShootingCameraInfo.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// Display names and capture-source rules for camera facts. Reading the facts from a file belongs to
// the image I/O layer, which fills a `ShootingCameraInfo` through `ShootingCameraInfo::trimmed`.
namespace ShootingCameraMetadata {

inline constexpr std::string_view kIOSCameraLabelKey = "shooting.inspector.file.captureSource.iosCamera";
inline constexpr std::string_view kProductName = "Kelmora";

// Looks a localisation key up; the application passes its string catalog.
using Localize = std::function<std::string(std::string_view key)>;

// Fixed brand spellings ("NIKON CORPORATION" -> "Nikon"); short all-capital makes become title case
// ("SIGMA" -> "Sigma"); anything else stays as it is.
std::string titleCaseBrand(std::string_view make);
// One short name from make and model ("Nikon Z 6_2", "iPhone 15 Pro"); none when both are blank.
std::optional<std::string> displayModel(const std::optional<std::string>& make,
                                        const std::optional<std::string>& model);
std::optional<std::string> displayModel(const ShootingCameraInfo& info);
// The stored source; else kelmora when the trimmed receipt identity begins with "file:" (case
// matters); else none.
std::optional<LiveShootingCaptureSource> resolveCaptureSource(
    const std::optional<std::string>& receiptIdentity, std::optional<LiveShootingCaptureSource> stored);
std::string sourceLabel(LiveShootingCaptureSource source, const Localize& localize);
// The camera model when not empty, then the source label when there is a source.
std::vector<std::string> compactSegments(const std::optional<std::string>& cameraModel,
                                         std::optional<LiveShootingCaptureSource> captureSource,
                                         const Localize& localize);
// File name, size label, capture label and the compact segments, the empty ones left out, joined by
// " · ".
std::string helpText(std::string_view filename, const std::optional<std::string>& sizeLabel,
                     std::string_view capturedLabel, const std::optional<std::string>& cameraModel,
                     std::optional<LiveShootingCaptureSource> captureSource, const Localize& localize);

}  // namespace ShootingCameraMetadata

}  // namespace kelmora
