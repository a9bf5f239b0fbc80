#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "Platform/ImageIO/ImageIOError.hpp"

namespace kelmora {

// What a DNG's own tags say about the images it holds, read from its TIFF structure without LibRaw:
// the declared size, layout and colour filter of the sensor image, its default crop, and the previews
// beside it. LibRaw cannot be asked some of this (it keeps sizes in 16 bits, reads tiles of an
// uncompressed image as rows, fills in a broken filter pattern and ignores the default crop), and some
// files it will not open at all, yet they carry a preview worth showing.
struct DngHeader {
  // One directory that holds pixels.
  struct Image {
    std::uint32_t newSubFileType = 0;  // 0 the main image, 1 a reduced-size preview
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int compression = 1;   // 1 uncompressed, 7 JPEG, ...
    int photometric = -1;  // 32803 colour filter array, 34892 linear raw, 6 YCbCr, 2 RGB
    int samplesPerPixel = 1;
    int bitsPerSample = 0;  // of the first sample
    bool tiled = false;     // TileWidth is present: the pixels lie in tiles, not in strips
    // The first strip (previews are written as one); 0 when absent.
    std::uint64_t stripOffset = 0;
    std::uint64_t stripByteCount = 0;
    std::vector<std::uint16_t> cfaRepeatPatternDim;  // rows, columns
    std::vector<std::uint8_t> cfaPattern;            // row-major, as many entries as stored
    std::vector<std::uint8_t> cfaPlaneColor;         // absent means red, green, blue
    // Top, left, bottom, right of the area that holds image data.
    std::optional<std::array<double, 4>> activeArea;
    // In pixels of the active area: x, y of the origin and width, height of the size.
    std::optional<std::array<double, 2>> defaultCropOrigin;
    std::optional<std::array<double, 2>> defaultCropSize;
  };
  std::vector<Image> images;
  // The first directory's Orientation (1 to 8; 1 when absent or out of range): how the sensor image and
  // previews without an orientation of their own are turned upright.
  int orientation = 1;

  // The sensor image: the largest main image of a colour filter array or linear raw photometric;
  // nothing when the file has none.
  const Image* raw() const;
  // The largest preview whose pixels are one JPEG strip; nothing when there is none.
  const Image* largestJpegPreview() const;
};

// Reads the header of a DNG (a TIFF whose first directory carries a DNGVersion). unsupported for any
// other file, io when it cannot be read, unreadable when the structure points outside the file. Every
// offset is checked against the file's size; at most a few dozen directories are visited, each once.
std::expected<DngHeader, ImageIOError> readDngHeader(const std::filesystem::path& path);

// The crop of the sensor image inside a visible area of `width` × `height` (LibRaw's, which is the
// active area), in whole pixels; nothing when the file names none or one that does not fit.
struct DngCropRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const DngCropRect&, const DngCropRect&) = default;
};
std::optional<DngCropRect> dngDefaultCrop(const DngHeader::Image& image, int width, int height);

// Whether the colour filter is one a developer can read: a 2 × 2 Bayer cell (red and blue on one
// diagonal, green on the other) or the 6 × 6 X-Trans layout (at any phase). `pattern` holds
// rows × columns colour indices (0 red, 1 green, 2 blue).
bool isKnownColourFilter(int rows, int columns, const std::vector<std::uint8_t>& pattern);

}  // namespace kelmora
