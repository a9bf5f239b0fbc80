#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Overview/ShootingHistoryLiveSummary.hpp"
#include "Shared/Text/StringCatalog.hpp"

namespace kelmora {

// One listed shooting of the overview, made from its summary.
struct ShootingsOverviewRow {
  std::optional<std::string> liveTitle;
  bool liveEnded = false;
  bool liveIsActive = false;
  std::int64_t liveGroupCount = 0;
  std::int64_t livePhotoCount = 0;
  std::int64_t videoCount = 0;
  Date contentUpdatedAt;
  bool liveStorageLibrary = true;
  std::string liveStorageCompact;
  bool liveStorageUnavailable = false;
  Date startedAt;
  std::int64_t photoCount = 0;
  UUID id;

  bool operator==(const ShootingsOverviewRow&) const = default;
};

// The rows of one calendar day, never empty. `id` is "today", "yesterday" or "day-<start of day>".
struct ShootingsOverviewSection {
  std::string id;
  std::string title;
  std::vector<ShootingsOverviewRow> rows;

  bool operator==(const ShootingsOverviewSection&) const = default;
};

// The overview's status filter, also a row's status (never `all`). Raw values are the case names.
enum class OverviewStatusFilter { all, live, paused, completed };
inline constexpr OverviewStatusFilter kOverviewStatusFilters[] = {
    OverviewStatusFilter::all, OverviewStatusFilter::live, OverviewStatusFilter::paused,
    OverviewStatusFilter::completed};
std::string_view rawValue(OverviewStatusFilter filter);
// Exact and case-sensitive; none for any other text.
std::optional<OverviewStatusFilter> overviewStatusFilterFromRaw(std::string_view text);

// The calendar the days are counted in, taken once per build: its time zone (an IANA id; empty is the
// user's zone), its locale (an ICU name, for the date titles) and the moment that is "now".
struct ShootingsOverviewCalendar {
  std::string timeZone;
  std::string locale = "en_US";
  Date now;
};

struct ShootingsOverviewSections {
  // The rows of the backed summaries (each ID once, in input order, then newest start first, stable),
  // gathered into day sections newest day first: "today", "yesterday", else the start of the day in
  // `calendar`, titled with its medium date. `isBacked` is asked once per candidate. Pure apart from it.
  static std::vector<ShootingsOverviewSection> sections(const std::vector<ShootingHistoryLiveSummary>& live,
                                                        const std::optional<UUID>& activeLiveSessionID,
                                                        const std::function<bool(const UUID&)>& isBacked,
                                                        const ShootingsOverviewCalendar& calendar,
                                                        const StringCatalog& catalog);

  // The sections narrowed to rows whose status passes `filter` and whose title contains the trimmed
  // `searchText` (letter case ignored, accents not); empty sections dropped. Unchanged for an empty
  // query with `all`.
  static std::vector<ShootingsOverviewSection> filtered(const std::vector<ShootingsOverviewSection>& sections,
                                                        std::string_view searchText,
                                                        OverviewStatusFilter filter);

  // live when active, else completed when ended, else paused.
  static OverviewStatusFilter status(const ShootingsOverviewRow& row);

  // The rows of `sections`, in order.
  static std::vector<ShootingsOverviewRow> flattened(const std::vector<ShootingsOverviewSection>& sections);

  // "<UUID>:<photoCount>:<true|false ended>" per summary, joined by ",": it changes exactly when the
  // overview's thumbnails may need a refresh (never on search, filter or rename).
  static std::string thumbnailToken(const std::vector<ShootingHistoryLiveSummary>& live);

  // The key of a day that is neither today nor yesterday: "day-" and the start of the day as seconds
  // since 1970 in the shortest form that reads back alike, integral values with ".0".
  static std::string dayKey(Date startOfDay);
  // The start of the day after `calendar.now` in its zone: when "today" and "yesterday" move on.
  static std::optional<Date> nextDayStart(const ShootingsOverviewCalendar& calendar);
};

}  // namespace kelmora
