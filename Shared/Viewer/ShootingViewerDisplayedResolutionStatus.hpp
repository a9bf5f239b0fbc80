#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Viewer/ShootingViewerPresentationRevision.hpp"

namespace kelmora {

// What kind of bitmap the viewer shows and how the footer words its size ("JPEG · 6000 × 4000",
// "Medium · 2400 × 1600 | Original lädt …"). The texts are the program's own literals. Pure; any thread.
namespace ShootingViewerDisplayedResolutionStatus {

// The viewer's own names for the kind of bitmap on screen and the resource it believes it shows.
using Role = ShootingViewerDisplayedBitmapRole;
using ResourceHint = ShootingViewerDisplayedResourceHint;

// Thumbnail and screen edges the footer uses.
inline constexpr std::int64_t thumbMaxEdge = 512;
inline constexpr std::int64_t screenMaxEdge = 3200;

std::optional<Role> role(std::int64_t displayedWidth, std::int64_t displayedHeight, bool isRawFilename,
                         std::int64_t screenMaxEdge, std::int64_t thumbMaxEdge,
                         std::optional<ResourceHint> resourceHint);
// The wording of a size already known to be shown (no photo or layer checks).
std::string wording(std::int64_t width, std::int64_t height, bool nativeLoading, bool isRawFilename,
                    std::int64_t screenMaxEdge, std::int64_t thumbMaxEdge);
// None without a selection, for a layer of another photo, or for an empty size.
std::optional<std::string> label(const std::optional<std::string>& selectedPhotoID,
                                 const std::string& layerPhotoID, std::int64_t width, std::int64_t height,
                                 bool nativeLoading, bool isRawFilename, std::int64_t screenMaxEdge,
                                 std::int64_t thumbMaxEdge, std::optional<ResourceHint> resourceHint);

}  // namespace ShootingViewerDisplayedResolutionStatus

}  // namespace kelmora
