#pragma once
// The progress of one batch run as the footer and the run texts show it.

#include <cstdint>
#include <optional>
#include <string>

#include "Shared/Conversion/ImageConvertExportPhase.hpp"
#include "Shared/Conversion/ImageConvertOptions.hpp"

namespace kelmora {

struct ImageConvertProgress {
  std::int64_t total = 0;
  std::int64_t completed = 0;
  std::int64_t succeeded = 0;
  std::int64_t failed = 0;
  std::int64_t currentIndex = 0;  // 1 for the first job, 0 before it starts
  std::optional<std::string> currentFilename;
  std::optional<std::string> currentSourceFilename;
  ImageConvertExportPhase phase = ImageConvertExportPhase::idle;
  std::optional<ImageConvertOutputFormat> outputFormat;
  std::optional<std::int64_t> qualityAttempt;
  std::optional<std::int64_t> qualityAttemptMax;
  std::optional<std::string> lastFailedFilename;
  bool wasCancelled = false;
  std::uint64_t imageGeneration = 0;

  // 0 when total is below 1, else completed / total capped at 1.
  double fraction() const {
    if (total < 1) return 0.0;
    double f = static_cast<double>(completed) / static_cast<double>(total);
    return f > 1.0 ? 1.0 : f;
  }

  bool operator==(const ImageConvertProgress&) const = default;
};

}  // namespace kelmora
