// Guards against a library-copy sheet that shows the wrong fill (over-full, or empty when only files
// are counted), lets Escape or Return take a decision the user did not make (closing while copying or
// asking, deleting the original on Return), offers a Reveal with nothing to show, keeps Cancel live
// after it was pressed, is not shown over the overview while a copy runs in the real window, or can be
// resized.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Overview/Views/ShootingOverviewDialogs.hpp"
#include "Mac/Overview/Views/ShootingTransferSheetView.hpp"
#include "tests/Mac/Overview/Views/OverviewWindowFixture.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Kind = ShootingTransferSheet::Phase::Kind;
using Phase = ShootingTransferSheet::Phase;

ShootingTransferSheet sheetIn(Phase phase, const std::string& path = "/nowhere/Archive.kelmoralibrary") {
  ShootingTransferSheet sheet;
  sheet.phase = std::move(phase);
  sheet.shootingName = "Harbour <b>at</b> dawn";
  sheet.libraryName = "Archive";
  sheet.destinationPath = path;
  return sheet;
}

TEST(ShootingTransferSheetView, TheBarFillsByBytesElseFilesAndNeverBeyondFull) {
  const std::vector<std::pair<ShootingTransferProgress, double>> cases = {
      {{0, 0, 1, 4}, 0.25},   // no byte total: files
      {{0, 0, 0, 0}, 0.0},    // nothing known: empty
      {{15, 10, 1, 4}, 1.0},  // more copied than the total: full, not more
      {{5, 10, 4, 4}, 0.5},   // bytes win over files
      {{0, 0, 3, -0}, 0.0},
  };
  for (const auto& [progress, fill] : cases) {
    EXPECT_DOUBLE_EQ(ShootingTransferSheetView::fraction(progress), fill)
        << progress.bytesCopied << "/" << progress.bytesTotal << " " << progress.filesCopied << "/"
        << progress.filesTotal;
  }
}

// A sheet with counting actions.
struct Sheet : ::testing::Test {
  int cancels = 0, keeps = 0, deletes = 0, dismisses = 0, reveals = 0;
  std::unique_ptr<ShootingTransferSheetView> view;
  void SetUp() override {
    ShootingTransferSheetView::Actions actions;
    actions.onCancel = [this] { ++cancels; };
    actions.onKeep = [this] { ++keeps; };
    actions.onDelete = [this] { ++deletes; };
    actions.onDismiss = [this] { ++dismisses; };
    actions.onReveal = [this] { ++reveals; };
    view = std::make_unique<ShootingTransferSheetView>(std::move(actions));
  }
  void show(const ShootingTransferSheet& sheet) {
    view->setTransfer(sheet);
    view->show();
    QApplication::setActiveWindow(view.get());
    QApplication::processEvents();
  }
  QPushButton* button(const char* name) { return view->findChild<QPushButton*>(name); }
  QString heading() { return view->findChild<QLabel*>("transferHeading")->text(); }
};

TEST_F(Sheet, CopyingCancelsOnceAndNeitherEscapeNorAProgressReportClosesOrRebuildsIt) {
  show(sheetIn(Phase::copying({512, 2048, 1, 4})));
  EXPECT_EQ(heading().toStdString(), L::text("shooting.library.transfer.title"));
  EXPECT_EQ(view->findChild<QLabel*>("transferShootingName")->textFormat(), Qt::PlainText);
  EXPECT_EQ(view->findChild<QProgressBar*>("transferProgress")->value(), 250);
  QPushButton* cancel = button("transferCancel");
  ASSERT_NE(cancel, nullptr);
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_EQ(dismisses + cancels, 0) << "no closing while the copy runs";

  view->setTransfer(sheetIn(Phase::copying({2048, 2048, 4, 4})));
  EXPECT_EQ(button("transferCancel"), cancel) << "a report moves the bar, the rows stay";
  EXPECT_EQ(view->findChild<QProgressBar*>("transferProgress")->value(), 1000);
  EXPECT_NE(view->findChild<QLabel*>("transferFiles")->text().indexOf("4"), -1);
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_EQ(cancels, 1);

  show(sheetIn(Phase::cancelling({2048, 2048, 4, 4})));
  EXPECT_EQ(heading().toStdString(), L::text("shooting.library.transfer.cancelling.title"));
  EXPECT_FALSE(button("transferCancel")->isEnabled());
  QTest::mouseClick(button("transferCancel"), Qt::LeftButton);
  EXPECT_EQ(cancels, 1) << "a second press does nothing";
  test::saveScreenshot(*view, "library-sheet-cancelling");
}

TEST_F(Sheet, ReturnKeepsBothWhileDeletingTheOriginalNeedsAClick) {
  show(sheetIn(Phase::of(Kind::confirm)));
  EXPECT_EQ(heading().toStdString(), L::text("shooting.library.transfer.success.title"));
  QTest::keyClick(view.get(), Qt::Key_Escape);
  EXPECT_EQ(dismisses, 0);
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_EQ(keeps, 1);
  EXPECT_EQ(deletes, 0);
  button("transferDelete")->setFocus();
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_EQ(deletes, 0) << "focus does not make the destructive button the default";
  QTest::mouseClick(button("transferDelete"), Qt::LeftButton);
  EXPECT_EQ(deletes, 1);
  test::saveScreenshot(*view, "library-sheet-confirm");
}

TEST_F(Sheet, FailuresCloseOnEscapeOrOKAndRevealOnlyWhatExists) {
  test::TempDir dir;
  const fs::path library = dir / "Archive.kelmoralibrary";
  fs::create_directories(library / "Shootings");
  const std::string staging = (library / "Shootings" / ".migrating-x" / "gone").string();

  struct Case {
    Phase phase;
    std::string path;
    std::string_view title;
    bool reveal;
  };
  const std::vector<Case> cases = {
      {Phase::of(Kind::failed), library.string(), "shooting.library.transfer.failed.title", false},
      {Phase::of(Kind::deleteFailed), library.string(), "shooting.library.transfer.deleteFailed.title",
       false},
      // The staging folder and its parent are gone, the library is there: Reveal shows it.
      {Phase::cancelCleanupFailed(staging), library.string(), "shooting.library.transfer.cancelFailed.title",
       true},
      // Nothing of it exists: no Reveal.
      {Phase::cancelCleanupFailed("/nowhere/a/b"), "/nowhere/Lib.kelmoralibrary",
       "shooting.library.transfer.cancelFailed.title", false},
  };
  for (const auto& c : cases) {
    dismisses = 0;
    show(sheetIn(c.phase, c.path));
    EXPECT_EQ(heading().toStdString(), L::text(c.title));
    EXPECT_EQ(button("transferReveal") != nullptr, c.reveal) << c.path;
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(dismisses, 1) << c.title;
    QTest::mouseClick(button("transferOK"), Qt::LeftButton);
    EXPECT_EQ(dismisses, 2) << c.title;
  }
  EXPECT_EQ(cancels + keeps + deletes, 0);
}

TEST(ShootingTransferSheetClosing, ClosingFromOutsideAsksOneActionByPhase) {
  using Closing = ShootingOverviewDialogs::TransferClosing;
  const std::vector<std::pair<std::optional<ShootingTransferSheet>, Closing>> cases = {
      {std::nullopt, Closing::dismiss},
      {sheetIn(Phase::copying({})), Closing::cancel},
      {sheetIn(Phase::cancelling({})), Closing::nothing},
      {sheetIn(Phase::cancelCleanupFailed("/x")), Closing::dismiss},
      {sheetIn(Phase::of(Kind::confirm)), Closing::keep},
      {sheetIn(Phase::of(Kind::failed)), Closing::dismiss},
      {sheetIn(Phase::of(Kind::deleteFailed)), Closing::dismiss},
  };
  for (const auto& [transfer, closing] : cases) {
    EXPECT_EQ(ShootingOverviewDialogs::closingAction(transfer), closing);
  }
}

// The real window: a shooting moved to another library from the overview shows the sheet until the
// user keeps both, and the rows then list the kept copy.
struct LibrarySheet : test::OverviewWindowFixture {
  UUID harbour;
  fs::path archive;
  LibrarySheet() {
    harbour = addShooting("Harbour", Date::now(), 2, 200);
    archive = sandbox.home() / "Archive.kelmoralibrary";
    EXPECT_TRUE(LibraryManifestStorage::ensure(archive));
    publish();
    showWindow();
  }
  ShootingTransferSheetView* sheet() { return overview()->dialogs().transferSheet(); }
  bool phaseIs(Kind kind) {
    return test::settle(
        [&] { return sheet() != nullptr && sheet()->transfer() && sheet()->transfer()->phase.kind == kind; });
  }
};

// Over the overview the sheet is 520 wide and exactly as tall as its phase, minimum and maximum size
// alike: a height left free made it a resizable window, which a window manager framed with a resize
// handle, a thin strip under it.
TEST(ShootingTransferSheetWindow, TheSheetIsAsLargeAsItsPhaseSoNoResizeHandle) {
  LibrarySheet f;
  f.adapter->live().shootingActions().moveLiveShootingToLibrary(f.harbour, f.archive);
  ASSERT_TRUE(f.phaseIs(Kind::confirm));
  QApplication::processEvents();
  ShootingTransferSheetView& sheet = *f.sheet();
  EXPECT_EQ(sheet.minimumSize(), sheet.maximumSize());
  EXPECT_EQ(sheet.width(), 520);
  EXPECT_EQ(sheet.height(), sheet.sizeHint().height());
  sheet.findChild<QPushButton*>("transferKeep")->click();
  ASSERT_TRUE(test::settle([&] { return f.sheet() == nullptr; }));
}

TEST(ShootingTransferSheetWindow, AMoveShowsTheSheetOverTheOverviewUntilTheUserKeepsBoth) {
  LibrarySheet f;
  f.adapter->live().shootingActions().moveLiveShootingToLibrary(f.harbour, f.archive);
  ASSERT_TRUE(f.phaseIs(Kind::confirm))
      << (f.sheet() && f.sheet()->transfer() ? static_cast<int>(f.sheet()->transfer()->phase.kind) : -1);
  EXPECT_TRUE(f.sheet()->isVisible());
  EXPECT_EQ(f.sheet()->windowModality(), Qt::WindowModal);
  EXPECT_NE(f.sheet()->findChild<QLabel*>("transferPath")->text().indexOf("Archive.kelmoralibrary"), -1);
  test::saveScreenshot(*f.sheet(), "library-sheet-over-overview");
  QPushButton* keep = f.sheet()->findChild<QPushButton*>("transferKeep");
  ASSERT_NE(keep, nullptr);
  EXPECT_TRUE(keep->isVisible()) << "the rows of a new phase are shown on a sheet already open";
  keep->click();
  ASSERT_TRUE(test::settle([&] { return f.sheet() == nullptr; }))
      << static_cast<int>(f.sheet()->transfer()->phase.kind);
  EXPECT_TRUE(f.adapter->live().store().session(f.harbour)) << "keeping both leaves the source";
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(f.archive / "Shootings")) copies += entry.is_directory();
  EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace kelmora
