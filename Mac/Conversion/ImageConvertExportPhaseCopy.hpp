#pragma once
// The step texts of a running conversion (list rows and the footer's progress line).

#include <optional>
#include <string>

#include "Shared/Conversion/ImageConvertExportPhase.hpp"
#include "Shared/Conversion/ImageConvertOptions.hpp"

namespace kelmora {

namespace ImageConvertExportPhaseCopy {

// idle reads as preparing; compressing names the format (a generic text without one).
std::string title(ImageConvertExportPhase phase, std::optional<ImageConvertOutputFormat> format);
std::string compressTitle(std::optional<ImageConvertOutputFormat> format);

}  // namespace ImageConvertExportPhaseCopy

}  // namespace kelmora
