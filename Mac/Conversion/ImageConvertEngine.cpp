/*
 * Turns one picture into an encoded file in the destination folder by flattening, scaling,
 * encoding and publishing it. A job that starts from a file is either streamed from decoder to
 * JPEG in one go or decoded first and passed to convert, which itself chooses between a 16-bit
 * path, a joint resize-and-compress path and the plain one. The paths meet again in
 * encodeMeasured, which runs the quality search, and in publish, which picks the name and writes.
 * Cancellation is polled between the steps and handed on to the search and the publication, and a
 * failure comes back as an error in the Result.
 */
#include "Mac/Conversion/ImageConvertEngine.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <system_error>

#include <fmt/format.h>

#include "Mac/Conversion/ImageConvertMetadata.hpp"
#include "Mac/Conversion/ImageConvertPublication.hpp"
#include "Mac/Conversion/ImageConvertWebPBridge.hpp"
#include "Mac/Conversion/ImageConvertWebPEncoder.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Shared/Conversion/ImageConvertBenchmarkProbe.hpp"
#include "Shared/Conversion/ImageConvertExportPhase.hpp"
#include "Shared/Conversion/ImageConvertNaming.hpp"
#include "Shared/Conversion/ImageConvertScaling.hpp"
#include "Shared/Conversion/ImageConvertStandaloneInput.hpp"

namespace kelmora::ImageConvertEngine {
namespace {

namespace Probe = ImageConvertBenchmarkProbe;
using Detail = std::map<std::string, std::string>;

// The size is what was known when the cancellation was seen: 0 × 0 before a picture is at hand,
// otherwise the output size. The byte count is 0 because no file came of it.
Result cancelledResult(std::int64_t w, std::int64_t h) {
  return Result{std::nullopt, 0, w, h, ImageConvertError::cancelled, std::nullopt};
}

std::string bound(std::optional<std::int64_t> v) {
  return v ? std::to_string(*v) : "nil";
}

// What the scale step reports: the picture it was given and the bounds it fitted it to.
Detail scaleDetail(std::int64_t width, std::int64_t height, const ImageConvertSettings& settings) {
  return Detail{{"source", fmt::format("{}x{}", width, height)},
                {"maxW", bound(settings.maxWidth)},
                {"maxH", bound(settings.maxHeight)}};
}

std::string upper(std::string s) {
  // std::toupper is undefined for negative values, which a plain char can hold for non-ASCII
  // bytes, hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Nothing means that ImageEncoder does not handle the format; encodeOnce takes that as the sign to
// go to encodeWebP.
std::optional<ImageEncodeFormat> layerFormat(ImageConvertOutputFormat format) {
  switch (format) {
    case ImageConvertOutputFormat::jpeg:
      return ImageEncodeFormat::jpeg;
    case ImageConvertOutputFormat::png:
      return ImageEncodeFormat::png;
    case ImageConvertOutputFormat::heic:
      return ImageEncodeFormat::heic;
    case ImageConvertOutputFormat::tiff:
      return ImageEncodeFormat::tiff;
    case ImageConvertOutputFormat::webp:
      return std::nullopt;
  }
  return std::nullopt;
}

std::expected<ImageConvertBytes, ImageConvertError> encodeWebP(const ImageBitmapRef& image, double quality,
                                                               const ImageConvertSettings& settings,
                                                               const ImageMetadata* source,
                                                               const ImageConvertAttributePairs& attributes) {
  auto bridge = ImageConvertWebPBridge::encode();
  if (!bridge) return std::unexpected(ImageConvertError::webpUnavailable);
  // libwebp takes at most 16383 pixels a side; that is a limit of the format, not a missing encoder.
  if (!ImageConvertWebPEncoder::acceptsDimensions(image->width(), image->height())) {
    return std::unexpected(ImageConvertError::encodeFailed);
  }
  double q = quality;
  // The negated test also catches NaN, which would slip through q < 0.05. A quality of 0.02
  // becomes 0.05 here, and 1.3 becomes 1.0 on the next line.
  if (!(q >= 0.05)) q = 0.05;
  if (q > 1.0) q = 1.0;
  // The ICC chunk must describe the samples: "sRGB" converts the pixels into sRGB, "preserve source"
  // keeps them in their own space and embeds that space's profile.
  ImageBitmapRef pixels = image;
  // A picture without an embedded profile is not converted even when sRGB is asked for; its
  // samples go to the encoder as they are.
  if (settings.colorProfile == ImageConvertColorProfile::sRGB && !image->iccProfile().empty()) {
    auto converted = ImageTransform::convertToSRGB(image);
    if (!converted) return std::unexpected(ImageConvertError::encodeFailed);
    pixels = *converted;
  }
  // Built after the conversion, since the profile has to come from the bitmap that is really
  // encoded and not from the one passed in.
  auto packets = ImageConvertMetadata::webPPackets(source, pixels->width(), pixels->height(), settings,
                                                   attributes, pixels->iccProfile());
  auto bytes = (*bridge)(*pixels, static_cast<float>(q), false, packets);
  if (!bytes) return std::unexpected(ImageConvertError::webpUnavailable);
  return std::move(*bytes);
}

}  // namespace

// Makes a single encoding with no regard to a size limit; the search in encodeMeasured calls it
// through a lambda with the quality to try. The bitmap must already have its final size, because
// its sides also go into the metadata.
std::expected<ImageConvertBytes, ImageConvertError> encodeOnce(const ImageBitmapRef& image,
                                                               ImageConvertOutputFormat format,
                                                               double quality,
                                                               const ImageConvertSettings& settings,
                                                               const ImageMetadata* source,
                                                               const ImageConvertAttributePairs& attributes) {
  auto layer = layerFormat(format);
  if (!layer) return encodeWebP(image, quality, settings, source, attributes);
  ImageEncodeOptions options;
  options.format = *layer;
  // A format without lossy quality is encoded at 1.0 whatever the caller asks, so trying another
  // quality for it changes nothing.
  options.quality = supportsLossyQuality(format) ? quality : 1.0;
  options.metadata =
      ImageConvertMetadata::outputBlobs(source, image->width(), image->height(), settings, attributes);
  auto bytes = ImageEncoder::encode(*image, options);
  if (!bytes) return std::unexpected(ImageConvertError::encodeFailed);
  return std::move(*bytes);
}

// Fits the picture within the bounds and hands back the same bitmap, not a copy, when it fits
// already.
ImageBitmapRef scale(const ImageBitmapRef& image, std::optional<std::int64_t> maxWidth,
                     std::optional<std::int64_t> maxHeight) {
  auto target = ImageConvertScaling::targetSize(image->width(), image->height(), maxWidth, maxHeight, false);
  if (target.width == image->width() && target.height == image->height()) return image;
  // The target never exceeds the source, so it fits the bitmap's 32-bit sides.
  auto resized = ImageTransform::resize(*image, static_cast<std::int32_t>(target.width),
                                        static_cast<std::int32_t>(target.height));
  // A failed resize yields the unscaled picture instead of an error. Callers must therefore read
  // the size from the bitmap they get back and not assume the target.
  return resized ? *resized : image;
}

// One of the conditions for convertDeep. For the other formats convert falls back to an ordinary
// bitmap, made from the deep picture if the job has no other.
bool keepsSixteenBits(ImageConvertOutputFormat format) {
  return format == ImageConvertOutputFormat::png || format == ImageConvertOutputFormat::tiff;
}

namespace {

// Names and publishes the encoded output of a job whose picture came out w × h.
Result publish(const Job& job, ImageConvertQualitySearch::Outcome outcome, std::int64_t w, std::int64_t h,
               const std::function<bool()>& isCancelled, const ImageConvertPhaseCallback& onPhase) {
  const ImageConvertSettings& settings = job.settings;
  // Last check before a name is chosen; from here on the publication itself polls the same
  // callback.
  if (isCancelled()) return cancelledResult(w, h);
  // An outcome without data normally names its reason; encodeFailed stands in when it gives none,
  // so the Result never lacks both a file and an error here.
  if (!outcome.data) {
    return Result{std::nullopt, 0, w, h, outcome.error.value_or(ImageConvertError::encodeFailed),
                  std::nullopt};
  }

  std::string filename = job.plannedDestinationFileName
                             ? *job.plannedDestinationFileName
                             : ImageConvertNaming::destinationFilename(job.sourceFilename, settings.format);
  // A planned name is used as given, but only as one entry of the destination folder.
  if (!ImageConvertNaming::isSinglePathComponent(filename)) {
    // A name such as "sub/photo.jpg" would lead out of the chosen folder, so the job fails before
    // any path is built from it.
    return Result{std::nullopt, 0, w, h, ImageConvertError::writeFailed, std::nullopt};
  }
  // Asked for only now that the encoding is done, which keeps the time between choosing a name and
  // writing under it short.
  const auto finalURL = ImageConvertPublication::uniqueURL(job.destinationDirectory, filename);
  const auto tempURL = ImageConvertPublication::temporaryOutputURL(job.destinationDirectory);
  if (onPhase) onPhase(ImageConvertExportPhase::saving, std::nullopt, std::nullopt);
  auto published =
      ImageConvertPublication::publishEncodedOutput(*outcome.data, tempURL, finalURL, isCancelled);
  const auto bytes = static_cast<std::int64_t>(outcome.data->size());
  // The byte count is given only along with an output URL, so totals summed from results do not
  // count a failed publication. The size and quality are passed on either way.
  return Result{published.outputURL, published.outputURL ? bytes : 0, w, h, published.error, outcome.quality};
}

ImageConvertQualitySearch::Outcome encodeMeasured(const ImageConvertSettings& settings, std::int64_t w,
                                                  std::int64_t h,
                                                  const ImageConvertQualitySearch::SingleEncoder& encode,
                                                  const std::function<bool()>& isCancelled,
                                                  const ImageConvertPhaseCallback& onPhase) {
  // The measured time covers the whole search and not one encoding. With a size limit the search
  // may call the encoder repeatedly, so an encoder passed in must leave its captured picture
  // intact for the next attempt.
  return Probe::measure(
      "encode_with_size_limit",
      [&] {
        auto limit = settings.sizeLimitBytes();
        return Detail{{"format", std::string(rawValue(settings.format))},
                      {"scaled", fmt::format("{}x{}", w, h)},
                      {"limitBytes", limit ? std::to_string(*limit) : "none"}};
      },
      [&] {
        return ImageConvertQualitySearch::encodeWithOptionalSizeLimit(settings, encode, isCancelled, onPhase);
      });
}

// A 16-bit picture into PNG or TIFF at its own size: opaque, so nothing to flatten, and nothing to scale.
Result convertDeep(const Job& job, const std::function<bool()>& isCancelled,
                   const ImageConvertPhaseCallback& onPhase) {
  const ImageConvertSettings& settings = job.settings;
  // The same steps as any other job reports, though neither has work to do here.
  const Rgb16ImageRef image = Probe::measure("prepare_pixels", [&] { return job.deepImage; });
  // The deep picture is used without a null check: convert comes here only when the job has one,
  // the format keeps 16 bits and no scaling is needed.
  const std::int64_t w = image->width();
  const std::int64_t h = image->height();
  (void)Probe::measure(
      "scale", [&] { return scaleDetail(w, h, settings); }, [&] { return image; });
  if (isCancelled()) return cancelledResult(w, h);
  if (onPhase) onPhase(ImageConvertExportPhase::compressing, std::nullopt, std::nullopt);
  const ImageMetadata* source = job.sourceProperties ? &*job.sourceProperties : nullptr;
  auto outcome = encodeMeasured(
      settings, w, h,
      [&](double) -> std::expected<ImageConvertBytes, ImageConvertError> {
        ImageEncodeOptions options;
        // Two cases are enough, as keepsSixteenBits lets through nothing but PNG and TIFF.
        options.format = settings.format == ImageConvertOutputFormat::png ? ImageEncodeFormat::png
                                                                          : ImageEncodeFormat::tiff;
        // The quality offered by the search is ignored, which is why the lambda leaves its
        // parameter unnamed: each attempt encodes with the same options.
        options.quality = 1.0;
        options.metadata = ImageConvertMetadata::outputBlobs(source, w, h, settings, job.kelmoraAttributes);
        auto bytes = ImageEncoder::encode(*image, options);
        if (!bytes) return std::unexpected(ImageConvertError::encodeFailed);
        return std::move(*bytes);
      },
      isCancelled, onPhase);
  return publish(job, std::move(outcome), w, h, isCancelled, onPhase);
}

// A JPEG encoding of the job's w × h picture at quality q, with its metadata.
ImageEncodeOptions jpegOptions(const Job& job, double q, std::int64_t w, std::int64_t h) {
  // Shared by the two paths that compress while they resize or decode. No finished bitmap exists
  // there to take the sides from, so the caller must pass the size the output will have, which the
  // metadata is built for.
  ImageEncodeOptions options;
  options.format = ImageEncodeFormat::jpeg;
  options.quality = q;
  options.metadata = ImageConvertMetadata::outputBlobs(
      job.sourceProperties ? &*job.sourceProperties : nullptr, w, h, job.settings, job.kelmoraAttributes);
  return options;
}

// An opaque picture into a JPEG it must be scaled for, encoded once (no size-limit search, which would
// resize again for each attempt): the resize and the compression run as one pipeline.
bool resizesAsItEncodes(const ImageBitmapRef& image, const ImageConvertSettings& settings) {
  if (settings.format != ImageConvertOutputFormat::jpeg || settings.sizeLimitBytes() || image->hasAlpha())
    return false;
  // Uses the same arguments as scale, so both agree on the target. When the target equals the
  // picture's own size the answer is no, and the plain path encodes the bitmap directly.
  const auto target = ImageConvertScaling::targetSize(image->width(), image->height(), settings.maxWidth,
                                                      settings.maxHeight, false);
  return target.width != image->width() || target.height != image->height();
}

// The rest of convert for such a picture: the scale step takes no time of its own, and the encoding
// writes what encodeOnce gives for the scaled bitmap. A resize that fails leaves the picture unscaled,
// as scale does.
Result convertResizingAsItEncodes(const Job& job, const ImageBitmapRef& image,
                                  const std::function<bool()>& isCancelled,
                                  const ImageConvertPhaseCallback& onPhase) {
  const ImageConvertSettings& settings = job.settings;
  const auto target = ImageConvertScaling::targetSize(image->width(), image->height(), settings.maxWidth,
                                                      settings.maxHeight, false);
  // Both sides are narrowed to 32 bits further down, which holds because the target is never
  // larger than the bitmap.
  const std::int64_t w = target.width, h = target.height;
  (void)Probe::measure(
      "scale", [&] { return scaleDetail(image->width(), image->height(), settings); }, [] { return true; });
  if (isCancelled()) return cancelledResult(w, h);
  if (onPhase) onPhase(ImageConvertExportPhase::compressing, std::nullopt, std::nullopt);
  const ImageMetadata* source = job.sourceProperties ? &*job.sourceProperties : nullptr;
  // Set from inside the encoder lambda and read once encodeMeasured has returned; it tells publish
  // which size was really written.
  bool unscaled = false;
  auto outcome = encodeMeasured(
      settings, w, h,
      [&](double q) -> std::expected<ImageConvertBytes, ImageConvertError> {
        auto bytes = ImageTransform::resizeToJpeg(*image, static_cast<std::int32_t>(w),
                                                  static_cast<std::int32_t>(h), jpegOptions(job, q, w, h));
        if (bytes) return std::move(*bytes);
        // Only a failed compression ends the job. Any other error counts as a failed resize and
        // leads to the fallback below, which encodes the whole picture at its own size.
        if (bytes.error() == ImageIOError::encodeFailed)
          return std::unexpected(ImageConvertError::encodeFailed);
        unscaled = true;
        return encodeOnce(image, settings.format, q, settings, source, job.kelmoraAttributes);
      },
      isCancelled, onPhase);
  // The Result must name the size in the file: if 6000 × 4000 was to become 3000 × 2000 and the
  // resize failed, 6000 × 4000 is reported.
  if (unscaled)
    return publish(job, std::move(outcome), image->width(), image->height(), isCancelled, onPhase);
  return publish(job, std::move(outcome), w, h, isCancelled, onPhase);
}

}  // namespace

// Converts a picture already in memory. The 16-bit path is tried first because it must see the
// deep picture before that is reduced to a bitmap; the joint JPEG path is considered only after
// flattening, and everything else is scaled and encoded in separate steps.
Result convert(const Job& job, const std::function<bool()>& isCancelled,
               const ImageConvertPhaseCallback& onPhase) {
  if (isCancelled()) return cancelledResult(0, 0);
  const ImageConvertSettings& settings = job.settings;
  // All three conditions must hold. A deep picture bound for JPEG, or one that has to shrink, goes
  // on below as an ordinary bitmap.
  if (job.deepImage && keepsSixteenBits(settings.format) &&
      !ImageConvertExportPhaseLogic::needsScale(job.deepImage->width(), job.deepImage->height(),
                                                settings.maxWidth, settings.maxHeight)) {
    return convertDeep(job, isCancelled, onPhase);
  }
  ImageBitmapRef image = job.image;
  // A bitmap supplied by the job wins over the deep picture, which is turned into one only when
  // there is no other.
  if (!image && job.deepImage) image = job.deepImage->bitmap();
  if (!image) return Result{std::nullopt, 0, 0, 0, ImageConvertError::encodeFailed, std::nullopt};

  ImageBitmapRef prepared = Probe::measure("prepare_pixels", [&] {
    // JPEG has no alpha channel, so only there is transparency laid over a background; the other
    // formats get the picture with its alpha.
    if (settings.format != ImageConvertOutputFormat::jpeg || !image->hasAlpha()) return image;
    const std::uint8_t level = settings.jpegBackgroundWhite ? 255 : 0;
    ImageBitmapRef flat = ImageTransform::flatten(*image, RgbColor{level, level, level});
    // If flattening fails the picture keeps its alpha and the job goes on. resizesAsItEncodes then
    // refuses it, so it takes the plain path.
    return flat ? flat : image;
  });

  // Reported before the paths part, because convertResizingAsItEncodes does not announce the
  // scaling phase itself.
  if (onPhase && ImageConvertExportPhaseLogic::needsScale(prepared->width(), prepared->height(),
                                                          settings.maxWidth, settings.maxHeight)) {
    onPhase(ImageConvertExportPhase::scaling, std::nullopt, std::nullopt);
  }
  // Asks about the flattened picture, not the original: a transparent source that has just become
  // opaque may take the joint path.
  if (resizesAsItEncodes(prepared, settings))
    return convertResizingAsItEncodes(job, prepared, isCancelled, onPhase);
  ImageBitmapRef scaled = Probe::measure(
      "scale", [&] { return scaleDetail(prepared->width(), prepared->height(), settings); },
      [&] { return scale(prepared, settings.maxWidth, settings.maxHeight); });
  // Taken from the bitmap and not from the target, since scale returns the picture unscaled when
  // the resize fails.
  const std::int64_t w = scaled->width();
  const std::int64_t h = scaled->height();

  if (isCancelled()) return cancelledResult(w, h);
  if (onPhase) onPhase(ImageConvertExportPhase::compressing, std::nullopt, std::nullopt);

  const ImageMetadata* source = job.sourceProperties ? &*job.sourceProperties : nullptr;
  // Each attempt of the search encodes the same scaled bitmap, so a size limit costs repeated
  // compression but no repeated scaling.
  auto outcome = encodeMeasured(
      settings, w, h,
      [&](double q) {
        return encodeOnce(scaled, settings.format, q, settings, source, job.kelmoraAttributes);
      },
      isCancelled, onPhase);
  return publish(job, std::move(outcome), w, h, isCancelled, onPhase);
}

namespace {

// Chooses the decode's size from the header the decode reads anyway, so the file is opened and its
// metadata read once.
ImageReader::MaxPixelSizeChooser fitChooser(std::optional<std::int64_t> maxWidth,
                                            std::optional<std::int64_t> maxHeight) {
  // With neither bound set there is nothing to fit, so an empty chooser is returned.
  if (!maxWidth && !maxHeight) return {};
  return [maxWidth, maxHeight](const ImageInfo& info) -> std::optional<std::int32_t> {
    if (info.width <= 0 || info.height <= 0) return std::nullopt;
    const auto target = ImageConvertScaling::targetSize(info.width, info.height, maxWidth, maxHeight, false);
    const auto longer = std::max(target.width, target.height);
    // The decoder takes a single number for the longer side: a 6000 × 4000 header with a 3000 ×
    // 2000 target gives 3000, and so does its portrait counterpart. A target whose longer side is
    // no shorter than the source's gives no limit, and the range test keeps the cast below from
    // overflowing.
    if (longer < std::max(info.width, info.height) && longer <= INT32_MAX) {
      return static_cast<std::int32_t>(longer);
    }
    return std::nullopt;
  };
}

// A JPEG output of pixels the job takes as they come: opaque, shrunk while loading to exactly the
// size `scale` settles on, one encoding (no size-limit search, which would decode again per attempt).
bool streamsToOutput(const Job& job, const FittedImageSource& source) {
  const ImageConvertSettings& settings = job.settings;
  if (settings.format != ImageConvertOutputFormat::jpeg || settings.sizeLimitBytes() || job.deepImage ||
      !source.streamsOpaque()) {
    return false;
  }
  // The source's width and height are those after shrinking, so this asks whether any scaling is
  // left. If 6000 × 4000 loads as 3000 × 2000 under a width bound of 3000, the target equals it
  // and the job streams; had it loaded slightly wider, it would have to be decoded and scaled.
  const auto target = ImageConvertScaling::targetSize(source.width(), source.height(), settings.maxWidth,
                                                      settings.maxHeight, false);
  return target.width == source.width() && target.height == source.height();
}

// The steps of convert for a picture that decodes, resizes and compresses in one pipeline: nothing to
// flatten and nothing left to scale, so both steps report at once and the encoding takes the decode's
// time. A picture that fails to decode on the way fails as one that did not load.
Result convertAsItStreams(const Job& job, FittedImageSource& source,
                          const std::shared_ptr<const ImageRowColour>& colour,
                          const std::function<bool()>& isCancelled,
                          const ImageConvertPhaseCallback& onPhase) {
  if (isCancelled()) return cancelledResult(0, 0);
  const ImageConvertSettings& settings = job.settings;
  const std::int64_t w = source.width();
  const std::int64_t h = source.height();
  (void)Probe::measure("prepare_pixels", [] { return true; });
  (void)Probe::measure(
      "scale", [&] { return scaleDetail(w, h, settings); }, [] { return true; });
  // Second check, now with the size known; it is the last one here before the pipeline starts its
  // decoding and compression.
  if (isCancelled()) return cancelledResult(w, h);
  if (onPhase) onPhase(ImageConvertExportPhase::compressing, std::nullopt, std::nullopt);
  auto outcome = encodeMeasured(
      settings, w, h,
      [&](double q) -> std::expected<ImageConvertBytes, ImageConvertError> {
        auto bytes = source.encodeJpeg(jpegOptions(job, q, w, h), colour);
        if (!bytes) {
          // The decoder runs inside this encoding step, so its failure surfaces here and is kept
          // apart from a failed compression for the test after the search.
          return std::unexpected(bytes.error() == ImageIOError::decodeFailed
                                     ? ImageConvertError::decodeFailed
                                     : ImageConvertError::encodeFailed);
        }
        return std::move(*bytes);
      },
      isCancelled, onPhase);
  // A photo that fails to decode is told as one that did not load, with no picture size.
  if (outcome.error == ImageConvertError::decodeFailed) {
    return Result{std::nullopt, 0, 0, 0, ImageConvertError::decodeFailed, std::nullopt};
  }
  return publish(job, std::move(outcome), w, h, isCancelled, onPhase);
}

}  // namespace

// Takes the job by value because it fills in the source fields from the file. Whatever picture the
// caller put into the job gives way to the decoded one.
Result convertFile(const std::filesystem::path& url, Job job, const std::function<bool()>& isCancelled,
                   const ImageConvertPhaseCallback& onPhase) {
  const Result notLoaded{std::nullopt, 0, 0, 0, ImageConvertError::decodeFailed, std::nullopt};
  const std::string filename = url.filename().string();
  // Decided by the name alone, before the file is opened; a refused name is reported just like a
  // file that did not load.
  if (ImageConvertStandaloneInput::isRawFilename(filename) ||
      !ImageConvertStandaloneInput::isAllowedFilename(filename)) {
    return notLoaded;
  }
  ImageDecodeOptions options;
  options.shrinkOnLoadThenResize = true;
  auto source =
      FittedImageSource::open(url, options, fitChooser(job.settings.maxWidth, job.settings.maxHeight));
  if (!source) return notLoaded;
  job.sourceURL = url;
  // Has to be set before either path is taken, as both build the output's metadata from it.
  job.sourceProperties = source->info().metadata;
  // The picture is shrunk while it loads, so convert finds it at its size already: the step is told here.
  if (onPhase && ImageConvertExportPhaseLogic::needsScale(source->info().width, source->info().height,
                                                          job.settings.maxWidth, job.settings.maxHeight)) {
    onPhase(ImageConvertExportPhase::scaling, std::nullopt, std::nullopt);
  }
  // Tried before decode, since streaming reads the pixels from the source itself and needs no full
  // bitmap. No colour conversion is passed for a plain file.
  if (streamsToOutput(job, *source)) return convertAsItStreams(job, *source, nullptr, isCancelled, onPhase);
  auto decoded = source->decode();
  if (!decoded) return notLoaded;
  job.image = std::move(decoded->bitmap);
  // Cleared so that convert cannot pick a deep picture left in the job over the bitmap just
  // decoded.
  job.deepImage = nullptr;
  return convert(job, isCancelled, onPhase);
}

// Lets a caller ask beforehand whether convertStreamed will accept the pair; both use the same
// test, so the answers agree while job and source stay unchanged.
bool streams(const Job& job, const FittedImageSource& source) {
  return streamsToOutput(job, source);
}

Result convertStreamed(const Job& job, FittedImageSource& source,
                       std::shared_ptr<const ImageRowColour> colour, const std::function<bool()>& isCancelled,
                       const ImageConvertPhaseCallback& onPhase) {
  // A pair that cannot stream fails with no output and is not decoded another way. Unlike
  // convertFile, this function neither copies the source's metadata into the job nor reports the
  // scaling phase, so a caller who wants either must see to it.
  if (!streamsToOutput(job, source))
    return Result{std::nullopt, 0, 0, 0, ImageConvertError::encodeFailed, std::nullopt};
  return convertAsItStreams(job, source, colour, isCancelled, onPhase);
}

std::optional<ImageConvertSourceInfo> probeSource(const std::filesystem::path& url) {
  const std::string filename = url.filename().string();
  if (!ImageConvertStandaloneInput::isAllowedFilename(filename)) return std::nullopt;
  std::error_code ec;
  // An error here does not fail the probe; it only leaves the byte count at 0 further down.
  const auto size = std::filesystem::file_size(url, ec);
  auto info = ImageReader::probe(url);
  if (!info) return std::nullopt;
  std::string label = upper(std::string(preferredExtension(info->type)));
  // HEIF files are labelled HEIC whatever extension the type prefers. A type that has no preferred
  // extension is labelled by the file name's own, in capitals.
  if (info->type == ImageFileType::heif) label = "HEIC";
  if (label.empty()) label = upper(ImageConvertStandaloneInput::lowercasedExtension(filename));
  ImageConvertSourceInfo out;
  out.filename = filename;
  out.formatLabel = label;
  // These are the sides as stored, so they must be read together with the orientation: with a
  // quarter turn, 4000 × 3000 stored is 3000 × 4000 upright.
  out.pixelWidth = info->storedWidth;
  out.pixelHeight = info->storedHeight;
  out.orientation = info->orientation;
  // On error file_size returns the largest unsigned value, which the cast would turn into -1, so
  // the error code is checked first.
  out.byteCount = ec ? 0 : static_cast<std::int64_t>(size);
  out.url = url;
  return out;
}

std::optional<std::pair<ImageBitmapRef, ImageMetadata>> loadRasterImage(const std::filesystem::path& url) {
  // Passing no bounds gives an empty chooser, so no size limit reaches the decoder.
  return loadRasterImage(url, std::nullopt, std::nullopt);
}

std::optional<std::pair<ImageBitmapRef, ImageMetadata>> loadRasterImage(const std::filesystem::path& url,
                                                                        std::optional<std::int64_t> maxWidth,
                                                                        std::optional<std::int64_t> maxHeight,
                                                                        bool forScreen) {
  const std::string filename = url.filename().string();
  if (ImageConvertStandaloneInput::isRawFilename(filename)) return std::nullopt;
  if (!ImageConvertStandaloneInput::isAllowedFilename(filename)) return std::nullopt;
  ImageDecodeOptions options;
  // Exactly one of the two options is set: least memory for the screen, otherwise the shrinking
  // and resizing that convertFile also uses.
  options.leastMemory = forScreen;
  options.shrinkOnLoadThenResize = !forScreen;
  auto decoded = ImageReader::decode(url, options, fitChooser(maxWidth, maxHeight));
  if (!decoded) return std::nullopt;
  return std::make_pair(decoded->bitmap, std::move(decoded->info.metadata));
}

std::optional<std::pair<ImageBitmapRef, ImageMetadata>> loadRasterRegion(const std::filesystem::path& url,
                                                                         const ImageDecodeRegion& region) {
  const std::string filename = url.filename().string();
  if (ImageConvertStandaloneInput::isRawFilename(filename)) return std::nullopt;
  if (!ImageConvertStandaloneInput::isAllowedFilename(filename)) return std::nullopt;
  ImageDecodeOptions options;
  // The region alone limits this decode: no chooser is passed, so the part is not fitted to any
  // bounds.
  options.region = region;
  auto decoded = ImageReader::decode(url, options);
  if (!decoded) return std::nullopt;
  return std::make_pair(decoded->bitmap, std::move(decoded->info.metadata));
}

}  // namespace kelmora::ImageConvertEngine
