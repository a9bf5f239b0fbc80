/*
 * Turns shooting summaries into the overview's day sections and narrows them by search text and
 * status. `sections` drops duplicate summaries, lets `ShootingOverviewMerge` pick the visible IDs,
 * sorts the resulting rows by start and then groups them by calendar day, so each step relies on
 * the one before. ICU does the day arithmetic and the date titles through a `DayCalendar` built
 * anew for each call. `filtered` works on finished sections and needs neither calendar nor
 * catalog, so a search does not regroup the days. Nothing is kept between calls.
 */
#include "Shared/Overview/ShootingsOverviewSections.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

#include "Shared/Overview/ShootingOverviewMerge.hpp"
#include "Shared/Text/TimeOfDayText.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// An empty ID means the default zone. ICU answers an unknown ID with a zone that acts like GMT,
// not with null.
std::unique_ptr<icu::TimeZone> makeZone(const std::string& id) {
  if (id.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

// Day arithmetic in one calendar: the start of the day that holds a moment.
class DayCalendar {
 public:
  explicit DayCalendar(const ShootingsOverviewCalendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    // `createInstance` takes ownership of the zone, hence `release()`. On failure the calendar
    // stays null and `startOfDay` returns no day.
    calendar_.reset(icu::Calendar::createInstance(makeZone(calendar.timeZone).release(),
                                                  icu::Locale(calendar.locale.c_str()), status));
    if (U_FAILURE(status)) calendar_.reset();
    UErrorCode formatStatus = U_ZERO_ERROR;
    formatter_ = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(abbreviatedDatePattern(calendar.locale)),
        icu::Locale(calendar.locale.c_str()), formatStatus);
    if (U_FAILURE(formatStatus)) formatter_.reset();
    // Without the same zone the formatter would use the default one, and a midnight from
    // `startOfDay` could be titled as the day before.
    if (formatter_) formatter_->adoptTimeZone(makeZone(calendar.timeZone).release());
  }

  // Each call overwrites the calendar's fields, so one instance must not be used from two threads
  // at once.
  std::optional<UDate> startOfDay(UDate moment, int addDays = 0) {
    if (!calendar_) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(moment, status);
    // Adding a calendar day rather than 24 hours keeps the result right across clock changes, when
    // a day lasts 23 or 25 hours.
    if (addDays != 0) calendar_->add(UCAL_DATE, addDays, status);
    calendar_->set(UCAL_HOUR_OF_DAY, 0);
    calendar_->set(UCAL_MINUTE, 0);
    calendar_->set(UCAL_SECOND, 0);
    calendar_->set(UCAL_MILLISECOND, 0);
    // Recomputes the moment from the fields set above; `status` still holds any earlier ICU
    // failure, so one check is enough.
    const UDate start = calendar_->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return start;
  }

  std::string title(UDate day) const {
    if (!formatter_) return {};
    icu::UnicodeString text;
    formatter_->format(day, text);
    std::string out;
    text.toUTF8String(out);
    return out;
  }

 private:
  std::unique_ptr<icu::Calendar> calendar_;
  std::unique_ptr<icu::DateFormat> formatter_;
};

ShootingsOverviewRow makeRow(const ShootingHistoryLiveSummary& summary, const std::optional<UUID>& activeID) {
  ShootingsOverviewRow row;
  row.liveTitle = summary.name;
  row.liveEnded = summary.ended;
  // With no active ID, no row is active.
  row.liveIsActive = activeID && *activeID == summary.sessionID;
  row.liveGroupCount = summary.groupCount;
  row.livePhotoCount = summary.livePhotoCount;
  row.videoCount = summary.videoCount;
  row.contentUpdatedAt = summary.contentUpdatedAt;
  row.liveStorageLibrary = summary.storageKind == ShootingStorageKind::kelmoraLibrary;
  row.liveStorageCompact = summary.storageCompact;
  row.liveStorageUnavailable = summary.storageUnavailable;
  row.startedAt = summary.startedAt;
  row.photoCount = summary.photoCount;
  row.id = summary.sessionID;
  return row;
}

// ICU counts milliseconds since 1970, `Date` here seconds.
constexpr UDate toUDate(Date date) {
  return date.secondsSince1970() * 1000.0;
}

}  // namespace

std::string_view rawValue(OverviewStatusFilter filter) {
  switch (filter) {
    case OverviewStatusFilter::all:
      return "all";
    case OverviewStatusFilter::live:
      return "live";
    case OverviewStatusFilter::paused:
      return "paused";
    case OverviewStatusFilter::completed:
      return "completed";
  }
  return "all";
}

std::optional<OverviewStatusFilter> overviewStatusFilterFromRaw(std::string_view text) {
  // Searches by way of `rawValue`, so both directions share the same texts; a filter left out of
  // `kOverviewStatusFilters` could not be parsed.
  for (OverviewStatusFilter filter : kOverviewStatusFilters) {
    if (rawValue(filter) == text) return filter;
  }
  return std::nullopt;
}

std::optional<Date> ShootingsOverviewSections::nextDayStart(const ShootingsOverviewCalendar& calendar) {
  DayCalendar days(calendar);
  const std::optional<UDate> next = days.startOfDay(toUDate(calendar.now), 1);
  if (!next) return std::nullopt;
  return Date::fromSecondsSince1970(*next / 1000.0);
}

std::string ShootingsOverviewSections::dayKey(Date startOfDay) {
  char buffer[64];
  const double seconds = startOfDay.secondsSince1970();
  // The shortest text that reads back the same, always in positional notation: "1764000000.0", never
  // "1.764e+09".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  std::string number(buffer, error == std::errc() ? end : buffer);
  // A fraction already has its point, and "inf" and "nan" contain an n; only plain integers get
  // the suffix, as 1764000000 becomes "day-1764000000.0".
  if (number.find_first_of(".n") == std::string::npos) number += ".0";
  return "day-" + number;
}

std::vector<ShootingsOverviewSection> ShootingsOverviewSections::sections(
    const std::vector<ShootingHistoryLiveSummary>& live, const std::optional<UUID>& activeLiveSessionID,
    const std::function<bool(const UUID&)>& isBacked, const ShootingsOverviewCalendar& calendar,
    const StringCatalog& catalog) {
  // Points into `live`, which must stay unchanged until the rows are made.
  std::map<UUID, const ShootingHistoryLiveSummary*> byID;
  std::vector<UUID> candidates;
  candidates.reserve(live.size());
  // Of two summaries of one shooting the one changed last makes the row, the later one on a tie.
  for (const ShootingHistoryLiveSummary& summary : live) {
    auto [it, inserted] = byID.try_emplace(summary.sessionID, &summary);
    if (inserted) {
      candidates.push_back(summary.sessionID);
    } else if (!(it->second->contentUpdatedAt > summary.contentUpdatedAt)) {
      // Only the pointer changes, so the ID keeps the place of its first appearance in
      // `candidates`.
      it->second = &summary;
    }
  }
  std::vector<ShootingsOverviewRow> rows;
  for (const ShootingOverviewIdentity& identity : ShootingOverviewMerge::rows(candidates, isBacked)) {
    if (identity.kind != ShootingOverviewKind::library) continue;
    auto found = byID.find(identity.sessionID);
    if (found == byID.end()) continue;
    rows.push_back(makeRow(*found->second, activeLiveSessionID));
  }
  // Sections are opened in row order below, so this sort is also what puts the newest day first.
  std::stable_sort(
      rows.begin(), rows.end(),
      [](const ShootingsOverviewRow& a, const ShootingsOverviewRow& b) { return a.startedAt > b.startedAt; });

  DayCalendar days(calendar);
  const std::optional<UDate> today = days.startOfDay(toUDate(calendar.now));
  const std::optional<UDate> yesterday = days.startOfDay(toUDate(calendar.now), -1);
  std::vector<ShootingsOverviewSection> result;
  for (ShootingsOverviewRow& row : rows) {
    const std::optional<UDate> day = days.startOfDay(toUDate(row.startedAt));
    std::string key;
    std::string title;
    // All three starts come from the same calendar, so exact comparison of the values is enough. A
    // start later than today matches neither case and gets a dated section.
    if (day && today && *day == *today) {
      key = "today";
      title = catalog.text("shooting.history.today");
    } else if (day && yesterday && *day == *yesterday) {
      key = "yesterday";
      title = catalog.text("shooting.history.yesterday");
    } else {
      // Without a computed day the row's own start time is the key, so only shootings with equal
      // start times share a section.
      const UDate start = day.value_or(toUDate(row.startedAt));
      key = dayKey(Date::fromSecondsSince1970(start / 1000.0));
      title = days.title(start);
    }
    auto section = std::find_if(result.begin(), result.end(),
                                [&key](const ShootingsOverviewSection& s) { return s.id == key; });
    if (section != result.end()) {
      section->rows.push_back(std::move(row));
    } else {
      result.push_back({std::move(key), std::move(title), {std::move(row)}});
    }
  }
  return result;
}

std::vector<ShootingsOverviewSection> ShootingsOverviewSections::filtered(
    const std::vector<ShootingsOverviewSection>& sections, std::string_view searchText,
    OverviewStatusFilter filter) {
  const std::string query = trimmingWhitespaceAndNewlines(searchText);
  if (query.empty() && filter == OverviewStatusFilter::all) return sections;
  // Composed and folded alike on both sides, so case never matters and an accent always does (a plain
  // "e" never matches the base letter of a decomposed "é").
  const std::string foldedQuery = caseFolded(normalizedNFC(query));
  std::vector<ShootingsOverviewSection> result;
  for (const ShootingsOverviewSection& section : sections) {
    ShootingsOverviewSection kept{section.id, section.title, {}};
    for (const ShootingsOverviewRow& row : section.rows) {
      if (filter != OverviewStatusFilter::all && status(row) != filter) continue;
      if (!foldedQuery.empty()) {
        // An untitled row is searched as empty text, so no query matches it.
        const std::string title = caseFolded(normalizedNFC(row.liveTitle.value_or("")));
        const std::size_t at = title.find(foldedQuery);
        if (at == std::string::npos) continue;
      }
      kept.rows.push_back(row);
    }
    if (!kept.rows.empty()) result.push_back(std::move(kept));
  }
  return result;
}

OverviewStatusFilter ShootingsOverviewSections::status(const ShootingsOverviewRow& row) {
  // Active is tested first, so a shooting both active and ended shows as live.
  if (row.liveIsActive) return OverviewStatusFilter::live;
  if (row.liveEnded) return OverviewStatusFilter::completed;
  return OverviewStatusFilter::paused;
}

std::vector<ShootingsOverviewRow> ShootingsOverviewSections::flattened(
    const std::vector<ShootingsOverviewSection>& sections) {
  std::vector<ShootingsOverviewRow> rows;
  for (const ShootingsOverviewSection& section : sections)
    rows.insert(rows.end(), section.rows.begin(), section.rows.end());
  return rows;
}

// The order of `live` is part of the token. Two summaries give, for example,
// "A:12:true,B:3:false", with A and B standing for the IDs.
std::string ShootingsOverviewSections::thumbnailToken(const std::vector<ShootingHistoryLiveSummary>& live) {
  std::string token;
  for (const ShootingHistoryLiveSummary& summary : live) {
    if (!token.empty()) token += ',';
    token += summary.sessionID.string();
    token += ':';
    token += std::to_string(summary.photoCount);
    token += summary.ended ? ":true" : ":false";
  }
  return token;
}

}  // namespace kelmora
