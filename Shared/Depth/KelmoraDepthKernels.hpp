#pragma once

namespace kelmora {

// One RGBA sample of a float image; maps and mattes travel in its channels as plain numbers.
struct DepthPixel {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const DepthPixel&) const = default;
};

// The per-pixel arithmetic of the refocus composition and of the protection map. Each output depends
// only on the inputs at the same pixel, so callers run them over rows in any order. `subject` is a
// packed protection sample: r = subject confidence, g = subject boundary, b = depth edge, a = final edge.
// `gain` is the reciprocal of the disparity distance from `focus` at which a pixel is fully blurred.
// Pure, any thread.
namespace KelmoraDepthKernels {

// Weight with which the pixel joins the blurred far (or near) field, the subject held out: grey, opaque.
DepthPixel farMask(const DepthPixel& depth, const DepthPixel& subject, float focus, double gain);

// Normalised convolution: the mask-weighted blurred colour divided by the blurred mask, transparent
// where the mask reached too little (below 0.08) to say anything about the colour.
DepthPixel unpremult(const DepthPixel& color, const DepthPixel& mask);

// The final refocused pixel: the sharp photo, the three blur levels chosen by distance from the focus,
// the clean background plate behind the subject, and the subject kept sharp through its matte.
DepthPixel refocusMatte(const DepthPixel& sharp, const DepthPixel& soft, const DepthPixel& softer,
                        const DepthPixel& softest, const DepthPixel& depth, const DepthPixel& subject,
                        const DepthPixel& farClean, float focus, double gain);

// Four one-channel maps (their red channels) packed into one pixel.
DepthPixel packMaps(const DepthPixel& confidence, const DepthPixel& boundary, const DepthPixel& depthEdge,
                    const DepthPixel& finalEdge);

// Where the subject's edge holds the blur back, and where the clean plate begins to replace the blur
// (it replaces it fully at start + width).
inline constexpr float subjectEdgeWeight = 0.75f;
inline constexpr float cleanPlateStart = 0.42f;
inline constexpr float cleanPlateWidth = 0.46f;

}  // namespace KelmoraDepthKernels

}  // namespace kelmora
