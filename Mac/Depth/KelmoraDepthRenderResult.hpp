#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mac/Depth/KelmoraDepthMetalLayer.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Depth/KelmoraDepthRenderRecords.hpp"

namespace kelmora {

// What one preparation or render returns: the refocused (or overlay) bitmap when the pipeline made
// one, the diagnostic lines in the order they were made, and step timings. A refocused frame comes as
// a texture too when the display surface can show it (the texture shares the bitmap's pixels); the
// compute refocus adds its timing. The empty result has no image, no lines and zero timings.
struct KelmoraDepthRenderResult {
  ImageBitmapRef image;
  KelmoraDepthTextureRef texture;
  std::vector<std::string> logs;
  KelmoraDepthPerf perf;
  std::optional<KelmoraDepthMetalTiming> metalTiming;
};

}  // namespace kelmora
