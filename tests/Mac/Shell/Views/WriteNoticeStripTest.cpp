// Guards against a change that does not reach the disk while nobody is told: the notice of unsaved
// changes laid out beneath the shooting's workspace, which covers it while the user works there (the
// very place the failed change came from), shown on one page only, or not telling that the changes
// were written after all once the disk takes them again.
#include "Mac/Shell/Views/WriteNoticeStrip.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cerrno>

#include "Mac/Foundation/L.hpp"
#include "Mac/Store/ShootingSelectionRepair.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "tests/Mac/Shell/Views/AssembledWindowFixture.hpp"
#include "tests/Support/FileSystem/ScopedFileFault.hpp"

namespace kelmora::write_notice_strip {
namespace {

const Date kWrittenAt = Date::fromSecondsSince1970(1'798'000'000);

// The few turns of the main queue and the event loop in which what the store posts reaches the screen;
// no timer of the window's own is waited for.
void nextTurns() {
  for (int turn = 0; turn < 3; ++turn) {
    MainQueue::runUntilIdle();
    QApplication::processEvents();
  }
}

// The shown notice whose text is `text`, where the user sees it: nothing of the window lies over its
// middle (the workspace laid over the pages would).
bool noticeSeen(QWidget& window, const std::string& text) {
  for (QLabel* label : window.findChildren<QLabel*>("noticeMessage")) {
    if (!label->isVisible() || label->text().toStdString() != text) continue;
    QWidget* top = window.childAt(label->mapTo(&window, label->rect().center()));
    if (top == label || label->isAncestorOf(top)) return true;
  }
  return false;
}

struct WrittenAfterAll : test::AssembledWindow {
  static MacMainWindowModel::Environment environment() {
    MacMainWindowModel::Environment environment;
    environment.now = [] { return kWrittenAt; };
    return environment;
  }
  WrittenAfterAll() : AssembledWindow(QSize(1180, 760), environment()) {}

  std::filesystem::path container() const {
    return adapter->live().store().root() / "Shootings" / shootingID.string();
  }
  // A change in the open shooting that writes its record: it selects a reference.
  bool change() {
    return adapter->live().store().selectionRepair().selectReference(shootingID, UUID::random());
  }
};

TEST(WriteNoticeStrip, AChangeTheDiskRefusesIsToldOnEveryPageUntilItIsWrittenAfterAll) {
  WrittenAfterAll f;
  ASSERT_TRUE(f.openShooting(f.shootingID));
  const std::string unsaved =
      L::format("shooting.storage.unsaved.failed", {std::string("\u201cWedding\u201d")});
  {
    test::ScopedFileFault full({FileOperation::write, ENOSPC, f.container().string()});
    ASSERT_FALSE(f.change());
    nextTurns();
    EXPECT_TRUE(noticeSeen(*f.window, unsaved)) << "told over the workspace the change was made in";
    f.shoot(*f.window, "write-notice-unsaved-workspace");

    // The overview and the receive page tell it too.
    f.window->model().exitShootingWorkspace();
    nextTurns();
    ASSERT_FALSE(f.window->model().showingShootingWorkspace());
    EXPECT_TRUE(noticeSeen(*f.window, unsaved)) << "on the overview";
    f.window->model().showMainSection(MacMainMode::receive);
    nextTurns();
    EXPECT_TRUE(noticeSeen(*f.window, unsaved)) << "on the receive page";
    f.shoot(*f.window, "write-notice-unsaved-receive");
    ASSERT_TRUE(f.openShooting(f.shootingID));
    nextTurns();
    EXPECT_TRUE(noticeSeen(*f.window, unsaved)) << "over the workspace opened again";
  }
  // The store's retry, as its timer runs it, now that the disk takes the write.
  EXPECT_TRUE(f.adapter->live().store().unsaved().retryUnsaved().empty());
  nextTurns();
  EXPECT_FALSE(noticeSeen(*f.window, unsaved));
  const std::string saved = L::format("shooting.storage.saved.message",
                                      {std::string("\u201cWedding\u201d"), L::formatTime(kWrittenAt)});
  EXPECT_TRUE(noticeSeen(*f.window, saved)) << "the notice says it was written, and when";
  f.shoot(*f.window, "write-notice-saved-workspace");
  auto* ok = f.window->writeNotices()->findChild<QPushButton*>("dismissSavedNotice");
  ASSERT_NE(ok, nullptr);
  ok->click();
  nextTurns();
  EXPECT_FALSE(f.window->writeNotices()->isVisible());
  // The workspace takes back the room the notice had.
  EXPECT_EQ(f.window->workspaceLayer()->geometry(), f.window->centralWidget()->rect());
}

}  // namespace
}  // namespace kelmora::write_notice_strip
