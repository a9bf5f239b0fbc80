// Guards against shootings landing in the wrong day around midnight, unbacked shootings being listed,
// the search ignoring case or accents wrongly, and a status filter keeping rows it should drop.

#include "Shared/Overview/ShootingsOverviewSections.hpp"

#include <gtest/gtest.h>

#include <set>

#include "Shared/Overview/ShootingHistoryCatalog.hpp"

namespace kelmora {
namespace {

// Europe/Berlin is UTC+1 in early March 2024; "now" is 2024-03-10 10:00 there.
constexpr double kNow = 1710061200.0;

// "Now" is passed in with the zone and locale, so the results don't depend on the clock or
// settings of the machine that runs the tests.
ShootingsOverviewCalendar berlin() {
  return {"Europe/Berlin", "en_US", Date::fromSecondsSince1970(kNow)};
}

// Holds just the two relative titles. The title of any other day comes from the calendar's locale,
// so no key is needed for it here.
StringCatalog catalog() {
  auto table = StringCatalog::parseTable(R"({"shooting.history.today": "Today",
                                             "shooting.history.yesterday": "Yesterday"})");
  return StringCatalog("en_US", {*table});
}

// Each call draws a new random sessionID, so two calls never describe the same shooting; a test
// that needs two copies of one shooting copies the struct instead. contentUpdatedAt starts equal
// to startedAt and has to be set separately where the last change matters.
ShootingHistoryLiveSummary summary(std::string name, double started, bool ended = false) {
  ShootingHistoryLiveSummary s;
  s.sessionID = UUID::random();
  s.name = std::move(name);
  s.startedAt = Date::fromSecondsSince1970(started);
  s.contentUpdatedAt = s.startedAt;
  s.ended = ended;
  return s;
}

std::vector<std::string> keys(const std::vector<ShootingsOverviewSection>& sections) {
  std::vector<std::string> out;
  for (const auto& s : sections) out.push_back(s.id);
  return out;
}

// Flattens all sections into one list, so a comparison checks the order of sections and of rows
// within them, but not where one section ends. A row without a title shows up as "?" in the
// failure text instead of being skipped.
std::vector<std::string> titles(const std::vector<ShootingsOverviewSection>& sections) {
  std::vector<std::string> out;
  for (const auto& s : sections) {
    for (const auto& r : s.rows) out.push_back(r.liveTitle.value_or("?"));
  }
  return out;
}

// Stands in for the library lookup where backing is not under test: no shooting is dropped for
// lack of it.
const auto everyShooting = [](const UUID&) { return true; };

TEST(ShootingsOverviewSections, DaysAroundMidnightInTheCalendarsZone) {
  // The input is deliberately out of order. Midnight in Berlin is 1710025200, so the first two
  // shootings lie 60 seconds either side of it. The last two started at 08:00 and 15:00 on the
  // same day and must share a section, the later one first.
  const std::vector<ShootingHistoryLiveSummary> live{
      summary("late yesterday", 1710025140.0),   // 2024-03-09 23:59
      summary("early today", 1710025260.0),      // 2024-03-10 00:01
      summary("future", 1710230400.0),           // 2024-03-12 09:00
      summary("earlier morning", 1709622000.0),  // 2024-03-05 08:00
      summary("earlier afternoon", 1709647200.0),
  };
  const auto sections =
      ShootingsOverviewSections::sections(live, std::nullopt, everyShooting, berlin(), catalog());
  // Sections run from newest to oldest, so a future day stands above today. A dated key holds the
  // start of the day in the calendar's zone, not the start of the shooting: 1710230400 is 09:00,
  // and nine hours (32400 s) less gives 1710198000.
  EXPECT_EQ(keys(sections),
            (std::vector<std::string>{"day-1710198000.0", "today", "yesterday", "day-1709593200.0"}));
  EXPECT_EQ(titles(sections), (std::vector<std::string>{"future", "early today", "late yesterday",
                                                        "earlier afternoon", "earlier morning"}));
  EXPECT_EQ(sections[1].title, "Today");
  EXPECT_EQ(sections[2].title, "Yesterday");
  EXPECT_EQ(sections[3].title, "Mar 5, 2024");
  // The locale orders a dated section's title, with the month abbreviated.
  const ShootingsOverviewCalendar german{"Europe/Berlin", "de_DE", Date::fromSecondsSince1970(kNow)};
  EXPECT_EQ(
      ShootingsOverviewSections::sections(live, std::nullopt, everyShooting, german, catalog())[3].title,
      "5. März 2024");

  // The same moments five hours west: both early shootings are yesterday's there.
  ShootingsOverviewCalendar newYork = berlin();
  // Only the zone changes; "now" is the same moment and still falls on March 10 in New York. The
  // two shootings around Berlin's midnight become 17:59 and 18:01 on March 9.
  newYork.timeZone = "America/New_York";
  const auto west =
      ShootingsOverviewSections::sections(live, std::nullopt, everyShooting, newYork, catalog());
  // Yesterday moves up to index 1, behind the future day, because nothing started today in this
  // zone and a day without shootings gets no section.
  ASSERT_EQ(keys(west)[1], "yesterday");
  EXPECT_EQ(west[1].rows.size(), 2u);
}

TEST(ShootingsOverviewSections, RowsComeOnlyFromBackedShootingsWithTheirFields) {
  auto active = summary("active", kNow - 60);
  active.photoCount = 7;
  active.livePhotoCount = 2;
  active.videoCount = 1;
  active.groupCount = 3;
  active.storageKind = ShootingStorageKind::externalFolder;
  active.storageCompact = "Card · Shoot";
  active.storageUnavailable = true;
  const auto stranger = summary("not in the library", kNow - 120);
  // Starts at the same second as the active shooting, so the expected titles also fix the tie
  // rule: equal starts keep their input order.
  const auto tie = summary("same start, later in input", kNow - 60);
  // Leaves out the stranger's ID. That shooting must vanish although its summary is complete and
  // its start lies between now and the others' day limit.
  const std::set<UUID> backed{active.sessionID, tie.sessionID};
  const auto sections = ShootingsOverviewSections::sections(
      {active, stranger, tie}, active.sessionID, [&](const UUID& id) { return backed.contains(id); },
      berlin(), catalog());
  // Both remaining shootings started today, hence one section. The assertions here stop the test
  // before the indexing below could run past the end.
  ASSERT_EQ(sections.size(), 1u);
  ASSERT_EQ(titles(sections), (std::vector<std::string>{"active", "same start, later in input"}));
  const ShootingsOverviewRow& row = sections[0].rows[0];
  // Being active comes from matching the ID passed as the second argument, not from a field of the
  // summary, so the second row stays inactive.
  EXPECT_TRUE(row.liveIsActive);
  EXPECT_FALSE(sections[0].rows[1].liveIsActive);
  EXPECT_FALSE(row.liveStorageLibrary);
  EXPECT_EQ(row.liveStorageCompact, "Card · Shoot");
  EXPECT_TRUE(row.liveStorageUnavailable);
  // The row carries the raw total of 7. Live Photos and videos are not subtracted here, which
  // would give 4.
  EXPECT_EQ(row.photoCount, 7);
  EXPECT_EQ(row.livePhotoCount, 2);
  EXPECT_EQ(row.videoCount, 1);
  EXPECT_EQ(row.liveGroupCount, 3);
  EXPECT_EQ(row.id, active.sessionID);

  // No input means no sections at all, not an empty "Today".
  EXPECT_TRUE(
      ShootingsOverviewSections::sections({}, std::nullopt, everyShooting, berlin(), catalog()).empty());
}

// Two summaries of one shooting (a held record and a copy in another folder) make one row: the one
// changed last, whichever comes first; on a tie the later one.
TEST(ShootingsOverviewSections, OfTwoCopiesOfAShootingTheOneChangedLastMakesTheOnlyRow) {
  auto older = summary("held, older", kNow - 60);
  older.contentUpdatedAt = Date::fromSecondsSince1970(kNow - 50);
  // Copying keeps the sessionID, and that alone makes the two summaries copies of one shooting.
  // The start is equal too, so only contentUpdatedAt can decide between them.
  auto newer = older;
  newer.name = "copy, changed later";
  newer.contentUpdatedAt = Date::fromSecondsSince1970(kNow - 10);
  auto tie = older;
  tie.name = "same change, later in input";
  const struct {
    std::vector<ShootingHistoryLiveSummary> input;
    std::string shown;
  } cases[] = {
      {{older, newer}, "copy, changed later"},
      {{newer, older}, "copy, changed later"},
      {{older, tie}, "same change, later in input"},
  };
  for (const auto& c : cases) {
    const auto sections =
        ShootingsOverviewSections::sections(c.input, std::nullopt, everyShooting, berlin(), catalog());
    EXPECT_EQ(titles(sections), std::vector<std::string>{c.shown});
    // The merge is also checked directly, with the same inputs, so the overview and the catalog
    // can't come to pick different copies.
    const auto merged = ShootingHistoryCatalog::newestPerShooting(c.input);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].name, c.shown);
  }
}

// Whole seconds still end in ".0". In "day--3600.0" the first hyphen is the separator and the
// second is the minus sign of a day before 1970.
TEST(ShootingsOverviewSections, DayKeysAreShortestSecondsWithAFraction) {
  EXPECT_EQ(ShootingsOverviewSections::dayKey(Date::fromSecondsSince1970(1709593200.0)), "day-1709593200.0");
  EXPECT_EQ(ShootingsOverviewSections::dayKey(Date::fromSecondsSince1970(1709593200.5)), "day-1709593200.5");
  EXPECT_EQ(ShootingsOverviewSections::dayKey(Date::fromSecondsSince1970(-3600.0)), "day--3600.0");
  // A round number is written out, not as an exponent.
  EXPECT_EQ(ShootingsOverviewSections::dayKey(Date::fromSecondsSince1970(1764000000.0)), "day-1764000000.0");
}

TEST(ShootingsOverviewSections, SearchAndStatusFilter) {
  auto live = summary("Hochzeit MÜLLER", kNow - 60);
  auto paused = summary("Portrait René", kNow - 120);
  auto done = summary("Studio Müller", 1709622000.0, true);
  auto doneToday = summary("finished today", kNow - 180, true);
  const auto sections = ShootingsOverviewSections::sections({live, paused, done, doneToday}, live.sessionID,
                                                            everyShooting, berlin(), catalog());
  // Every call filters the same sections, so the expected lists don't depend on the order of the
  // checks.
  const auto with = [&](std::string_view query, OverviewStatusFilter filter) {
    return titles(ShootingsOverviewSections::filtered(sections, query, filter));
  };
  using V = std::vector<std::string>;
  // A query of white space alone counts as no query, and with the filter "all" the sections come
  // back equal to the input, keys and titles included.
  EXPECT_EQ(ShootingsOverviewSections::filtered(sections, " \n ", OverviewStatusFilter::all), sections);
  EXPECT_EQ(with("müller", OverviewStatusFilter::all), (V{"Hochzeit MÜLLER", "Studio Müller"}));
  EXPECT_EQ(with("MULLER", OverviewStatusFilter::all), V{});  // accents count
  EXPECT_EQ(with("rene", OverviewStatusFilter::all), V{});    // also at the end of a name
  EXPECT_EQ(with("Rene\u0301", OverviewStatusFilter::all), (V{"Portrait René"}));  // decomposed query
  // The query is trimmed first and then matched anywhere in the name, here inside "Portrait".
  EXPECT_EQ(with("  trait ", OverviewStatusFilter::all), (V{"Portrait René"}));
  EXPECT_EQ(with("", OverviewStatusFilter::completed), (V{"finished today", "Studio Müller"}));
  EXPECT_EQ(with("", OverviewStatusFilter::paused), (V{"Portrait René"}));
  // Query and status must both match: two names contain "müller", but only the studio shooting has
  // ended.
  EXPECT_EQ(with("müller", OverviewStatusFilter::completed), (V{"Studio Müller"}));

  // The dated section loses its row and goes; today's keeps its key and title.
  const auto paused_ = ShootingsOverviewSections::filtered(sections, "", OverviewStatusFilter::paused);
  ASSERT_EQ(paused_.size(), 1u);
  EXPECT_EQ(paused_[0].id, "today");
  EXPECT_EQ(paused_[0].title, "Today");

  const auto none =
      ShootingsOverviewSections::sections({paused, done}, std::nullopt, everyShooting, berlin(), catalog());
  EXPECT_TRUE(ShootingsOverviewSections::filtered(none, "", OverviewStatusFilter::live).empty());
}

TEST(ShootingsOverviewSections, StatusOfARow) {
  // Active outranks ended, and a row that is neither counts as paused. The flags are set one after
  // another and never cleared, so the last check sees both set and still expects live.
  ShootingsOverviewRow row;
  EXPECT_EQ(ShootingsOverviewSections::status(row), OverviewStatusFilter::paused);
  row.liveEnded = true;
  EXPECT_EQ(ShootingsOverviewSections::status(row), OverviewStatusFilter::completed);
  row.liveIsActive = true;
  EXPECT_EQ(ShootingsOverviewSections::status(row), OverviewStatusFilter::live);
  // Each filter must survive the way to its raw text and back. The text is matched exactly, so
  // "Live" with a capital gives nothing.
  for (auto filter : kOverviewStatusFilters) {
    EXPECT_EQ(overviewStatusFilterFromRaw(rawValue(filter)), filter);
  }
  EXPECT_EQ(overviewStatusFilterFromRaw("Live"), std::nullopt);
}

TEST(ShootingsOverviewSections, ThumbnailTokenFollowsCountsAndEndsButNotNames) {
  auto a = summary("a", 10);
  // Fixed IDs allow the whole token to be compared as text. Each shooting adds its ID, photo count
  // and ended flag, joined by colons, with commas between shootings.
  a.sessionID = *UUID::parse("11111111-2222-3333-4444-555555555555");
  a.photoCount = 3;
  auto b = summary("b", 5, true);
  b.sessionID = *UUID::parse("AAAAAAAA-2222-3333-4444-555555555555");
  const std::string token = ShootingsOverviewSections::thumbnailToken({a, b});
  EXPECT_EQ(token,
            "11111111-2222-3333-4444-555555555555:3:false,AAAAAAAA-2222-3333-4444-555555555555:0:true");
  a.name = "renamed";
  EXPECT_EQ(ShootingsOverviewSections::thumbnailToken({a, b}), token);
  EXPECT_EQ(ShootingsOverviewSections::thumbnailToken({}), "");
}

}  // namespace
}  // namespace kelmora
