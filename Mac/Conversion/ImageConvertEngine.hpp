#pragma once
// Converts one image into one output file: flattens transparency for JPEG, scales into the bounds,
// encodes (with an optional size-limit search) and publishes under a unique name. Stateless; the only
// mutable things it reads are the WebP bridge and the benchmark probe hooks.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Mac/Conversion/ImageConvertMetadataPackets.hpp"
#include "Mac/Conversion/ImageConvertQualitySearch.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageMetadata.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/Rgb16Image.hpp"
#include "Shared/Conversion/ImageConvertError.hpp"
#include "Shared/Conversion/ImageConvertSettings.hpp"
#include "Shared/Conversion/ImageConvertSourceInfo.hpp"

namespace kelmora {

namespace ImageConvertEngine {

struct Job {
  std::optional<std::filesystem::path> sourceURL;  // absent for a photo rendered from a shooting
  std::string sourceFilename;                      // the default output name is made from it
  ImageBitmapRef image;                            // upright pixels to convert
  // The same picture at 16 bits per channel, when the render has one (a RAW photo); PNG and TIFF at
  // the picture's own size are written from it, everything else from `image` (made from it when
  // absent).
  Rgb16ImageRef deepImage;
  std::optional<ImageMetadata> sourceProperties;  // copied into the output when the settings ask
  ImageConvertAttributePairs kelmoraAttributes;
  std::filesystem::path destinationDirectory;
  ImageConvertSettings settings;
  // Used as given when present; it must be one path component (no "/", not "." or ".."), otherwise the
  // job fails with writeFailed and writes nothing.
  std::optional<std::string> plannedDestinationFileName;
};

struct Result {
  std::optional<std::filesystem::path> outputURL;
  std::int64_t byteCount = 0;
  std::int64_t pixelWidth = 0;
  std::int64_t pixelHeight = 0;
  std::optional<ImageConvertError> error;
  std::optional<double> usedQuality;  // absent for PNG, TIFF and every failure

  bool operator==(const Result&) const = default;
};

// Whether a format keeps 16 bits per channel: PNG and TIFF write the image as it is; JPEG, HEIC and
// WebP take 8.
bool keepsSixteenBits(ImageConvertOutputFormat format);

// Runs the job on the calling thread and always returns a Result; the temporary file is removed on every
// failure path. A job with a 16-bit picture is written at 16 bits per channel where the format keeps
// them and no scaling changes its size (the resize draws into 8 bits per channel). `isCancelled` is polled at
// the start, after scaling, before each search attempt, after encoding and after writing; `onPhase`
// (optional) gets scaling (only when the size changes), compressing, optimizingQuality (search attempts) and
// saving.
Result convert(const Job& job, const std::function<bool()>& isCancelled,
               const ImageConvertPhaseCallback& onPhase);

// A local file converted as loadRasterImage(url, the settings' bounds) and then convert would convert
// it, with the file's metadata as the job's source properties (the job's own image, 16-bit picture and
// properties are not read), opening the file and reading its header and metadata once. A JPEG output
// of an opaque picture that the decoder shrinks to the fitted size, encoded once (no size limit), is
// decoded, resized and compressed in one pipeline with no bitmap between: the same file byte for byte,
// sooner. decodeFailed, with no pixel size, for a name the converter does not accept and a file that
// does not load, also when its pixels fail to decode while they stream.
Result convertFile(const std::filesystem::path& url, Job job, const std::function<bool()>& isCancelled,
                   const ImageConvertPhaseCallback& onPhase);

// Whether `source` (opened for the job's bounds or a part of its picture) converts as it streams under
// the job's settings: a JPEG output of an opaque picture already at the size `scale` settles on, encoded
// once (no size-limit search, which would decode again for each attempt).
bool streams(const Job& job, const FittedImageSource& source);
// The job's picture straight from `source` into its output, decode, `colour` (optional: the colour work
// of an edited photo, pixel by pixel) and compression in one pipeline: byte for byte what convert gives
// for a job whose image is `source`'s decoded bitmap through `colour`, with the same result, probe steps
// and phases (compressing, saving) and the job's own source properties. Only where `streams` holds
// (else encodeFailed, nothing written); a picture that fails to decode on the way, or `colour` failing,
// fails as decodeFailed with no picture size.
Result convertStreamed(const Job& job, FittedImageSource& source,
                       std::shared_ptr<const ImageRowColour> colour, const std::function<bool()>& isCancelled,
                       const ImageConvertPhaseCallback& onPhase);

// Facts of a local file for the conversion list; nothing for a name the converter does not accept or a
// file the image layer cannot read.
std::optional<ImageConvertSourceInfo> probeSource(const std::filesystem::path& url);

// Decodes a local file's first frame upright, with its metadata; nothing for RAW and unaccepted names
// and for files that do not decode.
std::optional<std::pair<ImageBitmapRef, ImageMetadata>> loadRasterImage(const std::filesystem::path& url);
// loadRasterImage for an output fitted into the bounds: when the upright source is larger than the
// fitted size, the decoder shrinks while it loads (JPEG, WebP and HEIC decode at a fraction of their
// size), so a large photo is never held at full size. The result fits the bounds up to rounding of one
// pixel, which `scale` then settles; without bounds, or with a source that fits, the full image.
// With `forScreen` (a preview, never an output file), a large JPEG is averaged into the fitted size
// as it decodes, holding about the result alone, with pixels close to the default decode's.
std::optional<std::pair<ImageBitmapRef, ImageMetadata>> loadRasterImage(const std::filesystem::path& url,
                                                                        std::optional<std::int64_t> maxWidth,
                                                                        std::optional<std::int64_t> maxHeight,
                                                                        bool forScreen = false);

// Only `region` of a local file's upright first frame, at the region's output size, decoded and resized
// in one pass (see ImageDecodeRegion), with the file's metadata; nothing as for loadRasterImage.
std::optional<std::pair<ImageBitmapRef, ImageMetadata>> loadRasterRegion(const std::filesystem::path& url,
                                                                         const ImageDecodeRegion& region);

// The image fitted into the bounds (never enlarged); the image itself when its size already fits or
// resizing fails.
ImageBitmapRef scale(const ImageBitmapRef& image, std::optional<std::int64_t> maxWidth,
                     std::optional<std::int64_t> maxHeight);

// One encoding at one quality with the job's metadata. WebP: webpUnavailable without an installed
// encoder or when it fails, encodeFailed for sides above 16383; others: encodeFailed.
std::expected<ImageConvertBytes, ImageConvertError> encodeOnce(const ImageBitmapRef& image,
                                                               ImageConvertOutputFormat format,
                                                               double quality,
                                                               const ImageConvertSettings& settings,
                                                               const ImageMetadata* sourceProperties,
                                                               const ImageConvertAttributePairs& attributes);

}  // namespace ImageConvertEngine

}  // namespace kelmora
