#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Shared/Capture/APIDataPayload.hpp"
#include "Shared/Capture/UploadImageCodec.hpp"

namespace kelmora {

struct APIPreparedUploadImage {
  std::vector<std::uint8_t> data;
  std::string filename;
  std::string mimeType;
  bool usedOriginalBytes = false;
  bool operator==(const APIPreparedUploadImage&) const = default;
};

struct APIUploadImagePreparationError {
  enum class Kind { exceedsMaxFileSize, undecodableImage, encodeFailed, rawNotAllowed };
  Kind kind;
  std::int64_t limitBytes = 0;   // exceedsMaxFileSize
  std::int64_t actualBytes = 0;  // exceedsMaxFileSize

  APIUploadImagePreparationError(Kind k) : kind(k) {}  // NOLINT(google-explicit-constructor)
  static APIUploadImagePreparationError exceeds(std::int64_t limit, std::int64_t actual) {
    APIUploadImagePreparationError error(Kind::exceedsMaxFileSize);
    error.limitBytes = limit;
    error.actualBytes = actual;
    return error;
  }
  bool operator==(const APIUploadImagePreparationError&) const = default;
};

// Turns a capture into the bytes of the multipart image part under a job's image policy: the original
// file when the policy allows it, else a JPEG no longer than 2048 pixels, stepped down in quality towards
// 1,000,000 bytes; a hard byte limit applies to whichever goes up. The image is turned upright from its
// EXIF orientation before scaling (the JPEG carries no orientation tag, so it would arrive sideways
// otherwise). Synchronous on the caller's thread; the codec decides what it can decode.
namespace APIUploadImagePreparer {

std::expected<APIPreparedUploadImage, APIUploadImagePreparationError> prepare(
    const UploadImageCodec& codec, std::span<const std::uint8_t> captureData,
    std::string_view captureFilename, const std::optional<std::string>& captureMIMEType,
    const APIDataImagePolicy& policy, bool imageBlockPresent);

bool isRawFilename(std::string_view filename);
bool isRawMIMEType(const std::optional<std::string>& mimeType);
// floor(MB x 1,000,000) when the policy sets a size (the largest 64-bit count for sizes past it); no
// limit with an image block or for originals; else 5,000,000.
std::optional<std::int64_t> maxBytes(const APIDataImagePolicy& policy, bool imageBlockPresent);

// The re-encode alone, with its own stop rule: while larger than `softTarget`, quality above 0.45 and
// fewer than six re-encodes, lower the quality by 0.08.
std::expected<std::vector<std::uint8_t>, APIUploadImagePreparationError> encodeOptimizedJPEG(
    const UploadImageCodec& codec, std::span<const std::uint8_t> data, std::int64_t maxEdge,
    double initialQuality, std::int64_t softTarget);

// Width and height so that the longer edge is at most `maxEdge` (unchanged when it already is).
std::pair<std::int64_t, std::int64_t> scaledSize(std::int64_t width, std::int64_t height,
                                                 std::int64_t maxEdge);
// "name.jpg" for "name.ext", "upload.jpg" when nothing can carry the extension.
std::string jpegFilename(std::string_view captureFilename);

}  // namespace APIUploadImagePreparer

}  // namespace kelmora
