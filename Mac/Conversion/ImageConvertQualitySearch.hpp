#pragma once
// The encoding step of a conversion: one encoding at the start quality, or, under a size limit, a
// bisection for the highest quality whose file fits (at most seven attempts plus one final try at 0.15).

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "Mac/Conversion/ImageConvertWebPPackets.hpp"
#include "Shared/Conversion/ImageConvertError.hpp"
#include "Shared/Conversion/ImageConvertExportPhase.hpp"
#include "Shared/Conversion/ImageConvertSettings.hpp"

namespace kelmora {

// (phase, quality attempt, most attempts); called on the converting thread.
using ImageConvertPhaseCallback =
    std::function<void(ImageConvertExportPhase, std::optional<std::int64_t>, std::optional<std::int64_t>)>;

namespace ImageConvertQualitySearch {

inline constexpr double kFloorQuality = 0.15;
inline constexpr double kStopWidth = 0.03;
inline constexpr std::int64_t kMaxAttempts = 7;

// One encoding at one quality: the file's bytes or why there are none (webpUnavailable, encodeFailed).
using SingleEncoder = std::function<std::expected<ImageConvertBytes, ImageConvertError>(double quality)>;

struct Outcome {
  std::optional<ImageConvertBytes> data;
  std::optional<double> quality;  // absent for PNG and TIFF and for every failure
  std::optional<ImageConvertError> error;
};

// Runs the encoding step for `settings` (format, quality strategy, size limit). PNG and TIFF are encoded
// once and fail with sizeLimitUnreachable above an active limit. A file of exactly the limit fits. The
// best result is always the highest fitting quality tried. Reports optimizingQuality for attempts from
// 2 on (maximum 7) and for the final try (maximum 8); polls isCancelled before each attempt. Sends the
// "encode_attempt", "encode_attempt_size" and "size_limit_search_summary" probe events.
Outcome encodeWithOptionalSizeLimit(const ImageConvertSettings& settings, const SingleEncoder& encodeOnce,
                                    const std::function<bool()>& isCancelled,
                                    const ImageConvertPhaseCallback& onPhase);

}  // namespace ImageConvertQualitySearch

}  // namespace kelmora
