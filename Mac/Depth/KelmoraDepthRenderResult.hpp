#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Shared/Depth/KelmoraDepthRenderRecords.hpp"

namespace kelmora {

// What one preparation or render returns: the refocused (or overlay) bitmap when the pipeline made
// one, the diagnostic lines in the order they were made, and step timings. No renderer of this system
// draws on a GPU, so there is never a texture and never a GPU timing; the field stays for the shape
// the callers share. The empty result has no image, no lines and zero timings.
struct KelmoraDepthRenderResult {
  ImageBitmapRef image;
  std::vector<std::string> logs;
  KelmoraDepthPerf perf;
  std::optional<KelmoraDepthMetalTiming> metalTiming;
};

}  // namespace kelmora
