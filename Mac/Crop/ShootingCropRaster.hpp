#pragma once

#include <optional>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"

namespace kelmora {

// Which bitmap behind a display image a crop is rendered from. Pure; any thread that owns the image.
namespace ShootingCropRaster {

struct Source {
  ImageBitmapRef bitmap;
  int width = 0;
  int height = 0;
};

// The full source bitmap the pipeline attached, else its screen proxy, else none.
inline std::optional<Source> preferredSource(const std::optional<ShootingDisplayImage>& image) {
  if (!image) return std::nullopt;
  for (const ImageBitmapRef& candidate : {image->sourceImage, image->screenProxy}) {
    if (candidate) return Source{candidate, candidate->width(), candidate->height()};
  }
  return std::nullopt;
}

}  // namespace ShootingCropRaster

}  // namespace kelmora
