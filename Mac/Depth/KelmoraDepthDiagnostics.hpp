#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ImageProcessing/FloatImage.hpp"
#include "Shared/Depth/KelmoraDepthEdit.hpp"
#include "Shared/Depth/KelmoraDisparityMap.hpp"

namespace kelmora {

// The depth mask the depth-only composition blends through, and the lines that compare the blur a
// render applied with the blur expected at the tapped point. Pure, any thread.
namespace KelmoraDepthDiagnostics {

// 4 / f / span, f the aperture limited to 1.4…16 (NaN as 1.4), span at least 0.02.
double gain(float aperture, float span);

// min(gain · |v − focus|, 1) per pixel of the map in display orientation (quantised to 8 bits as a
// mask bitmap is), 0 sharp … 1 fully blurred, at the map's grid; NaN gives 0. `strength` multiplies
// the gain (1 for the plain mask). Empty for a map below 2 × 2.
FloatImage depthMaskGrid(const KelmoraDisparityMap& map, float focusDisparity, float aperture,
                         float strength = 1);

// The two lines "MAC DEPTH FOCUS CHECK …" and "MAC DEPTH FOCUS SAMPLE …" for a render in `mode`
// ("depthPlusMattes" or "depthOnly").
std::vector<std::string> focusDiagnostics(std::string_view mode, const KelmoraDisparityMap& map,
                                          const KelmoraDepthEdit& edit);

// "MAC DEPTH CALIBRATION …" of a stress-focus run: the largest blur radius of the edit and the shares
// of the reference renderer's nearness samples that are sharp (within `tolerance` of `focus`), nearer
// and farther.
std::string calibrationLine(std::string_view stressFocus, const KelmoraDepthEdit& edit,
                            std::span<const float> nearness, float focus, float tolerance);

}  // namespace KelmoraDepthDiagnostics

}  // namespace kelmora
