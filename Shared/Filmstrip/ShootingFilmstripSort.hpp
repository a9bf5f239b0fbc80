#pragma once

#include <optional>
#include <string_view>

namespace kelmora {

// The orders the filmstrip can be shown in; `manual` is the stored order of the shooting.
enum class ShootingFilmstripSort {
  manual,
  captureAscending,
  captureDescending,
  addedAscending,
  addedDescending,
  modifiedAscending,
  modifiedDescending
};

std::string_view rawValue(ShootingFilmstripSort sort);
std::optional<ShootingFilmstripSort> shootingFilmstripSortFromRaw(std::string_view text);

}  // namespace kelmora
