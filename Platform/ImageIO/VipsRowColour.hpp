#pragma once

// Internal to Platform/ImageIO: an ImageRowColour as a step of a libvips pipeline.

#include <vips/vips8>

#include <memory>

#include "Platform/ImageIO/ImageRowColour.hpp"

namespace kelmora::imageio {

// `rgb` (3 bands, 8 bits) through `colour`, computed as the pipeline asks for its rows, on whichever of
// libvips' threads asks: the decode before it and the encoder after it run beside it. The result holds
// `colour` and `rgb` for as long as it lives. A failure of `colour` fails the pipeline's computation.
// Throws vips::VError for another kind of image.
vips::VImage withRowColour(const vips::VImage& rgb, std::shared_ptr<const ImageRowColour> colour);

}  // namespace kelmora::imageio
