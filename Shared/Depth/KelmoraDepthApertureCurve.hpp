#pragma once

#include <array>
#include <utility>

namespace kelmora {

// f-number to the largest blur radius, in pixels of the renderer's working image. Between anchors the
// curve follows a smoothstep in log2 of the f-number, so it passes through each anchor with zero slope.
// Pure, any thread.
namespace KelmoraDepthApertureCurve {

inline constexpr std::array<std::pair<float, float>, 8> anchors{{
    {1.4f, 16.0f},
    {2.0f, 12.0f},
    {2.8f, 9.0f},
    {4.0f, 6.5f},
    {5.6f, 4.0f},
    {8.0f, 2.4f},
    {11.0f, 1.4f},
    {16.0f, 0.7f},
}};

// 16 at f/1.4 and below, 0.7 at f/16 and above and for NaN.
float interpolated(float fNumber);

}  // namespace KelmoraDepthApertureCurve

}  // namespace kelmora
