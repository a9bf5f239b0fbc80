#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelmora::testing {

// Where a RAW file keeps its sensor image, as cameras and converters lay it out.
enum class RawLayout {
  plain,         // one directory: the sensor image and the camera tags
  previewFirst,  // the preview first (directory 0), the sensor image in the next directory of the chain
  rawInSubIFD,   // directory 0 holds the preview (or a small RGB thumbnail), the sensor image hangs below
                 // it as its SubIFD, as most cameras and converters write DNG and NEF files
};

struct RawFileOptions {
  std::uint32_t width = 64;
  std::uint32_t height = 48;
  int orientation = 1;
  std::uint32_t storedRows = 48;  // rows of data behind the declared height
  std::string make = "Kelmora";
  std::string model = "Test Body";
  std::vector<std::uint8_t> previewJpeg;  // the embedded preview (a baseline JPEG strip); none when empty
  RawLayout layout = RawLayout::plain;
  // An XMP packet in directory 0 (tag 700), as files edited or converted elsewhere carry; none when empty.
  std::string xmpPacket;
  // The size the preview's directory declares (0: the sensor's size).
  std::uint32_t previewWidth = 0;
  std::uint32_t previewHeight = 0;
};

// The bytes of a small DNG: little-endian TIFF directories with a 16-bit RGGB colour filter array,
// Make, Model, Orientation and the DNG version tags. No tool on the build machines writes RAW files, so
// tests make them by hand. With a preview and `plain`, the preview comes first (`previewFirst`).
std::vector<std::uint8_t> dng(const RawFileOptions& options);
std::vector<std::uint8_t> dng(std::uint32_t width, std::uint32_t height, int orientation,
                              std::uint32_t storedRows, const std::string& make = "Kelmora",
                              const std::string& model = "Test Body",
                              const std::vector<std::uint8_t>& previewJpeg = {},
                              std::uint32_t previewWidth = 0, std::uint32_t previewHeight = 0);

// A Nikon NEF as a camera writes it uncompressed: the same colour filter array below directory 0
// (`rawInSubIFD`), make "NIKON CORPORATION" and model "NIKON D3" (a body whose colour LibRaw knows), and
// no DNG tags, so LibRaw reads it as a Nikon file rather than as a DNG. `options.make`, `options.model`
// and `options.layout` are ignored.
std::vector<std::uint8_t> nef(RawFileOptions options);

}  // namespace kelmora::testing
