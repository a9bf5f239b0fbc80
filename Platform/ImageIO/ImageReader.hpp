#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageIOError.hpp"
#include "Platform/ImageIO/ImageInfo.hpp"
#include "Platform/ImageIO/ImageRowColour.hpp"

namespace kelmora {

// A part of the upright picture, in fractions of its sides, decoded at an exact size of its own.
struct ImageDecodeRegion {
  double x = 0, y = 0, width = 1, height = 1;
  std::int32_t outputWidth = 1, outputHeight = 1;
};

// How to decode.
struct ImageDecodeOptions {
  // When set, the upright result fits in this many pixels on its longer side (never enlarged); JPEG,
  // WebP and HEIC then shrink while they load, so thumbnails of big photos are cheap.
  std::optional<std::int32_t> maxPixelSize;
  // Sources with more stored pixels than this fail with tooLarge before any pixel is decoded, so a
  // hostile header cannot make us allocate gigabytes. The default admits 16384 x 16384.
  std::uint64_t maxSourcePixels = std::uint64_t{1} << 28;
  // With maxPixelSize: a JPEG's embedded EXIF thumbnail may be used when it is at least as large as
  // asked for (quick list thumbnails). HEIF files may likewise use their own thumbnail item when it is
  // at least as large as asked for; other sources are always shrunk from the full image.
  bool allowEmbeddedThumbnail = false;
  // With maxPixelSize, for a picture shown on screen once: a baseline JPEG is decoded row by row and
  // averaged into the result's size as it goes, holding little more than the result (libvips' road
  // holds strips per thread of every step, tens of MB for a 100 MP photo). Its pixels are close to,
  // not equal to, the default road's; other files, and JPEGs it does not take, take the default road.
  bool leastMemory = false;
  // With maxPixelSize, for an output file: a JPEG is decoded at the largest of libjpeg's 1/2, 1/4 and
  // 1/8 scales that still covers the result and resized from there to the exact size with one Lanczos
  // pass, which takes about a quarter less processor time than the default road (a decode at full size
  // below a reduction of 4) for pixels within a level or two of its. Other files take the default road.
  bool shrinkOnLoadThenResize = false;
  // Only this part of the upright picture, resized to its output size in the same pass (maxPixelSize
  // and the embedded thumbnail are not read): a JPEG decodes at libjpeg's scale that still covers the
  // part at that size, other files at full size. A cropped photo is thus resampled once, from the
  // pixels it keeps. A part outside the picture is cut to it.
  std::optional<ImageDecodeRegion> region;
};

// A decoded first frame with the facts of its source.
struct DecodedImage {
  ImageBitmapRef bitmap;  // upright, never null on success
  ImageInfo info;         // as probe would give it for the same source
};

// Reads JPEG, PNG, WebP, HEIC/HEIF, TIFF, GIF and BMP files through libvips, exiv2 and libheif.
// The type is sniffed from the bytes, never trusted from the name; only the loader of that type ever
// sees the bytes. All members are static, thread-safe and synchronous; nothing is cached between calls.
class ImageReader {
 public:
  // Starts the image libraries now rather than at the first probe or decode. Call it in main, before
  // any other thread runs: libvips' start writes an environment variable (VIPSHOME), and a write to the
  // environment races with every read of it on another thread (the camera drivers' libraries read it as
  // they load on the camera queue, and crashed doing so).
  static void startLibraries();

  // Hands the memory that finished decodes and encodes freed back to the system, from every thread's
  // allocator arena. Between the jobs of a long run, so that its peak is what its running jobs hold.
  // Any thread; takes a few milliseconds.
  static void returnFreedMemory();
  // The process's resident memory now, in bytes (0 when it cannot be read).
  static std::uint64_t residentBytes();
  // returnFreedMemory, only while the process holds more than `residentLimit` bytes. Between small jobs
  // (a streamed conversion holds a few tens of MB) the next job reuses what the last one freed; giving
  // it back and faulting it in again costs each of them a tenth of its time.
  static void returnFreedMemoryAbove(std::uint64_t residentLimit);

  // Header and metadata only. RAW and unknown files fail with unsupported. Fails with io when the path
  // cannot be opened or is not a regular file, unreadable when the file is empty or its header broken.
  static std::expected<ImageInfo, ImageIOError> probe(const std::filesystem::path& path);
  static std::expected<ImageInfo, ImageIOError> probe(std::span<const std::uint8_t> bytes);

  // The first frame, turned upright from its EXIF orientation, as an ImageBitmap. 16-bit and float
  // sources come down to 8 bits; grey, CMYK and palette sources become RGB (CMYK and grey through
  // their profiles into sRGB); RGB sources keep their colour space and ICC profile.
  static std::expected<DecodedImage, ImageIOError> decode(const std::filesystem::path& path,
                                                          const ImageDecodeOptions& options = {});
  static std::expected<DecodedImage, ImageIOError> decode(std::span<const std::uint8_t> bytes,
                                                          const ImageDecodeOptions& options = {});

  // Chooses a size from the source's facts. As decode(path, options), but when options has no
  // maxPixelSize, `maxPixelSizeFor` is asked once, on the calling thread, with the facts probe would
  // give, before any pixel is decoded, for the maxPixelSize to use (nullopt: full size). A caller that
  // fits the picture to bounds thus opens the file and reads its header and metadata once, not twice.
  using MaxPixelSizeChooser = std::function<std::optional<std::int32_t>(const ImageInfo&)>;
  static std::expected<DecodedImage, ImageIOError> decode(const std::filesystem::path& path,
                                                          const ImageDecodeOptions& options,
                                                          const MaxPixelSizeChooser& maxPixelSizeFor);
};

// One file opened for a conversion fitted into bounds: its header and metadata are read once, then its
// first frame is either decoded into a bitmap (decode, as ImageReader::decode with the same options and
// chooser gives it) or, where libvips shrinks it while it loads (or cuts `options.region` out of it),
// decoded, resized and written as a JPEG in one pipeline (encodeJpeg), so the compression of each strip
// overlaps the decode of the next and no bitmap of the picture is ever held. Use from one thread; call
// decode or encodeJpeg once.
class FittedImageSource {
 public:
  // The file opened as ImageReader::decode(path, options, maxPixelSizeFor) opens it, with its errors.
  static std::expected<FittedImageSource, ImageIOError> open(
      const std::filesystem::path& path, const ImageDecodeOptions& options,
      const ImageReader::MaxPixelSizeChooser& maxPixelSizeFor);

  FittedImageSource(FittedImageSource&&) noexcept;
  FittedImageSource& operator=(FittedImageSource&&) noexcept;
  ~FittedImageSource();

  const ImageInfo& info() const;
  // The upright picture is shrunk while it loads and comes out opaque: encodeJpeg applies.
  bool streamsOpaque() const;
  // The size decode's bitmap and encodeJpeg's file have: the shrunk size when streamsOpaque, else the
  // upright size of the source (a decode at full size).
  std::int64_t width() const;
  std::int64_t height() const;

  std::expected<DecodedImage, ImageIOError> decode();
  // Only when streamsOpaque and `options.format` is JPEG (else unsupported): byte for byte the file
  // ImageEncoder::encode(*decode()->bitmap, options) gives, without the bitmap. decodeFailed when the
  // pixels fail to decode on the way, encodeFailed when the metadata writer refuses.
  std::expected<std::vector<std::uint8_t>, ImageIOError> encodeJpeg(const ImageEncodeOptions& options);
  // As encodeJpeg, with `colour` run on the decoded rows as they come, on libvips' threads beside the
  // decode and the encoder: byte for byte the file ImageEncoder::encode gives for the bitmap decode()
  // gives after `colour` made a new bitmap of it (without a profile, in the layout `colour` takes),
  // never held whole. decodeFailed also when `colour` fails. An empty `colour` is encodeJpeg(options).
  std::expected<std::vector<std::uint8_t>, ImageIOError> encodeJpeg(
      const ImageEncodeOptions& options, std::shared_ptr<const ImageRowColour> colour);

 private:
  struct Impl;
  explicit FittedImageSource(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelmora
