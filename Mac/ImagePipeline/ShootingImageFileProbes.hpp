#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

// What the viewer reads of a file without decoding it: stored pixel size, byte count, orientation.
struct ShootingImageMeta {
  std::int64_t width = 0;  // as stored; 0 when no reader opens the file
  std::int64_t height = 0;
  std::int64_t bytes = 0;                 // the file's size; 0 when it cannot be read
  int orientation = 1;                    // EXIF orientation 1 to 8 (a video's display matrix as one)
  std::optional<double> durationSeconds;  // a video's running time, when its header states one
  friend bool operator==(const ShootingImageMeta&, const ShootingImageMeta&) = default;
};

// A displayed size in pixels.
struct ShootingLayoutPixels {
  double width = 0;
  double height = 0;
  friend bool operator==(const ShootingLayoutPixels&, const ShootingLayoutPixels&) = default;
};

// The result of probedThumbnail: the thumbnail, and whether the file opened as an image at all.
struct ShootingThumbSourceProbe {
  ImageBitmapRef thumbnail;  // null when none could be made
  bool opened = false;
};

// Small file probes of the viewer pipeline. Stills go through Platform/ImageIO, camera RAW files
// through LibRaw (sizes and embedded previews), videos (by extension) through FFmpeg. Headers whose
// pixel count exceeds ImageDecodeOptions::maxSourcePixels are refused before anything is decoded and
// read as files no reader opens. Stateless, blocking, any thread.
namespace ShootingImageFileProbes {

ShootingImageMeta imageMeta(const std::filesystem::path& file);
// The upright size from imageMeta: sides swapped for orientations 5 to 8; none when a side is below 2.
std::optional<ShootingLayoutPixels> orientedLayoutPixels(const std::filesystem::path& file);
// A thumbnail from the full image, upright, at most `maxPixel` on its long edge (a RAW's embedded
// preview, a video's poster frame). Our decoders give standard dynamic range and keep no source cache,
// so `sdr` and `bypassCache` change nothing. A missing file or one no reader opens: null, not opened.
ShootingThumbSourceProbe probedThumbnail(const std::filesystem::path& file, int maxPixel, bool sdr = false,
                                         bool bypassCache = false);
// A private copy of a filmstrip bitmap for the image conversion workspace. Bitmaps are immutable
// pixel images of their own size, so sharing the same one is that copy.
ImageBitmapRef snapshotExportThumbnail(const ImageBitmapRef& image);

}  // namespace ShootingImageFileProbes

}  // namespace kelmora
