// Guards against a completed session's header that shows the running status, a rename that never
// reaches the session index, and a clean session deletion that leaves the review open (or a refused one
// that closes it).
#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHeader.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"

namespace kelmora {
namespace {

// The line takes its month name from the default QLocale, which is shared by the whole process, so
// the test swaps it only while the text is made.
TEST(ShootingLiveViewSession, TheCompletedSummaryNamesItsMonthInTheUsersLanguage) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  ShootingWorkspaceHeaderFacts facts;
  ShootingSessionWire wire;
  // Noon keeps the date on the 14th in time zones from twelve hours behind UTC to just under
  // twelve ahead.
  wire.startedAt = Date::fromSecondsSince1970(1'773'489'600);  // 14 March 2026, 12:00 UTC
  wire.state = ShootingSessionState::completed;
  facts.session = wire;
  const std::string line = facts.completedSessionLine();
  // Put back before the check, so that the tests after this one run in the locale they started
  // with.
  QLocale::setDefault(previous);
  EXPECT_TRUE(line.starts_with("14 M\u00E4rz 2026")) << line;
}

TEST(ShootingLiveViewSession, ACompletedSessionShowsItsSummaryIsRenamedAndACleanDeletionClosesTheReview) {
  test::WorkspaceShootingFixture f;
  // The index is shared by the whole process and may hold records of other tests; the random
  // session ID below tells this record from them.
  ShootingSessionIndex& index = ShootingSessionIndex::shared();
  ShootingSessionWire wire;
  wire.sessionID = UUID::random();
  wire.startedAt = Date::now();
  wire.sourceDisplayName = "Anna's iPhone";
  wire.destinationID = "Pictures";
  wire.state = ShootingSessionState::completed;
  index.noteCompleted(wire, Date::now(), "Pictures", 0);
  // The index takes the record in its own time, so the test waits for it; the view finds no
  // current record before that.
  ASSERT_TRUE(test::settle([&] {
    for (const auto& record : index.sessions().value()) {
      if (record.sessionID == wire.sessionID) return true;
    }
    return false;
  }));
  auto& model = *f.adapter->workspaceModel();
  model.showSession(wire);

  ShootingWorkspaceHost::Sources sources{
      f.adapter->workspaceAssembly(), &f.adapter->service(), &f.adapter->live(), &index, {}};
  ShootingWorkspaceHost host(ShootingWorkspaceHost::makeInputs(sources), f.defaults, nullptr,
                             test::plainLiveViewParts());
  host.resize(1000, 600);
  host.show();
  ShootingLiveView& view = *host.view();
  view.refreshNow();
  ASSERT_TRUE(view.currentRecord());
  auto* title = view.header()->findChild<QLabel*>("workspaceTitle");
  auto* status = view.header()->findChild<QLabel*>("workspaceStatus");
  ASSERT_TRUE(title && status);
  // The record has no custom title yet, so the header shows the text for an unnamed session.
  EXPECT_EQ(title->text().toStdString(), L::text("shooting.history.unnamed"));
  // Checked from both ends only, since the start date in the middle depends on the clock and the
  // locale. The closing count is the 0 given to noteCompleted.
  const std::string summary = status->text().toStdString();
  EXPECT_TRUE(summary.starts_with(L::text("shooting.history.completed") + " \u00B7 ")) << summary;
  EXPECT_TRUE(summary.ends_with(" \u00B7 Anna's iPhone \u00B7 " + L::count("shooting.history.photos", 0)))
      << summary;
  EXPECT_FALSE(view.header()->findChild<QWidget*>("liveMark")->isVisible()) << "no live mark once completed";

  view.presentRename();
  auto* rename = qobject_cast<QDialog*>(view.presented("renameAlert"));
  ASSERT_NE(rename, nullptr);
  // The blanks at both ends must be gone from the stored title, while the ampersand, which Qt
  // reads as a shortcut mark in some texts, must come back unchanged.
  rename->findChild<QLineEdit*>("renameField")->setText("  Kim & Alex  ");
  rename->accept();
  // The new name is read back from the record, not from the dialog, so this passes only once the
  // rename has reached the index.
  ASSERT_TRUE(test::settle([&] {
    auto record = view.currentRecord();
    return record && record->customTitle() == "Kim & Alex";
  }));
  view.refreshNow();
  EXPECT_EQ(title->text().toStdString(), "Kim & Alex");

  // Without files the deletion is clean: the review closes at once when the session may be deleted and
  // stays (nothing deleted) when the removal refuses it.
  const bool deletable =
      !f.adapter->workspaceAssembly()->removal()->deletableSessionIDs({wire.sessionID}).empty();
  view.presentSessionDelete();
  auto* remove = qobject_cast<QMessageBox*>(view.presented("deleteSessionAlert"));
  ASSERT_NE(remove, nullptr);
  ASSERT_TRUE(remove->defaultButton());
  EXPECT_EQ(remove->buttonRole(remove->defaultButton()), QMessageBox::RejectRole) << "Return deletes nothing";
  remove->findChild<QAbstractButton*>("deleteSessionFiles")->click();
  EXPECT_EQ(view.presented("deleteSessionAlert"), nullptr);
  // No summary in either case, as there were no files whose deletion could fail.
  EXPECT_EQ(view.deletionSummary(), std::nullopt);
  EXPECT_EQ(model.session.value().has_value(), !deletable);

  // A session the index no longer holds is renamed from an empty field, not from the last text typed.
  model.showSession(wire);
  index.remove({wire.sessionID});
  ASSERT_TRUE(test::settle([&] { return !view.currentRecord(); }));
  view.presentRename();
  auto* again = qobject_cast<QDialog*>(view.presented("renameAlert"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->findChild<QLineEdit*>("renameField")->text().toStdString(), "");
  again->reject();
  model.showSession(std::nullopt);
}

}  // namespace
}  // namespace kelmora
