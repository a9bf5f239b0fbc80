#pragma once
// The process-wide hook through which the engine reaches the WebP encoder. Empty until an installer runs;
// while it is empty WebP output ends in webpUnavailable.

#include <functional>
#include <memory>
#include <optional>

#include "Mac/Conversion/ImageConvertWebPPackets.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

namespace ImageConvertWebPBridge {

// (upright bitmap whose pixels are in the space the packets' ICC names, quality 0.05...1, lossless,
// packets) -> the file's bytes, or nothing when encoding failed.
using Encode = std::function<std::optional<ImageConvertBytes>(const ImageBitmap&, float, bool,
                                                              const std::optional<ImageConvertWebPPackets>&)>;

// Written on the main thread while conversions read it on their workers: the function is held in a
// SharedSlot, and each use works with the one it loaded.
void set(Encode encode);
void clear();
std::shared_ptr<const Encode> encode();

}  // namespace ImageConvertWebPBridge

}  // namespace kelmora
