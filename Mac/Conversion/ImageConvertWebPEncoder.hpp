#pragma once
// WebP output through libwebp's simple encoder and its mux library (EXIF, "XMP " and ICCP chunks).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Mac/Conversion/ImageConvertWebPPackets.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

namespace ImageConvertWebPEncoder {

// libwebp's limit per side.
inline constexpr std::int64_t kMaxDimension = 16383;

// Whether libwebp can take an image of this size: both sides in 1...16383 (so width * 4 fits an int).
bool acceptsDimensions(std::int64_t width, std::int64_t height);

// Undoes premultiplied alpha in place on RGBA bytes: alpha 255 unchanged, alpha 0 gives 0,0,0,0, otherwise
// c * 255 / a in single precision, rounded half away from zero, capped at 255.
void unpremultiply(std::uint8_t* rgba, std::size_t pixelCount);

// Encodes straight-alpha RGBA rows (width * 4 bytes each, no padding) and, when packets are given and not
// empty, wraps the bitstream with their chunks. Quality is 0...1 (times 100 for libwebp, clamped). Gives
// nothing for a size libwebp refuses or when libwebp fails; a failing mux step gives the bare bitstream.
// Thread-safe: only local buffers are used. Reports "webp_libwebp_encode" and "webp_mux" to the probe.
std::optional<ImageConvertBytes> encodeRGBA(const std::uint8_t* rgba, std::int64_t width, std::int64_t height,
                                            float quality, bool lossless,
                                            const std::optional<ImageConvertWebPPackets>& packets);

// The chunks step alone: the bitstream with the non-empty blocks set in the order EXIF, "XMP ", ICCP; the
// bare bitstream when any mux call fails.
ImageConvertBytes mux(const ImageConvertBytes& bitstream, const ImageConvertWebPPackets& packets);

// Encodes a bitmap as it is: its premultiplied pixels are un-premultiplied by the rule above, with no
// colour conversion (the caller has put them into the space the packets' ICC names). Reports
// "webp_bitstream" and "webp_rgba_prep" to the probe.
std::optional<ImageConvertBytes> encode(const ImageBitmap& image, float quality, bool lossless,
                                        const std::optional<ImageConvertWebPPackets>& packets);

// Puts `encode` into ImageConvertWebPBridge, replacing what was there. Main thread.
void installBridge();

}  // namespace ImageConvertWebPEncoder

}  // namespace kelmora
