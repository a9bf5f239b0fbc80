// Guards against a row menu whose items ignore the live shooting or unreachable storage, a delete that
// happens without confirmation, names the wrong shooting or leaves its folder, thumbnails or review
// marks behind, a delete that erases a shooting the alert said goes to the Trash (or erases one without
// saying so first), a shooting made undeletable by a file the app installed and never recorded, a
// refused delete (the live shooting, a folder holding a file the library does not know) that fails
// silently, and a library rename that changes the typed name.
#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>

#include "Mac/Foundation/L.hpp"
#include "Mac/Overview/Views/ShootingOverviewDialogs.hpp"
#include "Mac/Overview/Views/ShootingsOverviewHeader.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Shared/LiveShooting/LiveShootingCommittedName.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "tests/Mac/Overview/Views/OverviewWindowFixture.hpp"
#include "tests/Support/FileSystem/ScopedNoTrash.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

struct RowMenus : test::OverviewWindowFixture {
  UUID first, second, third, strange, live;
  std::string picked;

  RowMenus() {
    const double now = Date::now().secondsSince1970();
    first = addShooting("Harbour", Date::fromSecondsSince1970(now - 600), 2, 10);
    second = addShooting("Market", Date::fromSecondsSince1970(now - 1200), 1, 120);
    third = addShooting("Dunes", Date::fromSecondsSince1970(now - 1800), 3, 40);
    strange = addShooting("Strange", Date::fromSecondsSince1970(now - 2400), 1, 200);
    live = addShooting("Stage", Date::fromSecondsSince1970(now - 3000), 1, 300);
    EXPECT_TRUE(adapter->live().coordinator().reactivateSession(live));
    // A file the library did not put there: the store keeps such a folder.
    std::ofstream(*container(strange) / "notes.txt") << "mine";
    picked = adapter->live().store().session(first)->photos.front().photoID;
    ShootingPhotoFlags::shared().setPick({picked}, true);
    publish();
    showWindow();
  }
  ~RowMenus() {
    window.reset();
    adapter->live().coordinator().endSession();
    MainQueue::runUntilIdle();
  }

  ShootingSessionList& list() { return *overview()->list(); }
  bool listed(const UUID& id) {
    for (const auto& item : list().items())
      if (item.row.id == id) return true;
    return false;
  }
  QMenu* menuOf(const UUID& id) { return OverviewWindowFixture::menuOf(list(), id); }
  QMessageBox* deleteAlert() { return overview()->dialogs().deleteAlert(); }
  // Delete Shooting… from the row's menu: the confirmation, once the host has looked at the files.
  QMessageBox* askDelete(const UUID& id) {
    choose(menuOf(id), "delete");
    EXPECT_TRUE(test::settle([&] { return deleteAlert() != nullptr; }));
    return deleteAlert();
  }
  fs::path trash() const { return sandbox.dataHome() / "Trash"; }
};

TEST(ShootingOverviewDialogs,
     RowMenuFollowsTheLiveShootingDeletesOnlyAfterConfirmationAndRenameKeepsTheTypedName) {
  RowMenus f;
  ASSERT_TRUE(test::settle([&] { return f.overview() && f.list().items().size() == 6; }));

  // An ordinary shooting: every item, no locate, no note; the only library is checked and not choosable.
  ASSERT_TRUE(test::allThumbnails(f.list()));
  QMenu* menu = f.menuOf(f.first);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(f.item(menu, "duplicate")->isEnabled() && f.item(menu, "delete")->isEnabled());
  EXPECT_TRUE(f.item(menu, "showInFinder")->isEnabled());
  EXPECT_EQ(f.item(menu, "locate"), nullptr);
  EXPECT_EQ(f.item(menu, "liveFirst"), nullptr);
  auto* move = menu->findChild<QMenu*>("moveLibrary");
  ASSERT_EQ(move->actions().size(), 3u) << "the library, a divider, choose other";
  EXPECT_TRUE(move->actions()[0]->isChecked());
  EXPECT_FALSE(move->actions()[0]->isEnabled());
  EXPECT_TRUE(move->actions()[2]->isEnabled());
  test::saveScreenshot(*menu, "overview-row-menu");
  menu->hide();

  // The live shooting: open only, the note at the end; it cannot be asked to be deleted.
  menu = f.menuOf(f.live);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(f.item(menu, "open")->isEnabled());
  EXPECT_FALSE(f.item(menu, "duplicate")->isEnabled());
  EXPECT_FALSE(menu->findChild<QMenu*>("moveLibrary")->menuAction()->isEnabled());
  EXPECT_FALSE(f.item(menu, "delete")->isEnabled());
  EXPECT_FALSE(f.item(menu, "liveFirst")->isEnabled());
  EXPECT_EQ(menu->actions().back(), f.item(menu, "liveFirst"));
  menu->hide();

  // Asking deletes nothing; cancelling drops the request.
  ASSERT_NE(f.askDelete(f.second), nullptr);
  EXPECT_EQ(f.deleteAlert()->text().toStdString(), "Delete \u201CMarket\u201D?");
  f.deleteAlert()->findChild<QPushButton*>("cancelDelete")->click();
  EXPECT_FALSE(f.overview()->dialogs().pendingLiveDelete());
  EXPECT_TRUE(fs::exists(*f.container(f.second)));

  // Two deletions confirmed: folders (with their overview thumbnails), rows and review marks go.
  const fs::path harbour = *f.container(f.first);
  const fs::path mirror = f.adapter->live().store().places().disposableThumbnailCacheUnlocked(f.first);
  ASSERT_TRUE(test::settle([&] { return fs::exists(harbour / "Thumbnails" / "manifest.json"); }));
  ASSERT_NE(f.askDelete(f.first), nullptr);
  EXPECT_EQ(f.deleteAlert()->informativeText().toStdString(),
            "The shooting with 2 photos will be moved to the Trash.");
  EXPECT_EQ(f.deleteAlert()->findChild<QPushButton*>("confirmDelete")->text().toStdString(), "Delete");
  QApplication::processEvents();
  test::saveScreenshot(*f.deleteAlert(), "overview-delete-alert");
  f.deleteAlert()->findChild<QPushButton*>("confirmDelete")->click();
  ASSERT_TRUE(test::settle([&] { return !f.listed(f.first); }));
  ASSERT_NE(f.askDelete(f.third), nullptr);
  f.deleteAlert()->findChild<QPushButton*>("confirmDelete")->click();
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return !f.listed(f.first) && !f.listed(f.third);
  }));
  EXPECT_FALSE(fs::exists(harbour));
  EXPECT_TRUE(fs::exists(f.trash() / "files" / f.first.string() / "shooting.json"));
  EXPECT_FALSE(fs::exists(mirror));
  EXPECT_FALSE(ShootingPhotoFlags::shared().record(f.picked).pick);
  EXPECT_TRUE(f.listed(f.second) && f.listed(f.strange) && f.listed(f.live));

  // A folder holding an unknown file is kept once confirmed, and the failure is told; so is the live
  // shooting, asked for from a row shown before it went live (no confirmation opens).
  for (const UUID& refused : {f.strange, f.live}) {
    if (refused == f.live) {
      f.overview()->dialogs().requestDelete({f.live, "Stage", 1});
    } else {
      ASSERT_NE(f.askDelete(refused), nullptr);
      f.deleteAlert()->findChild<QPushButton*>("confirmDelete")->click();
    }
    ASSERT_TRUE(test::settle([&] {
      f.window->refreshNow();
      return f.overview()->dialogs().noticeAlert() != nullptr;
    }));
    QMessageBox* notice = f.overview()->dialogs().noticeAlert();
    EXPECT_EQ(notice->text().toStdString(), "The shooting could not be changed.");
    EXPECT_FALSE(notice->informativeText().isEmpty());
    // Told once: the window's notice row above the overview stays without it.
    EXPECT_TRUE(f.window->notices() == nullptr ||
                f.window->notices()->findChild<QPushButton*>("dismissManageNotice") == nullptr);
    notice->findChild<QPushButton*>("acknowledgeNotice")->click();
    ASSERT_TRUE(test::settle([&] {
      f.window->refreshNow();
      return !f.adapter->shootingManageNotice() && f.overview()->dialogs().noticeAlert() == nullptr;
    }));
    EXPECT_TRUE(f.listed(refused));
    EXPECT_TRUE(fs::exists(*f.container(refused)));
  }

  // The library rename hands the name on as typed; the catalog trims it.
  QMenu* library = f.overview()->header()->libraryMenu();
  Q_EMIT library->aboutToShow();
  library->findChild<QAction*>("renameLibrary")->trigger();
  QInputDialog* dialog = f.overview()->dialogs().renameDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->textValue().toStdString(), f.adapter->live().catalog().activeName());
  dialog->setTextValue("  Studio  ");
  EXPECT_EQ(f.overview()->dialogs().renameDraft(), "  Studio  ");
  dialog->accept();
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.overview()->header()->libraryButton()->text().toStdString() == "Library: Studio \u25BE";
  }));
  EXPECT_EQ(f.adapter->live().catalog().activeName(), "Studio");
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where a trashed item's info file says it came from, decoded as a file manager restores it.
std::string trashInfoPath(const fs::path& trash, const std::string& name) {
  std::ifstream in(trash / "info" / (name + ".trashinfo"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("Path=")) continue;
    std::string path;
    for (std::size_t i = 5; i < line.size(); ++i) {
      if (line[i] == '%' && i + 2 < line.size()) {
        path += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        path += line[i];
      }
    }
    return path;
  }
  return {};
}

// The road of a photographer's day: a shooting with a photo the app installed whose record a stopped
// process never wrote (its phone never sent it again) is deleted, the alert naming that file; it is in
// the Trash, not in the library or the overview; restored by moving it back, it is listed again.
TEST(ShootingOverviewDialogs, DeleteMovesTheShootingToTheTrashWithItsUnrecordedFileAndRestoringBringsItBack) {
  RowMenus f;
  ASSERT_TRUE(test::settle([&] { return f.overview() && f.list().items().size() == 6; }));
  const fs::path dunes = *f.container(f.third);
  const std::string unrecorded = LiveShootingCommittedName::committedFilename(
      LiveShootingPhotoIdentity::photoID(f.third, "phone-1", "lost"), "IMG_2000.JPG",
      ShootingResourceRole::primary);
  fs::copy_file(
      dunes / "Originals" / f.adapter->live().store().session(f.third)->photos.front().committedName,
      dunes / "Originals" / unrecorded);
  ASSERT_EQ(f.adapter->live().store().intake().unnamedOriginalCount(f.third), 1u);

  ASSERT_NE(f.askDelete(f.third), nullptr);
  EXPECT_EQ(f.deleteAlert()->informativeText().toStdString(),
            "The shooting with 3 photos will be moved to the Trash.\n\n"
            "1 file in its Originals folder belongs to no photo and goes to the Trash with it:\n" +
                unrecorded);
  test::saveScreenshot(*f.deleteAlert(), "overview-delete-alert-unrecorded");
  f.deleteAlert()->findChild<QPushButton*>("confirmDelete")->click();
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return !f.listed(f.third);
  }));
  EXPECT_FALSE(f.overview()->dialogs().noticeAlert());
  EXPECT_FALSE(fs::exists(dunes));
  EXPECT_FALSE(f.adapter->live().store().session(f.third));
  const fs::path inTrash = f.trash() / "files" / f.third.string();
  EXPECT_TRUE(fs::exists(inTrash / "Originals" / unrecorded));
  EXPECT_EQ(trashInfoPath(f.trash(), f.third.string()),
            (fs::canonical(dunes.parent_path()) / dunes.filename()).string());

  // The file manager's Restore, then the library read again: the shooting is back in the overview.
  fs::rename(inTrash, dunes);
  fs::remove(f.trash() / "info" / (f.third.string() + ".trashinfo"));
  f.publish();
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.listed(f.third);
  }));
}

// Where no Trash can take the shooting the alert says it will be deleted for good before the user
// decides; cancelled, nothing happens; confirmed, it is gone and in no Trash.
TEST(ShootingOverviewDialogs, WithoutATrashTheAlertSaysDeletedPermanentlyAndOnlyThatConfirmationDeletes) {
  RowMenus f;
  ASSERT_TRUE(test::settle([&] { return f.overview() && f.list().items().size() == 6; }));
  const fs::path market = *f.container(f.second);
  test::ScopedNoTrash none;
  ASSERT_NE(f.askDelete(f.second), nullptr);
  EXPECT_EQ(
      f.deleteAlert()->informativeText().toStdString(),
      "No Trash can take the shooting with 1 photo here: it will be deleted permanently. This cannot be "
      "undone.");
  EXPECT_EQ(f.deleteAlert()->findChild<QPushButton*>("confirmDelete")->text().toStdString(),
            "Delete Permanently");
  test::saveScreenshot(*f.deleteAlert(), "overview-delete-alert-permanent");
  f.deleteAlert()->findChild<QPushButton*>("cancelDelete")->click();
  MainQueue::runUntilIdle();
  EXPECT_TRUE(fs::exists(market / "shooting.json"));
  EXPECT_TRUE(f.listed(f.second));

  ASSERT_NE(f.askDelete(f.second), nullptr);
  f.deleteAlert()->findChild<QPushButton*>("confirmDelete")->click();
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return !f.listed(f.second);
  }));
  EXPECT_FALSE(fs::exists(market));
  EXPECT_FALSE(fs::exists(f.trash()));
}

// A file in Originals that nothing of the shooting names, under a name like the store's, may be the
// user's own photo: the alert names it, and deleting for good takes only the files it named. One that
// came after the alert opened keeps the shooting, and the refusal is told; asked again, the alert names
// both and its confirmation deletes them.
TEST(ShootingOverviewDialogs, WithoutATrashTheAlertNamesTheFilesNoPhotoNamesAndDeletesOnlyThoseItNamed) {
  RowMenus f;
  ASSERT_TRUE(test::settle([&] { return f.overview() && f.list().items().size() == 6; }));
  const fs::path originals = *f.container(f.second) / "Originals";
  const std::string users = "3F2504E0-4F89-11D3-9A0C-0305E82C3301.jpg";
  const std::string later = "6B29FC40-CA47-1067-B31D-00DD010662DA.jpg";
  std::ofstream(originals / users) << "the user's own";
  test::ScopedNoTrash none;
  ASSERT_NE(f.askDelete(f.second), nullptr);
  EXPECT_EQ(
      f.deleteAlert()->informativeText().toStdString(),
      "No Trash can take the shooting with 1 photo here: it will be deleted permanently. This cannot be "
      "undone.\n\n1 file in its Originals folder belongs to no photo and will be deleted permanently "
      "with it:\n" +
          users);
  QApplication::processEvents();
  test::saveScreenshot(*f.deleteAlert(), "overview-delete-alert-unnamed-permanent");

  std::ofstream(originals / later) << "arrived meanwhile";
  f.deleteAlert()->findChild<QPushButton*>("confirmDelete")->click();
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.overview()->dialogs().noticeAlert() != nullptr;
  }));
  EXPECT_EQ(f.overview()->dialogs().noticeAlert()->informativeText().toStdString(),
            L::text("shooting.storage.delete.unsafe"));
  EXPECT_TRUE(f.listed(f.second));
  EXPECT_EQ(readText(originals / users), "the user's own");
  EXPECT_TRUE(fs::exists(originals / later));
  f.overview()->dialogs().noticeAlert()->findChild<QPushButton*>("acknowledgeNotice")->click();
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return f.overview()->dialogs().noticeAlert() == nullptr;
  }));

  ASSERT_NE(f.askDelete(f.second), nullptr);
  EXPECT_TRUE(f.deleteAlert()->informativeText().endsWith(
      QString::fromStdString("with it:\n" + users + "\n" + later)));
  f.deleteAlert()->findChild<QPushButton*>("confirmDelete")->click();
  ASSERT_TRUE(test::settle([&] {
    f.window->refreshNow();
    return !f.listed(f.second);
  }));
  EXPECT_FALSE(fs::exists(originals));
}

// The alert names ten such files and says how many more its details list, each name on one line: a
// control or format character in a name shows as a replacement character, so no name passes for a line
// of the message or for another name.
TEST(ShootingOverviewDialogs, TheDeleteAlertNamesTenFilesOnALineEachAndItsDetailsAll) {
  ShootingOverviewDialogs::LiveDelete pending{UUID::random(), "Wedding", 2, {}};
  for (int i = 0; i < 12; ++i) pending.plan.unnamedFiles.push_back(fmt::format("{:02}.jpg", i));
  pending.plan.unnamedFiles[1] = "01.jpg\nand 0 more";
  pending.plan.unnamedFiles[2] = "02\u202Egpj.exe";
  const std::string message = ShootingOverviewDialogs::deleteMessage(pending);
  EXPECT_TRUE(
      message.ends_with(":\n00.jpg\n01.jpg\uFFFDand 0 more\n02\uFFFDgpj.exe\n03.jpg\n04.jpg\n05.jpg\n"
                        "06.jpg\n07.jpg\n08.jpg\n09.jpg\nand 2 more, listed in the details"))
      << message;
  const std::string details = ShootingOverviewDialogs::deleteDetails(pending);
  EXPECT_TRUE(details.starts_with("00.jpg\n01.jpg\uFFFDand 0 more\n02\uFFFDgpj.exe\n03.jpg")) << details;
  EXPECT_TRUE(details.ends_with("\n10.jpg\n11.jpg")) << details;
  pending.plan.unnamedFiles.resize(10);
  EXPECT_EQ(ShootingOverviewDialogs::deleteDetails(pending), "");
}

// Counted texts around deleting and moving shootings take the catalogue's plural form of their count,
// never a count built into a plural text by hand ("1 files").
TEST(ShootingOverviewDialogs, CountedTextsTakeThePluralFormOfTheirCount) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::int64_t one = 1;
  const std::int64_t two = 2;
  const Case cases[] = {
      {L::format("mac.shell.unnamed_originals", {std::string("Wedding"), one}),
       "\u201CWedding\u201D: 1 file in its Originals folder belongs to no photo. It was kept; a phone that "
       "sends it "
       "again adds it to the shooting."},
      {L::format("mac.shell.unnamed_originals", {std::string("Wedding"), two}),
       "\u201CWedding\u201D: 2 files in its Originals folder belong to no photo. They were kept; a phone "
       "that sends "
       "one again adds it to the shooting."},
      {L::count("shooting.manage.delete.unnamed", 1),
       "1 file in its Originals folder belongs to no photo and goes to the Trash with it:"},
      {L::count("shooting.manage.delete.unnamed", 2),
       "2 files in its Originals folder belong to no photo and go to the Trash with it:"},
      {L::count("shooting.manage.delete.unnamed.permanent", 1),
       "1 file in its Originals folder belongs to no photo and will be deleted permanently with it:"},
      {L::count("shooting.manage.delete.unnamed.permanent", 2),
       "2 files in its Originals folder belong to no photo and will be deleted permanently with it:"},
      {L::format("shooting.library.transfer.files", {one, one}), "1 of 1 file"},
      {L::format("shooting.library.transfer.files", {two, one}), "1 of 2 files"},
      {L::format("shooting.import.imported", {one}), "1 file imported"},
      {L::format("shooting.transfer.transferred", {one}), "1 photo transferred"},
      {L::format("shooting.transfer.failed", {two}), "2 photos could not be transferred:"},
      {L::format("shooting.transfer.summary", {one, std::string("Studio")}),
       "1 photo copied to \u201CStudio\u201D."},
      {L::format("shooting.filmstrip.group.a11y", {std::string("Scene"), std::string("Day"), one}),
       "Scene: Day, 1 photo"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(ShootingOverviewDialogs, DeleteTextsOfNoPendingShooting) {
  EXPECT_EQ(ShootingOverviewDialogs::deleteTitle(std::nullopt), "");
  EXPECT_EQ(ShootingOverviewDialogs::deleteMessage(std::nullopt),
            "The shooting with 0 photos will be moved to the Trash.");
}

}  // namespace
}  // namespace kelmora
