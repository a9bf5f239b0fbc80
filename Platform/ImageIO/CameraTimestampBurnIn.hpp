#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ImageIO/RgbaRaster.hpp"
#include "Shared/Foundation/Date.hpp"

// The companion camera's last steps before a capture is stored: its pixels turned upright from the
// orientation tag, cut to the framing, the long edge limited, and the capture time burnt in on a plate
// in the bottom-right corner. The numbers come from Shared/CameraStart/CameraTimestampPlate; the pixels
// are drawn with libvips (the text through its Pango renderer). Any thread; every call is independent.
namespace kelmora::CameraTimestampBurnIn {

// A rectangle of the upright picture, top-left origin.
struct PixelRect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};

struct Result {
  RgbaRaster image;
  std::uint32_t storedOrientation = 1;  // the tag the result must carry
  bool normalized = false;              // the pixels are upright and the tag is 1
};

// The pixels turned upright for EXIF orientations 2 to 8; none for 1, 0, unknown tags and failures.
std::optional<RgbaRaster> upright(const RgbaRaster& image, std::uint32_t orientation);
// `framing` is the framing crop in upright pixels (the camera's aspect geometry computes it from the
// upright size); a rectangle that does not fit is ignored. `locale` names the date format (an ICU name).
Result processOrientedCapture(const RgbaRaster& image, std::uint32_t orientation,
                              std::optional<PixelRect> framing, std::optional<std::int64_t> maxLongEdge,
                              bool burnVisibleTimestamp, Date capturedAt, std::string_view locale);
// `text` on the plate, drawn on the image's own bitmap (`ensureRGBBitmap`); the image unchanged when
// there is no bitmap or the text cannot be laid out.
RgbaRaster draw(const RgbaRaster& image, std::string_view text);
// The image as an RGBA bitmap of its own size that the drawing steps can take: rows of exactly
// 4 × width bytes (padded rows, as a decoder may hand them over, are packed). The image itself when it
// holds no such picture (no size, rows shorter than 4 × width, fewer bytes than its rows).
RgbaRaster ensureRGBBitmap(const RgbaRaster& image);

// A W × H test capture: dark grey with a 24-pixel red left edge, blue right edge, green top edge and a
// yellow bottom edge that stops 280 pixels before the right side, where the plate falls.
RgbaRaster makeAsymmetricPlate(std::int64_t width, std::int64_t height);
// One JPEG carrying `orientation` in its EXIF; `quality` 0…1. None when the encoder fails.
std::optional<std::vector<std::uint8_t>> jpegData(const RgbaRaster& image, std::uint32_t orientation,
                                                  double quality);
// The marker plate through processOrientedCapture, encoded with the resulting stored orientation.
std::optional<std::vector<std::uint8_t>> makeTestJPEG(std::int64_t width, std::int64_t height,
                                                      std::optional<PixelRect> framing,
                                                      bool burnVisibleTimestamp, Date capturedAt,
                                                      std::uint32_t orientation,
                                                      std::optional<std::int64_t> maxLongEdge, double quality,
                                                      std::string_view locale);
// The first image in `bytes`, pixels as stored (the orientation tag not applied).
std::optional<RgbaRaster> decode(std::span<const std::uint8_t> bytes);
// Mean 0.299 R + 0.587 G + 0.114 B (0…255) of the bottom-right region `sampleFraction` of each side
// (at least 8 pixels); 0 when there is no such region.
double bottomRightRegionMeanLuma(const RgbaRaster& image, double sampleFraction);

}  // namespace kelmora::CameraTimestampBurnIn
