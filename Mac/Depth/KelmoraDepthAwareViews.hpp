#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Shared/Depth/KelmoraDepthEdit.hpp"
#include "Shared/Depth/KelmoraDisparityMap.hpp"

namespace kelmora {

// What the reference renderer's computation sees, drawn as RGBA bytes (4 per pixel, rows from the
// top, alpha 255) at its working size: nearness around the focus, the blur radius by side, and how the
// depth map's edges line up with the photo. Pure, any thread.
namespace KelmoraDepthAwareViews {

// Grey 20 inside the focus band, else a ramp of one span (at least 0.02) each side of mid-grey.
std::vector<std::uint8_t> disparityView(std::span<const float> nearness, float focus, float span,
                                        float tolerance);
// Near pixels red (green a fifth), far ones blue (green a quarter), at min(radius / max, 1) · 255.
std::vector<std::uint8_t> cocView(std::span<const std::int8_t> kind, std::span<const float> radius,
                                  float maxRadius);
// Grey at the level for pixels of `side`, black elsewhere.
std::vector<std::uint8_t> sideView(std::span<const std::int8_t> kind, std::span<const float> radius,
                                   float maxRadius, int side);
// Grey at the rounded level for every pixel.
std::vector<std::uint8_t> focusBandView(std::span<const float> radius, float maxRadius);
// The photo with the map's edges one map cell apart in magenta and, with an edit, an amber ring at the
// focus and a cyan cross at the map sample the focus was read from.
std::vector<std::uint8_t> alignmentImage(std::span<const std::uint8_t> color, std::span<const float> nearness,
                                         int width, int height, const KelmoraDisparityMap& map,
                                         const std::optional<KelmoraDepthEdit>& edit);

}  // namespace KelmoraDepthAwareViews

}  // namespace kelmora
