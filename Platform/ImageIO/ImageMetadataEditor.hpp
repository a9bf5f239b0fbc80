#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ImageIO/ImageIOError.hpp"
#include "Platform/ImageIO/ImageMetadataBlobs.hpp"

namespace kelmora {

// Edits EXIF, IPTC and XMP blocks for an output file (through exiv2) and gives them back as blobs for
// ImageEncoder or a WebP muxer. One editor belongs to one thread at a time; separate editors may be
// used on separate threads.
class ImageMetadataEditor {
 public:
  // Starts from copies of the given blocks. A block that does not parse is dropped (its metadata is
  // then missing from the output) rather than failing the conversion it belongs to; see
  // `droppedUnreadableBlocks`.
  explicit ImageMetadataEditor(const ImageMetadataBlobs& source = {});
  ~ImageMetadataEditor();
  ImageMetadataEditor(ImageMetadataEditor&&) noexcept;
  ImageMetadataEditor& operator=(ImageMetadataEditor&&) noexcept;

  // True when the constructor had to drop a block it could not parse.
  bool droppedUnreadableBlocks() const;

  // Removes every place a position or a place name can hide: the GPS IFD, XMP exif:GPS* properties,
  // XMP photoshop City/State/Country, IPTC Core and Extension locations, and IPTC City, Sub-location,
  // Province/State, Country and Location fields.
  void removeLocation();

  // Sets EXIF (and, where present, XMP tiff:) orientation. The embedded EXIF thumbnail is dropped: it
  // shows the old pixels in the old orientation.
  void setOrientation(int orientation);

  // Sets EXIF PixelXDimension/PixelYDimension (and XMP exif: ones where present); drops the embedded
  // EXIF thumbnail, which no longer matches the image.
  void setPixelSize(std::int64_t width, std::int64_t height);

  // IPTC keywords, one dataset each, in order.
  std::vector<std::string> keywords() const;
  void setKeywords(const std::vector<std::string>& keywords);

  // IPTC special instructions; empty when absent. Setting an empty text removes the dataset.
  std::string specialInstructions() const;
  void setSpecialInstructions(const std::string& text);

  // The edited blocks. The XMP packet is the source's own bytes unless an edit touched it. Fails with
  // encodeFailed when exiv2 cannot encode a block.
  std::expected<ImageMetadataBlobs, ImageIOError> blobs() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kelmora
