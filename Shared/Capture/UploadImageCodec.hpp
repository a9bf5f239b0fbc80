#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// What the upload preparation and the camera geometry need of an image library: decode upright, scale,
// cut, encode JPEG, and name the MIME type of a file extension. Implemented over libvips in
// Platform/ImageIO (VipsUploadImageCodec); tests may use that one too. Implementations are thread-safe.
class UploadImageCodec {
 public:
  // A decoded bitmap, upright; shared so that an operation may hand back its input unchanged.
  class Image {
   public:
    virtual ~Image() = default;
    virtual std::int64_t width() const = 0;
    virtual std::int64_t height() const = 0;
  };
  using ImageRef = std::shared_ptr<const Image>;

  virtual ~UploadImageCodec() = default;

  // The first image of `bytes` turned upright from its EXIF orientation, or null when the bytes hold no
  // decodable image or declare more pixels than the codec's ceiling (refused from the header, before
  // any pixel memory is taken).
  virtual ImageRef decodeUpright(std::span<const std::uint8_t> bytes) const = 0;
  // Resampled to exactly width x height; null on failure.
  virtual ImageRef scaled(const Image& image, std::int64_t width, std::int64_t height) const = 0;
  // The rectangle (in pixels, inside the image) cut out; null on failure.
  virtual ImageRef cropped(const Image& image, std::int64_t x, std::int64_t y, std::int64_t width,
                           std::int64_t height) const = 0;
  // JPEG bytes at `quality` (clamped to 0.1...1.0), no metadata of the source; nullopt on failure.
  virtual std::optional<std::vector<std::uint8_t>> encodeJPEG(const Image& image, double quality) const = 0;
  // The preferred MIME type of files with this extension (without the dot, any case), if known.
  virtual std::optional<std::string> preferredMIMEType(std::string_view extension) const = 0;
};

}  // namespace kelmora
