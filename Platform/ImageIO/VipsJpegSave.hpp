#pragma once

// Internal to Platform/ImageIO: the JPEG writer behind ImageEncoder, for a libvips image that is still
// being computed, so a fitted conversion can compress strips while the decode makes the next ones.

#include <vips/vips8>

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "Platform/ImageIO/ImageEncoder.hpp"

namespace kelmora::imageio {

// `rgb` (3 bands, 8 bits, sRGB-interpreted) as ImageEncoder::encode writes a JPEG: its quality, optimised
// Huffman tables, the profile of `options` (else `rgbProfile`) and `options.metadata` written by exiv2
// over whatever the encoder put there. Byte for byte the file ImageEncoder::encode gives for a bitmap of
// the same pixels, provided `rgb` carries no metadata fields and a resolution of 1 pixel per millimetre
// (as an image made from memory does). `rgb`'s header must be the caller's alone (an image made by copy
// for this save): the profile is set on it where it is. `computeFailed` is the error when libvips fails
// while it pulls the pixels through; encodeFailed when the metadata writer refuses.
std::expected<std::vector<std::uint8_t>, ImageIOError> saveJpeg(vips::VImage rgb,
                                                                std::span<const std::uint8_t> rgbProfile,
                                                                const ImageEncodeOptions& options,
                                                                ImageIOError computeFailed);

}  // namespace kelmora::imageio
