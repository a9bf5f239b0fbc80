// Guards against an overview that loses shootings of the library, groups them under the wrong day,
// shows the grid when the stored layout is not exactly "grid", never swaps its thumbnail placeholders
// for the real originals' thumbnails, refreshes thumbnails on every change, or takes the store's lock
// and the disk while painting (rows are made ready before they are painted); and against one that does
// all that for a few shootings but loses rows, thumbnails or deletions in a library of hundreds.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>

#include "Mac/Foundation/AppStringCatalog.hpp"
#include "Mac/Overview/ShootingContainerSizeCache.hpp"
#include "Mac/Overview/Views/ShootingOverviewDialogs.hpp"
#include "Mac/Overview/Views/ShootingSessionRow.hpp"
#include "Mac/Overview/Views/ShootingsOverviewControls.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Mac/Overview/Views/OverviewWindowFixture.hpp"
#include "tests/Support/Dispatch/TestGate.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"
#include "tests/Support/Time/FixtureToday.hpp"

namespace kelmora {
namespace {

constexpr double kDay = 86400;

struct ManyShootings : test::OverviewWindowFixture {
  std::vector<UUID> ids;

  // `count` shootings over seven days: a third today, a third yesterday, the rest a few days back.
  void add(int count) {
    const double now = Date::now().secondsSince1970();
    const double step = test::stepBackWithinToday(60.0, count);
    for (int i = 0; i < count; ++i) {
      const int day = i % 3 == 0 ? 0 : i % 3 == 1 ? 1 : 3 + (i % 5);
      const double started = now - day * kDay - step * (i + 1);
      char name[32];
      std::snprintf(name, sizeof name, "Session %02d", i);
      ids.push_back(addShooting(name, Date::fromSecondsSince1970(started), 1 + i % 3, (i * 37) % 360));
    }
    publish();
  }

  bool listed(std::size_t rows) {
    return test::settle([&] {
      ShootingsOverview* shown = overview();
      return shown != nullptr && shown->ordered().size() == rows;
    });
  }
};

// Hundreds of shootings of one or two small originals each (copies of six 96-pixel JPEGs made once,
// so that the thumbnails stay cheap), spread over days as `ManyShootings` spreads them.
struct LargeLibrary : test::OverviewWindowFixture {
  static constexpr std::chrono::seconds kLimit{120};  // a hang guard for the library's background work
  std::vector<UUID> ids;
  std::map<int, std::size_t> perDay;  // shootings started `key` days back (the fixture's Wedding today)

  explicit LargeLibrary(int count) {
    std::vector<std::filesystem::path> originals;
    for (int k = 0; k < 6; ++k)
      originals.push_back(jpeg("small-" + std::to_string(k) + ".jpg", k * 60, 96, 64));
    const double now = Date::now().secondsSince1970();
    perDay[0] = 1;
    const double step = test::stepBackWithinToday(1.0, 60 + count);
    for (int i = 0; i < count; ++i) {
      const int day = i % 3 == 0 ? 0 : i % 3 == 1 ? 1 : 3 + (i % 5);
      ++perDay[day];
      char name[32];
      std::snprintf(name, sizeof name, "Session %03d", i);
      auto shooting = adapter->live().coordinator().createDormantSession(
          name, Date::fromSecondsSince1970(now - day * kDay - step * (60 + i)));
      EXPECT_TRUE(shooting);
      if (!shooting) return;
      ids.push_back(shooting->sessionID);
      for (int p = 0; p < 1 + i % 2; ++p) {
        const std::string identity = p == 0 ? "p0" : "p1";
        const std::string file = p == 0 ? "IMG_1000.jpg" : "IMG_1001.jpg";
        commitInto(shooting->sessionID, identity, file, originals[(i + p) % originals.size()]);
      }
    }
    publish();
  }
  ~LargeLibrary() {
    window.reset();
    adapter->live().coordinator().endSession();
    MainQueue::runUntilIdle();
  }

  ShootingSessionList& list() { return *overview()->list(); }
  const ShootingSessionRowItem* row(const UUID& id) {
    for (const auto& item : list().items())
      if (item.row.id == id) return &item;
    return nullptr;
  }
  bool listed(std::size_t rows) {
    return test::settle(
        [&] {
          ShootingsOverview* shown = overview();
          return shown != nullptr && shown->ordered().size() == rows;
        },
        kLimit);
  }
  QMessageBox* deleteAlert() { return overview()->dialogs().deleteAlert(); }
  std::string photoID(const UUID& id, std::size_t index) {
    return adapter->live().store().session(id)->photos.at(index).photoID;
  }
};

TEST(ShootingsOverview, AThreeHundredShootingLibraryListsSearchesFiltersShowsThumbnailsAndDeletes) {
  LargeLibrary f(300);
  const std::size_t total = 301;
  const UUID live = f.ids[30], strange = f.ids[31];
  const std::vector<UUID> deleted = {f.ids[1], f.ids[150], f.ids[151], f.ids[299]};
  // A stored crop travels with the slot; a review mark of a deleted shooting goes with it.
  const std::string cropped = f.photoID(f.ids[2], 0);
  const PhotoCropGeometry crop = PhotoCropGeometry::edges(0.2, 0.1, 0.7, 0.9, 0, 1);
  ASSERT_TRUE(f.adapter->live().store().edits().setCrop(f.ids[2], cropped, crop));
  const std::string picked = f.photoID(f.ids[151], 0);
  ShootingPhotoFlags::shared().setPick({picked}, true);
  ASSERT_TRUE(f.adapter->live().coordinator().reactivateSession(live));
  std::ofstream(*f.container(strange) / "notes.txt") << "mine";
  f.publish();
  f.showWindow();
  ShootingsOverview* overview = f.overview();
  ASSERT_NE(overview, nullptr);
  ASSERT_TRUE(f.listed(total));
  ShootingSessionList* list = overview->list();
  EXPECT_EQ(overview->content(), list);

  // Placeholders first: up to four per row, and images arrive only from the thumbnail queue.
  std::size_t empty = 0;
  for (const ShootingSessionRowItem& item : list->items()) {
    EXPECT_EQ(item.tiles.size(), static_cast<std::size_t>(std::min<std::int64_t>(item.row.photoCount, 4)));
    for (const auto& tile : item.tiles) empty += tile.image.isNull() ? 1 : 0;
  }
  EXPECT_GT(empty, 0u) << "the first rows are painted before any thumbnail is made";

  // Days newest first, each holding every shooting it started.
  ASSERT_EQ(overview->sections().size(), f.perDay.size());
  EXPECT_EQ(list->headers()[0], "Today");
  EXPECT_EQ(list->headers()[1], "Yesterday");
  std::size_t section = 0;
  for (const auto& [day, count] : f.perDay) {
    EXPECT_EQ(overview->sections()[section].rows.size(), count) << day << " days back";
    if (day > 1) {
      EXPECT_EQ(overview->sections()[section].id.rfind("day-", 0), 0u);
    }
    ++section;
  }
  const std::vector<std::string> shown = test::titles(*list);
  ASSERT_EQ(shown.size(), total);
  EXPECT_EQ(shown[0], "Wedding");
  EXPECT_EQ(shown[1], "Session 000");

  // Every row's tiles become the thumbnails of its originals.
  ASSERT_TRUE(test::allThumbnails(*list, LargeLibrary::kLimit));
  for (const ShootingSessionRowItem& item : list->items()) {
    if (item.title == "Wedding") continue;
    EXPECT_EQ(static_cast<std::int64_t>(item.tiles.size()), item.row.photoCount) << item.title.toStdString();
    for (const auto& tile : item.tiles) EXPECT_LE(std::max(tile.image.width(), tile.image.height()), 360);
  }
  ASSERT_NE(f.row(f.ids[2]), nullptr);
  EXPECT_EQ(f.row(f.ids[2])->tiles.front().photoID, cropped);
  EXPECT_EQ(f.row(f.ids[2])->tiles.front().crop, crop);
  const int refreshes = overview->thumbnailRefreshes();
  f.publish();
  f.window->refreshNow();
  QApplication::processEvents();
  EXPECT_EQ(overview->thumbnailRefreshes(), refreshes) << "an unchanged publication refreshes nothing";

  // A review change reschedules the row: the picked second photo comes first, with its image.
  const std::string second = f.photoID(f.ids[3], 1);
  ASSERT_NE(f.row(f.ids[3])->tiles.front().photoID, second);
  ShootingPhotoFlags::shared().setPick({second}, true);
  ASSERT_TRUE(test::settle(
      [&] {
        const ShootingSessionRowItem* item = f.row(f.ids[3]);
        return item != nullptr && item->tiles.size() == 2 && item->tiles.front().photoID == second &&
               !item->tiles.front().image.isNull() && !item->tiles.back().image.isNull();
      },
      LargeLibrary::kLimit));
  // A new photo changes the thumbnail token: one refresh, and the row counts it.
  f.commitInto(f.ids[0], "extra", "IMG_9999.jpg", f.jpeg("extra.jpg", 200, 96, 64));
  f.publish();
  ASSERT_TRUE(test::settle([&] { return f.row(f.ids[0]) && f.row(f.ids[0])->row.photoCount == 2; },
                           LargeLibrary::kLimit));
  EXPECT_EQ(overview->thumbnailRefreshes(), refreshes + 1);
  ASSERT_TRUE(test::allThumbnails(*list, LargeLibrary::kLimit));

  // Search and filters narrow the rows at once and schedule no thumbnails.
  const int searched = overview->thumbnailRefreshes();
  ShootingsOverviewControls* controls = overview->controls();
  QLineEdit* search = controls->searchField();
  QTest::mouseClick(search, Qt::LeftButton);
  QTest::keyClicks(search, "SION 12");
  std::vector<std::string> found = test::titles(*list);
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected;
  for (int i = 120; i < 130; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Session %03d", i);
    expected.emplace_back(name);
  }
  EXPECT_EQ(found, expected);
  QTest::keyClicks(search, "9");
  EXPECT_EQ(test::titles(*list), std::vector<std::string>{"Session 129"});
  QTest::keyClicks(search, "9");
  EXPECT_EQ(overview->content()->objectName(), "overviewNoResults");
  search->clear();
  EXPECT_EQ(overview->ordered().size(), total);
  controls->statusButton(OverviewStatusFilter::live)->click();
  EXPECT_EQ(test::titles(*list), std::vector<std::string>{"Session 030"});
  controls->statusButton(OverviewStatusFilter::completed)->click();
  EXPECT_EQ(overview->ordered().size(), total - 1);
  controls->statusButton(OverviewStatusFilter::paused)->click();
  EXPECT_EQ(overview->content()->objectName(), "overviewNoResults");
  controls->statusButton(OverviewStatusFilter::all)->click();
  EXPECT_EQ(test::titles(*list), shown);
  EXPECT_EQ(overview->thumbnailRefreshes(), searched);

  // The grid shows the list's rows in the list's order, every card with its thumbnails.
  controls->layoutButton(true)->click();
  ShootingSessionGrid* grid = overview->grid();
  EXPECT_EQ(overview->content(), grid);
  EXPECT_EQ(test::titles(*grid), shown);
  ASSERT_TRUE(test::allThumbnails(*grid, LargeLibrary::kLimit));
  controls->layoutButton(false)->click();

  // Several deleted from the row menu, far down the list too: folders, overview thumbnails and their
  // mirrors, rows and review marks go; the others stay.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> folders;
  for (const UUID& id : deleted) {
    const std::filesystem::path folder = *f.container(id);
    ASSERT_TRUE(test::settle([&] { return std::filesystem::exists(folder / "Thumbnails" / "manifest.json"); },
                             LargeLibrary::kLimit));
    folders.emplace_back(folder, f.adapter->live().store().places().disposableThumbnailCacheUnlocked(id));
    EXPECT_TRUE(std::filesystem::exists(folders.back().second));
    f.choose(f.menuOf(*list, id), "delete");
    ASSERT_TRUE(test::settle([&] { return f.deleteAlert() != nullptr; }, LargeLibrary::kLimit));
    f.deleteAlert()->findChild<QPushButton*>("confirmDelete")->click();
    ASSERT_TRUE(test::settle(
        [&] {
          f.window->refreshNow();
          return f.row(id) == nullptr;
        },
        LargeLibrary::kLimit));
  }
  ASSERT_TRUE(f.listed(total - deleted.size()));
  // The row goes when the store lets the shooting go; its files go after that, off the main queue.
  for (const auto& [folder, mirror] : folders) {
    EXPECT_TRUE(test::settle([&] { return !std::filesystem::exists(folder); }, LargeLibrary::kLimit))
        << folder;
    EXPECT_TRUE(test::settle([&] { return !std::filesystem::exists(mirror); }, LargeLibrary::kLimit))
        << mirror;
  }
  EXPECT_FALSE(ShootingPhotoFlags::shared().record(picked).pick);
  EXPECT_TRUE(ShootingPhotoFlags::shared().record(second).pick) << "a kept shooting keeps its marks";
  EXPECT_NE(f.row(f.ids[152]), nullptr);
  EXPECT_NE(f.row(f.ids[298]), nullptr);

  // The folder holding an unknown file (once confirmed) and the live shooting (asked for from a row shown
  // before it went live: no confirmation opens) are kept, and each failure is told.
  for (const UUID& refused : {strange, live}) {
    if (refused == live) {
      overview->dialogs().requestDelete({live, "Session 030", 1});
    } else {
      f.choose(f.menuOf(*list, refused), "delete");
      ASSERT_TRUE(test::settle([&] { return f.deleteAlert() != nullptr; }, LargeLibrary::kLimit));
      f.deleteAlert()->findChild<QPushButton*>("confirmDelete")->click();
    }
    ASSERT_TRUE(test::settle(
        [&] {
          f.window->refreshNow();
          return overview->dialogs().noticeAlert() != nullptr;
        },
        LargeLibrary::kLimit));
    QMessageBox* notice = overview->dialogs().noticeAlert();
    EXPECT_EQ(notice->text().toStdString(), "The shooting could not be changed.");
    notice->findChild<QPushButton*>("acknowledgeNotice")->click();
    ASSERT_TRUE(test::settle(
        [&] {
          f.window->refreshNow();
          return !f.adapter->shootingManageNotice() && overview->dialogs().noticeAlert() == nullptr;
        },
        LargeLibrary::kLimit));
    EXPECT_NE(f.row(refused), nullptr);
    EXPECT_TRUE(std::filesystem::exists(*f.container(refused)));
    EXPECT_EQ(f.deleteAlert(), nullptr);
  }
  EXPECT_EQ(overview->ordered().size(), total - deleted.size());

  // The stored layout chooses the grid only for exactly "grid"; the next overview reads it, and a click
  // on a card far down the grid opens its shooting.
  for (const char* stored : {"Grid", "", "grid"}) {
    f.defaults->setString(ShootingsOverview::kLayoutKey, stored);
    f.window->model().showMainSection(MacMainMode::receive);
    f.window->refreshNow();
    f.window->model().showMainSection(MacMainMode::shooting);
    f.window->refreshNow();
    ASSERT_TRUE(f.listed(total - deleted.size()));
    EXPECT_EQ(f.overview()->showsGrid(), std::string(stored) == "grid") << stored;
  }
  ShootingSessionGrid* cards = f.overview()->grid();
  ASSERT_EQ(f.overview()->content(), cards);
  cards->scrollToRow(f.ids[298]);
  ASSERT_TRUE(test::settle([&] { return !cards->rowRect(f.ids[298]).isEmpty(); }));
  QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->rowRect(f.ids[298]).center());
  ASSERT_TRUE(test::settle(
      [&] {
        f.window->refreshNow();
        return f.adapter->openedLiveSessionID() == f.ids[298];
      },
      LargeLibrary::kLimit));
  f.adapter->closeOpenedShooting();
  MainQueue::runUntilIdle();
}

TEST(ShootingsOverview, ListsTheLibraryByDayWithThumbnailsFromTheOriginalsThenAsGrid) {
  ManyShootings f;
  f.add(24);
  // A stored crop travels with the thumbnail slot, so drawing the tile asks the store nothing.
  const std::string cropped = f.adapter->live().store().session(f.ids[2])->photos.front().photoID;
  const PhotoCropGeometry crop = PhotoCropGeometry::edges(0.2, 0.1, 0.7, 0.9, 0, 1);
  ASSERT_TRUE(f.adapter->live().store().edits().setCrop(f.ids[2], cropped, crop));
  f.publish();
  f.showWindow();
  ShootingsOverview* overview = f.overview();
  ASSERT_NE(overview, nullptr);
  // Made ready before any answer arrived: every row holds placeholders for up to four photos.
  ASSERT_TRUE(overview->list()->isVisible() || !overview->ordered().empty());
  for (const ShootingSessionRowItem& item : overview->list()->items()) {
    EXPECT_EQ(item.tiles.size(), static_cast<std::size_t>(std::min<std::int64_t>(item.row.photoCount, 4)));
  }
  ASSERT_TRUE(f.listed(25));
  ShootingSessionList* list = overview->list();
  EXPECT_EQ(overview->content(), list);
  EXPECT_FALSE(overview->showsGrid());

  // Days newest first: today (the fixture's Wedding among them), yesterday, then dated days.
  const std::vector<QString> headers = list->headers();
  ASSERT_GE(headers.size(), 3u);
  EXPECT_EQ(headers[0], "Today");
  EXPECT_EQ(headers[1], "Yesterday");
  EXPECT_EQ(overview->sections()[2].id.rfind("day-", 0), 0u);
  EXPECT_EQ(overview->sections()[0].rows.size(), 9u);
  EXPECT_EQ(overview->sections()[1].rows.size(), 8u);
  const std::vector<std::string> shown = test::titles(*list);
  EXPECT_EQ(shown.size(), 25u);
  EXPECT_EQ(shown[0], "Wedding") << "the newest start comes first";
  EXPECT_EQ(shown[1], "Session 00");

  // Every row's tiles become the thumbnails of its originals (at most 360 pixels).
  ASSERT_TRUE(test::allThumbnails(*list));
  for (const ShootingSessionRowItem& item : list->items()) {
    if (item.title == "Wedding") continue;
    EXPECT_EQ(static_cast<std::int64_t>(item.tiles.size()), item.row.photoCount);
    for (const auto& tile : item.tiles) EXPECT_LE(std::max(tile.image.width(), tile.image.height()), 360);
    EXPECT_TRUE(item.counts.contains("KB") || item.counts.contains("\u2026")) << item.counts.toStdString();
  }
  for (const ShootingSessionRowItem& item : list->items()) {
    if (item.row.id != f.ids[2]) continue;
    ASSERT_FALSE(item.tiles.empty());
    EXPECT_EQ(item.tiles.front().photoID, cropped);
    EXPECT_EQ(item.tiles.front().crop, crop);
  }
  const int refreshes = overview->thumbnailRefreshes();
  // An unchanged publication refreshes nothing.
  f.publish();
  f.window->refreshNow();
  QApplication::processEvents();
  EXPECT_EQ(overview->thumbnailRefreshes(), refreshes);
  EXPECT_EQ(f.overview(), overview) << "the screen and its state stay while the section is shown";

  // A new photo changes the thumbnail token: one refresh, and the row counts it.
  f.commitInto(f.ids[0], "extra", "IMG_9999.jpg", f.jpeg("extra.jpg", 200));
  f.publish();
  ASSERT_TRUE(test::settle([&] {
    for (const auto& item : list->items()) {
      if (item.row.id == f.ids[0]) return item.row.photoCount == 2;
    }
    return false;
  }));
  EXPECT_EQ(overview->thumbnailRefreshes(), refreshes + 1);
  ASSERT_TRUE(test::allThumbnails(*list));
  list->viewport()->update();
  test::saveScreenshot(*f.window, "overview-list");

  // The stored layout chooses the grid only for exactly "grid"; the next overview reads it.
  for (const char* stored : {"Grid", "", "grid"}) {
    f.defaults->setString(ShootingsOverview::kLayoutKey, stored);
    f.window->model().showMainSection(MacMainMode::receive);
    f.window->refreshNow();
    f.window->model().showMainSection(MacMainMode::shooting);
    f.window->refreshNow();
    ASSERT_TRUE(f.listed(25));
    EXPECT_EQ(f.overview()->showsGrid(), std::string(stored) == "grid") << stored;
  }
  ShootingSessionGrid* grid = f.overview()->grid();
  EXPECT_EQ(f.overview()->content(), grid);
  EXPECT_EQ(test::titles(*grid), shown) << "the grid shows the list's rows in the list's order";
  EXPECT_GE(grid->columns(), 3);
  ASSERT_TRUE(test::allThumbnails(*grid));
  test::saveScreenshot(*f.window, "overview-grid");

  // A click on a card opens its shooting.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->rowRect(f.ids[1]).center());
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.adapter->openedLiveSessionID() == f.ids[1];
  }));
  f.adapter->closeOpenedShooting();
  MainQueue::runUntilIdle();
}

TEST(ShootingsOverview, SearchAndStatusFilterNarrowTheRowsWithoutRefreshingThumbnails) {
  ManyShootings f;
  f.add(12);
  ASSERT_TRUE(f.adapter->live().coordinator().reactivateSession(f.ids[4]));
  f.publish();
  f.showWindow();
  ASSERT_TRUE(f.listed(13));
  ShootingsOverview* overview = f.overview();
  ShootingsOverviewControls* controls = overview->controls();
  ASSERT_TRUE(controls->isVisible());
  const int refreshes = overview->thumbnailRefreshes();

  // Letter case is ignored anywhere in the name; the clear button empties the field.
  QLineEdit* search = controls->searchField();
  QTest::mouseClick(search, Qt::LeftButton);
  QTest::keyClicks(search, "SION 1");
  EXPECT_EQ(test::titles(*overview->list()), (std::vector<std::string>{"Session 10", "Session 11"}));
  EXPECT_TRUE(search->hasFocus()) << "the field keeps the keyboard while the rows change";
  QTest::keyClicks(search, "9");
  EXPECT_EQ(overview->content()->objectName(), "overviewNoResults");
  EXPECT_TRUE(controls->isVisible()) << "the controls stay while nothing matches";
  QApplication::processEvents();
  test::saveScreenshot(*f.window, "overview-no-results");
  search->clear();
  EXPECT_EQ(overview->ordered().size(), 13u);
  QTest::keyClicks(search, "   ");
  EXPECT_EQ(overview->ordered().size(), 13u) << "blanks only count as no search";
  search->clear();

  // The live shooting alone, then the ended ones; nothing is paused.
  controls->statusButton(OverviewStatusFilter::live)->click();
  EXPECT_EQ(test::titles(*overview->list()), std::vector<std::string>{"Session 04"});
  EXPECT_TRUE(overview->list()->items()[0].metadata.endsWith("LIVE"));
  controls->statusButton(OverviewStatusFilter::completed)->click();
  EXPECT_EQ(overview->ordered().size(), 12u);
  controls->statusButton(OverviewStatusFilter::paused)->click();
  EXPECT_EQ(overview->content()->objectName(), "overviewNoResults");
  controls->statusButton(OverviewStatusFilter::all)->click();
  EXPECT_EQ(overview->ordered().size(), 13u);
  EXPECT_EQ(overview->thumbnailRefreshes(), refreshes) << "searching and filtering schedule no thumbnails";

  // The switch stores the layout and shows the grid at once.
  controls->layoutButton(true)->click();
  EXPECT_EQ(f.defaults->string(ShootingsOverview::kLayoutKey), std::optional<std::string>("grid"));
  EXPECT_EQ(overview->content(), overview->grid());
  controls->layoutButton(false)->click();
  EXPECT_EQ(f.defaults->string(ShootingsOverview::kLayoutKey), std::optional<std::string>("list"));
  EXPECT_EQ(overview->content(), overview->list());

  // A click on no row (a day's header) gives the list the keyboard.
  QTest::mouseClick(search, Qt::LeftButton);
  ASSERT_TRUE(search->hasFocus());
  QTest::mouseClick(overview->list()->viewport(), Qt::LeftButton, {}, QPoint(40, 12));
  EXPECT_TRUE(overview->list()->hasFocus());
  EXPECT_FALSE(f.adapter->openedLiveSessionID()) << "a header opens nothing";
}

// A row's size is measured on the size cache's queue, which outlives the window: a lookup that asks for
// its container after the window and its store are gone finds none, and nothing is left to crash.
TEST(ShootingsOverview, ASizeLookupThatOutlivesTheWindowAndItsStoreFindsNoContainer) {
  ManyShootings f;
  f.add(3);
  test::TestGate gate;
  // The first lookup stops at its read of the cache's disk file, before it asks for the container.
  test::ScopedFileFault held(FileFault{.operation = FileOperation::open,
                                       .error = 0,
                                       .pathContains = "ShootingContainerSizes",
                                       .times = 1,
                                       .onHit = [&gate] { gate.pass(); }});
  f.showWindow();
  ASSERT_TRUE(f.listed(4));
  ASSERT_TRUE(gate.waitArrived());
  f.window.reset();
  f.closeStore();
  gate.open();
  // The cache's queue runs its lookups in order: once a later one asks for its container, the held one
  // and those queued behind it have ended.
  std::atomic<bool> asked{false};
  const auto token = ShootingContainerSizeToken::make(Date::now(), 1, 0, 0, 0, "/nowhere");
  ASSERT_TRUE(token);
  ShootingContainerSizeCache::shared().resolve(
      UUID::random(), *token,
      [&asked]() -> std::optional<std::filesystem::path> {
        asked = true;
        return std::nullopt;
      },
      [](std::optional<std::int64_t>) {});
  EXPECT_TRUE(test::settle([&] { return asked.load(); }));
}

TEST(ShootingsOverview, RowTextsFollowTheRow) {
  ShootingsOverviewRow row;
  row.liveTitle = "Harbour";
  row.photoCount = 3;
  row.livePhotoCount = 2;
  row.videoCount = 2;
  row.liveGroupCount = 1;
  row.startedAt = Date::now();
  row.id = UUID::random();
  const StringCatalog& catalog = *AppStringCatalog::current();
  // Never a negative still count.
  EXPECT_TRUE(ShootingSessionRow::countsLine(row, std::nullopt, catalog).startsWith("0 "))
      << ShootingSessionRow::countsLine(row, std::nullopt, catalog).toStdString();
  // A whole shooting may pass a terabyte.
  EXPECT_TRUE(ShootingSessionRow::countsLine(row, 2'500'000'000'000, catalog).contains("2.5 TB"))
      << ShootingSessionRow::countsLine(row, 2'500'000'000'000, catalog).toStdString();
  EXPECT_FALSE(ShootingSessionRow::metadataLine(row).contains("LIVE"));
  row.liveIsActive = true;
  EXPECT_TRUE(ShootingSessionRow::metadataLine(row).endsWith(" \u00B7 LIVE"));
  row.startedAt = Date::distantPast();
  EXPECT_TRUE(ShootingSessionRow::cardDateLine(row).isEmpty());

  // The open shooting's tiles follow the workspace's crops, an absent one uncropped.
  PhotoCropGeometry stored;
  stored.rotationQuarterTurns = 1;
  ShootingSessionRow::Context context;
  context.openedSessionID = row.id;
  std::map<std::string, PhotoCropGeometry> crops;
  context.openedCrops = &crops;
  EXPECT_FALSE(ShootingSessionRow::displayedCrop(row, "a", stored, context));
  EXPECT_FALSE(ShootingSessionRow::displayedCrop(row, "", stored, {}));
  EXPECT_EQ(ShootingSessionRow::displayedCrop(row, "a", stored, {}), stored);
  // Without a model entry: placeholders for up to four photos; an empty entry: none.
  row.photoCount = 7;
  EXPECT_EQ(ShootingSessionRow::item(row, {}, catalog).tiles.size(), 4u);
  const std::vector<ShootingOverviewSlot> none;
  ShootingSessionRow::Context empty;
  empty.slots = &none;
  EXPECT_TRUE(ShootingSessionRow::item(row, empty, catalog).tiles.empty());
}

TEST(ShootingsOverview, TodayBecomesYesterdayAtMidnightWithoutANewInput) {
  test::XdgSandbox sandbox;
  MainQueueTestClock clock;
  ShootingHistoryLiveSummary summary;
  summary.sessionID = UUID::random();
  summary.name = "Late";
  summary.startedAt = Date::fromSecondsSince1970(1'767'222'000);  // 2025-12-31 23:00 UTC
  summary.ended = true;
  Date now = Date::fromSecondsSince1970(1'767'225'540);  // 23:59 UTC
  ShootingsOverview::Environment environment;
  environment.inputs = [&] {
    ShootingsOverview::Inputs inputs;
    inputs.liveSessions = {summary};
    return inputs;
  };
  environment.defaults = std::make_shared<Defaults>("app.kelmora", sandbox.configHome() / "midnight.json",
                                                    Defaults::Options{.autoFlushDelay = std::nullopt});
  environment.calendar = [&] { return ShootingsOverviewCalendar{"UTC", "en_US", now}; };
  ShootingsOverview screen(std::move(environment));
  screen.reload();
  ASSERT_EQ(screen.sections().size(), 1u);
  const std::string today = screen.sections()[0].title;

  now = Date::fromSecondsSince1970(1'767'225'630);  // 00:00:30 on the next day
  clock.advance(std::chrono::seconds(30));
  EXPECT_EQ(screen.sections()[0].title, today) << "not before the day changes";
  clock.advance(std::chrono::seconds(40));
  EXPECT_NE(screen.sections()[0].title, today);
  EXPECT_EQ(screen.sections()[0].title, AppStringCatalog::current()->text("shooting.history.yesterday"));
}

}  // namespace
}  // namespace kelmora
