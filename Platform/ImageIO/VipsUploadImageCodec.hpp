#pragma once

#include <cstdint>

#include "Shared/Capture/UploadImageCodec.hpp"

namespace kelmora {

// The capture client's image codec over this layer: ImageReader (upright, with a pixel ceiling checked
// from the header), ImageTransform (Lanczos resize), ImageEncoder (JPEG, no metadata), and the
// shared-mime-info glob table for MIME types of extensions. Stateless apart from the MIME table, which
// is read once; thread-safe.
class VipsUploadImageCodec final : public UploadImageCodec {
 public:
  // Phone captures reach 48 megapixels; a header that declares more than this is refused before decoding.
  static constexpr std::uint64_t defaultMaxSourcePixels = 120'000'000;

  explicit VipsUploadImageCodec(std::uint64_t maxSourcePixels = defaultMaxSourcePixels)
      : maxSourcePixels_(maxSourcePixels) {}

  ImageRef decodeUpright(std::span<const std::uint8_t> bytes) const override;
  ImageRef scaled(const Image& image, std::int64_t width, std::int64_t height) const override;
  ImageRef cropped(const Image& image, std::int64_t x, std::int64_t y, std::int64_t width,
                   std::int64_t height) const override;
  std::optional<std::vector<std::uint8_t>> encodeJPEG(const Image& image, double quality) const override;
  std::optional<std::string> preferredMIMEType(std::string_view extension) const override;

 private:
  std::uint64_t maxSourcePixels_;
};

}  // namespace kelmora
