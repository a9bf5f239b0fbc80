#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Filmstrip/FilmstripPlacement.hpp"

namespace kelmora {

// The filmstrip's stored layout: where it stands, its size in each place and the preferred columns of
// the leading strip. Shared by every workspace window; the size of one place is kept while the strip
// stands in the other. A value; the host reads and writes it through its user defaults.
struct FilmstripLayoutSettings {
  static constexpr std::string_view placementKey = "shooting.workspace.filmstripPlacement";
  static constexpr std::string_view heightBottomKey = "shooting.workspace.filmstripHeightBottom";
  static constexpr std::string_view widthLeadingKey = "shooting.workspace.filmstripWidthLeading";
  static constexpr std::string_view columnsKey = "shooting.filmstrip.columns";
  static constexpr std::string_view defaultPlacementRaw = "leading";
  static constexpr double defaultHeightBottom = 148;
  static constexpr double defaultWidthLeading = 260;
  static constexpr long long defaultColumnsPreference = 2;
  // The split handles keep the sizes within these bounds.
  static constexpr double minWidthLeading = 120, maxWidthLeading = 360;
  static constexpr double minHeightBottom = 96, maxHeightBottom = 360;

  std::string placementRaw{defaultPlacementRaw};
  double heightBottom = defaultHeightBottom;
  double widthLeading = defaultWidthLeading;
  long long columnsPreference = defaultColumnsPreference;

  // Only "bottom" is the bottom row; anything else, an empty text too, is leading.
  FilmstripPlacement placement() const { return filmstripPlacementFromRaw(placementRaw); }
  // Above 1 means two columns, any other value one.
  static int preferredColumns(long long preference) { return preference > 1 ? 2 : 1; }
  int preferredColumns() const { return preferredColumns(columnsPreference); }
  double extent() const { return placement() == FilmstripPlacement::bottom ? heightBottom : widthLeading; }
};

// The icon name that pictures a placement: the preferred name when `available` knows it, else its fallback.
std::string filmstripPlacementSymbolName(FilmstripPlacement placement,
                                         const std::function<bool(std::string_view)>& available);

// The axis a workspace split handle follows.
namespace ShootingSplitDrag {
enum class Axis { horizontal, vertical };
}  // namespace ShootingSplitDrag

}  // namespace kelmora
