#pragma once

#include <cstdint>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/RawDevelopDecoder.hpp"
#include "Platform/ImageIO/Rgb16Image.hpp"

namespace kelmora {

// Takes a native RAW decode's rows straight to the finished picture through the base look
// (ShootingRawBaseLook: each component clamped to 0…1, encoded and curved), as an 8-bit bitmap or as
// 16-bit samples, so that no float image of the whole sensor is made. What an identity develop at
// the native size gives, byte for byte as opaqueBitmap (or deepImage) of the float decode would.
// The decoder calls it on its threads; read the result after the decode, on the caller's thread.
class ShootingRawLookSink final : public RawDevelopDecoder::RowSink {
 public:
  enum class Depth { eight, sixteen };
  explicit ShootingRawLookSink(Depth depth) : depth_(depth) {}

  bool begin(const RawDevelopDecoder::Placement& placement) override;
  void row(int y, const float* rgb) override;

  // The picture of a decode that succeeded, its buffer registered with the image resource manager;
  // null for the other depth, before a decode, or when it could not be made. Takes it: a second call
  // gives null.
  ImageBitmapRef takeBitmap();
  Rgb16ImageRef takeDeep();

 private:
  Depth depth_;
  RawDevelopDecoder::Placement placement_;
  ImageBitmap::Pixels bgra_;
  Rgb16Samples samples_;
  bool begun_ = false;
};

}  // namespace kelmora
