#pragma once

#include <utility>

namespace kelmora {

// The working size of every depth step: fitted into a longest edge, never enlarged.
namespace KelmoraDepthSizing {

inline constexpr int interactiveLongEdge = 1600;
// Previews of at most this many pixels on their longer side are thumbnails and are refused.
inline constexpr int thumbnailLongEdge = 320;

// The size unchanged (each side at least 1) when `maxEdge` is at least its longer side or that side
// is not positive; else both sides scaled by maxEdge / longer side, halves rounded away from zero,
// each at least 1.
std::pair<int, int> fitted(int width, int height, int maxEdge);

}  // namespace KelmoraDepthSizing

}  // namespace kelmora
