#pragma once

// Internal to Platform/ImageIO: moving pixels between libvips images and ImageBitmap. Only our own
// sources include this header, so libvips types stay out of the public ones.

#include <vips/vips8>

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora::imageio {

// The source's pixels as 8-bit RGBA in the colour space they will be kept in. RGB sources keep their
// space and `icc`; grey and CMYK sources go through their profile (or a standard one) into sRGB and
// `icc` is cleared. Throws vips::VError (callers translate it).
vips::VImage normalizeToRGBA8(vips::VImage image, std::vector<std::uint8_t>& icc);
// The same colours before the bands are made four: 8-bit RGB, with its alpha band when it has one (more
// bands for a source with extra channels).
vips::VImage normalizeTo8BitColour(vips::VImage image, std::vector<std::uint8_t>& icc);

// Renders a 4-band 8-bit straight-alpha image into a bitmap. Throws vips::VError on decode errors.
std::expected<ImageBitmapRef, ImageIOError> bitmapFromRGBA8(const vips::VImage& rgba,
                                                            std::vector<std::uint8_t> icc, bool hasAlpha);

// Computes a 4-band 8-bit image into bytes that are not zeroed first (width * 4 bytes a row). Without
// `row`, libvips' workers write their parts where they lie; with it, the strips are copied in as libvips
// finishes them and `row` rewrites each row in place. Throws vips::VError when computing fails.
using RowFix = void (*)(std::uint8_t* row, std::size_t pixels);
ImageBitmap::Pixels writeRGBA8(const vips::VImage& image, RowFix row = nullptr);
// The bitmap's pixels un-premultiplied into R, G, B, A rows of width * 4 bytes (a colour byte c of a
// pixel with alpha a becomes c * 255 / a, rounded half away from zero, at most 255; alpha 0 gives
// 0, 0, 0, 0).
std::vector<std::uint8_t> straightRGBA(const ImageBitmap& bitmap);

// One row of `pixels` premultiplied BGRA pixels at `bgra` as straightRGBA makes them, into `rgba`.
void straightRGBARow(const std::uint8_t* bgra, std::uint8_t* rgba, std::size_t pixels);
// One row of premultiplied BGRA pixels as R, G, B bytes, alpha dropped: for an opaque bitmap its
// colours, for a translucent one the colours as composited over black.
void premultipliedRGBRow(const std::uint8_t* bgra, std::uint8_t* rgb, std::size_t pixels);
// The bitmap's own premultiplied BGRA rows as a 4-band vips image read where they lie (no copy); the
// bitmap must outlive every image made from it.
vips::VImage premultipliedBGRAView(const ImageBitmap& bitmap);

// The same colours as a 3-band sRGB-interpreted vips image that reads the bitmap where it lies, band by
// band as libvips asks for strips: no whole-size copy. The bitmap must outlive every image made from it.
// Its header is the caller's alone (see setOwnIccProfile).
vips::VImage premultipliedRGBView(const ImageBitmap& bitmap);

// Wraps caller-owned interleaved 8-bit pixels as a vips image without copying; `pixels` must outlive
// every image made from the result. Its header is the caller's alone (see setOwnIccProfile).
vips::VImage wrapPixels(std::span<const std::uint8_t> pixels, int width, int height, int bands);

// An ICC profile blob attached to `image` (replacing any), or removed when `icc` is empty. `image`
// becomes a copy of its own first, so an image another holder shares keeps its profile.
void setIccProfile(vips::VImage& image, std::span<const std::uint8_t> icc);
// As setIccProfile, on an image whose header no one else holds (one made by copy or from memory for
// this caller): changed where it is, so the pipeline gets no step that only passes pixels on.
void setOwnIccProfile(vips::VImage& image, std::span<const std::uint8_t> icc);

// The image's "icc-profile-data", empty when it has none.
std::vector<std::uint8_t> iccProfileOf(const vips::VImage& image);

// The picture's first three colour bands, sRGB-interpreted, with nothing of the source's header: no
// metadata fields and the resolution an image made from memory has, so that the encoder writes what it
// writes for a bitmap of the same pixels. The result's header is the caller's alone.
vips::VImage bareRGB(const vips::VImage& colour);

// The built-in sRGB profile of libvips (lcms2-made, the same on every machine).
const std::vector<std::uint8_t>& builtInSRGBProfile();

}  // namespace kelmora::imageio
