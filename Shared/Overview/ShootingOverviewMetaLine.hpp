#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Overview/ShootingHistoryLiveSummary.hpp"
#include "Shared/Text/StringCatalog.hpp"

namespace kelmora {

// The joiner between the parts of every composed line of the overview: a space, U+00B7, a space.
inline constexpr std::string_view kShootingOverviewJoiner = " \u00B7 ";

// The one-line description of a shooting's contents under its title in the overview.
struct ShootingOverviewMetaLine {
  // Stills (always, also 0), one video or "%lld videos", one Live Photo or "%lld Live Photos" (none for
  // 0 or below), groups (always), the size ("…" while it is measured) and the storage text when not
  // empty; joined by kShootingOverviewJoiner. Texts and number formats come from `catalog`. Pure.
  static std::string text(const StringCatalog& catalog, std::int64_t photos, std::int64_t livePhotos,
                          std::int64_t videos, std::int64_t groups, const std::optional<std::string>& size,
                          const std::optional<std::string>& storage);

  // The still count a summary shows: every entry less Live Photos and videos, never below 0.
  static std::int64_t stillCount(const ShootingHistoryLiveSummary& summary);
};

}  // namespace kelmora
