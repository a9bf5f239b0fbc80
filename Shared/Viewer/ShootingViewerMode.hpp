#pragma once

#include <optional>
#include <string_view>

namespace kelmora {

// One photo, or two side by side. Raw values "single" and "compare".
enum class ShootingViewerMode { single, compare };

inline std::string_view rawValue(ShootingViewerMode mode) {
  return mode == ShootingViewerMode::single ? "single" : "compare";
}

inline std::optional<ShootingViewerMode> shootingViewerMode(std::string_view raw) {
  if (raw == "single") return ShootingViewerMode::single;
  if (raw == "compare") return ShootingViewerMode::compare;
  return std::nullopt;
}

}  // namespace kelmora
