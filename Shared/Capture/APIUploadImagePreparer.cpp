/*
 * Decides whether a captured image is uploaded byte for byte or re-encoded as JPEG, and holds
 * either result to the size limit. prepare chooses from the policy and the raw tests; its second
 * path decodes, scales down and then lowers the quality step by step. The image work itself is
 * done by the codec passed in, and nothing is kept between calls. encodeOptimizedJPEG runs the
 * same decode, scale and shrink steps with the caller's numbers and without a hard limit.
 */
#include "Shared/Capture/APIUploadImagePreparer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::APIUploadImagePreparer {

namespace {

using Kind = APIUploadImagePreparationError::Kind;

// Lower case only, because isRawFilename lowercases the extension before the search.
constexpr std::array<std::string_view, 10> kRawExtensions = {"dng", "raw", "cr2", "cr3", "nef",
                                                             "arw", "raf", "orf", "rw2", "pef"};

std::string_view lastComponent(std::string_view filename) {
  const std::size_t slash = filename.rfind('/');
  return slash == std::string_view::npos ? filename : filename.substr(slash + 1);
}

// The text after the last dot of the last component; none for a leading dot alone (".profile").
std::optional<std::string_view> extensionOf(std::string_view filename) {
  const std::string_view component = lastComponent(filename);
  const std::size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // A trailing dot gives an empty extension, not none, so jpegFilename still strips the dot:
  // "photo." becomes "photo.jpg".
  return component.substr(dot + 1);
}

std::expected<std::vector<std::uint8_t>, APIUploadImagePreparationError> encode(
    const UploadImageCodec& codec, const UploadImageCodec::Image& image, double quality) {
  // Quality outside 0.1 to 1.0 is pulled to the nearer bound, so 1.4 encodes at 1.0.
  auto jpeg = codec.encodeJPEG(image, std::clamp(quality, 0.1, 1.0));
  if (!jpeg) return std::unexpected(Kind::encodeFailed);
  return std::move(*jpeg);
}

UploadImageCodec::ImageRef scale(const UploadImageCodec& codec, const UploadImageCodec::ImageRef& image,
                                 std::int64_t maxEdge) {
  const auto [width, height] = scaledSize(image->width(), image->height(), maxEdge);
  if (width == image->width() && height == image->height()) return image;
  auto scaled = codec.scaled(*image, width, height);
  // A failed resize falls back to the unscaled image. The result is therefore never null for a
  // non-null input, and callers dereference it without a test.
  return scaled ? scaled : image;
}

}  // namespace

bool isRawFilename(std::string_view filename) {
  if (const auto extension = extensionOf(filename)) {
    const std::string lower = lowercased(*extension);
    if (std::find(kRawExtensions.begin(), kRawExtensions.end(), lower) != kRawExtensions.end()) return true;
  }
  // Searches the whole filename, not just the extension.
  return lowercased(filename).find("proraw") != std::string::npos;
}

bool isRawMIMEType(const std::optional<std::string>& mimeType) {
  if (!mimeType) return false;
  const std::string lower = lowercased(*mimeType);
  return lower.find("dng") != std::string::npos || lower.find("raw") != std::string::npos ||
         lower == "image/x-adobe-dng";
}

std::optional<std::int64_t> maxBytes(const APIDataImagePolicy& policy, bool imageBlockPresent) {
  if (policy.maxFileSizeMB) {
    // An explicit limit wins over the other inputs and counts a megabyte as 1,000,000 bytes: 2.5
    // gives 2,500,000.
    const double bytes = std::floor(*policy.maxFileSizeMB * 1'000'000.0);
    // Casting a double beyond the int64 range is undefined, so huge values become the maximum. The
    // negated comparison sends NaN here too.
    if (!(bytes < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes);
  }
  // No value means no limit; the default applies only when both flags are false.
  if (imageBlockPresent || policy.uploadOriginal) return std::nullopt;
  return APIUploadImageDefaults::defaultHardMaxBytes;
}

std::pair<std::int64_t, std::int64_t> scaledSize(std::int64_t width, std::int64_t height,
                                                 std::int64_t maxEdge) {
  const std::int64_t longer = std::max(width, height);
  // Images already within the edge are never enlarged. The zero test guards the division below
  // even if maxEdge is negative.
  if (longer <= maxEdge || longer == 0) return {width, height};
  // In integers, so 4032 x 3024 comes to exactly 2048 x 1536 rather than a rounding below it.
  const auto side = [&](std::int64_t edge) {
    // The 128-bit product cannot overflow. Division truncates, and a side that comes to 0 is
    // raised to 1: 10000 x 3 at an edge of 2048 gives 2048 * 3 / 10000 = 0, so the result is 2048
    // x 1.
    const auto value = static_cast<std::int64_t>((static_cast<__int128>(maxEdge) * edge) / longer);
    return value < 2 ? std::int64_t{1} : value;
  };
  return {side(width), side(height)};
}

std::string jpegFilename(std::string_view captureFilename) {
  std::string_view stem = captureFilename;
  if (const auto extension = extensionOf(captureFilename)) stem.remove_suffix(extension->size() + 1);
  // With no name left before the extension, a fixed one is used; "shots/" also ends here, while
  // "shots/a.png" gives "shots/a.jpg".
  if (stem.empty() || stem.back() == '/') return "upload.jpg";
  return std::string(stem) + ".jpg";
}

std::expected<APIPreparedUploadImage, APIUploadImagePreparationError> prepare(
    const UploadImageCodec& codec, std::span<const std::uint8_t> captureData,
    std::string_view captureFilename, const std::optional<std::string>& captureMIMEType,
    const APIDataImagePolicy& policy, bool imageBlockPresent) {
  const bool isRaw = isRawFilename(captureFilename) || isRawMIMEType(captureMIMEType);
  // A raw capture goes out unchanged only if allowRaw is set as well; otherwise it is converted
  // despite uploadOriginal.
  const bool original = policy.uploadOriginal && (policy.allowRaw || !isRaw);
  const auto limit = maxBytes(policy, imageBlockPresent);
  if (original) {
    const auto size = static_cast<std::int64_t>(captureData.size());
    // Original bytes are not shrunk to fit, so exceeding the limit is an error at once.
    if (limit && size > *limit) return std::unexpected(APIUploadImagePreparationError::exceeds(*limit, size));
    std::string mimeType;
    if (captureMIMEType) {
      mimeType = *captureMIMEType;
    } else {
      const auto extension = extensionOf(captureFilename);
      // Without a given type the extension decides, and the generic binary type is the last
      // resort.
      mimeType = (extension ? codec.preferredMIMEType(*extension) : std::nullopt)
                     .value_or("application/octet-stream");
    }
    return APIPreparedUploadImage{
        {captureData.begin(), captureData.end()}, std::string(captureFilename), std::move(mimeType), true};
  }
  const auto decoded = codec.decodeUpright(captureData);
  if (!decoded) return std::unexpected(Kind::undecodableImage);
  const auto image = scale(codec, decoded, APIUploadImageDefaults::maxEdgePixels);
  double quality = APIUploadImageDefaults::jpegQuality;
  auto jpeg = encode(codec, *image, quality);
  if (!jpeg) return std::unexpected(jpeg.error());
  // The soft target is a goal, not a limit: after six passes, 0.48 below the starting quality, a
  // larger result still goes on to the hard limit check.
  for (int reencodes = 0;
       static_cast<std::int64_t>(jpeg->size()) > APIUploadImageDefaults::softTargetBytes && reencodes < 6;
       ++reencodes) {
    quality -= 0.08;
    jpeg = encode(codec, *image, quality);
    if (!jpeg) return std::unexpected(jpeg.error());
  }
  const auto size = static_cast<std::int64_t>(jpeg->size());
  if (limit && size > *limit) return std::unexpected(APIUploadImagePreparationError::exceeds(*limit, size));
  return APIPreparedUploadImage{std::move(*jpeg), jpegFilename(captureFilename), "image/jpeg", false};
}

std::expected<std::vector<std::uint8_t>, APIUploadImagePreparationError> encodeOptimizedJPEG(
    const UploadImageCodec& codec, std::span<const std::uint8_t> data, std::int64_t maxEdge,
    double initialQuality, std::int64_t softTarget) {
  const auto decoded = codec.decodeUpright(data);
  if (!decoded) return std::unexpected(Kind::undecodableImage);
  const auto image = scale(codec, decoded, maxEdge);
  double quality = initialQuality;
  auto jpeg = encode(codec, *image, quality);
  if (!jpeg) return jpeg;
  // Quality is tested before it is lowered, so the last pass can fall just below 0.45: starting at
  // 0.60, the passes use 0.52 and 0.44, then stop. A result still above softTarget is returned as
  // it is.
  for (int reencodes = 0;
       static_cast<std::int64_t>(jpeg->size()) > softTarget && quality > 0.45 && reencodes < 6; ++reencodes) {
    quality -= 0.08;
    jpeg = encode(codec, *image, quality);
    if (!jpeg) return jpeg;
  }
  return jpeg;
}

}  // namespace kelmora::APIUploadImagePreparer
