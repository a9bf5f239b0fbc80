// Guards the session menu against entries offered where they cannot work (delete without a record the
// model lets go, change for a completed review), a destination named as a shortcut, and an open entry
// that keeps the destination held or opens another folder.
#include "Mac/Workspace/Views/ShootingSessionMenu.hpp"

#include <QMenu>
#include <QToolButton>

#include "Mac/Foundation/L.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHeader.hpp"
#include "tests/Mac/Workspace/Views/ShootingActionViewsFixture.hpp"

namespace kelmora {
namespace {

QStringList titles(const QMenu& menu) {
  QStringList out;
  for (QAction* action : menu.actions()) out << (action->isSeparator() ? QString("-") : action->text());
  return out;
}

QString catalog(const char* key) {
  return QString::fromStdString(L::text(key));
}

class ShootingSessionMenuTest : public test::ShootingActionViewsTest {};

TEST_F(ShootingSessionMenuTest, EntriesOfALibraryReviewAndTheOpenFolder) {
  std::vector<std::string> drafts;
  std::vector<std::filesystem::path> opened;
  int releases = 0;
  int manages = 0;
  inputs.onManageDestination = [&] { ++manages; };
  ShootingSessionMenuActions actions;
  actions.beginRename = [&](const std::string& draft) { drafts.push_back(draft); };
  actions.prepareDestination = [&]() -> std::optional<ShootingHeldDestination> {
    return ShootingHeldDestination{library / "Out", [&] { ++releases; }};
  };
  actions.openFolder = [&](const std::filesystem::path& folder) { opened.push_back(folder); };
  model().noteDestinationLabel(std::string("Pictures & More"));

  QMenu menu(window.get());
  fillShootingSessionMenu(&menu, context, actions);
  // No save-to-folder session: no record, so no delete entry.
  EXPECT_EQ(titles(menu),
            (QStringList{catalog("shooting.history.rename"), "-", catalog("shooting.mac.destination")}));
  QMenu* destination = menu.actions().last()->menu();
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(titles(*destination),
            (QStringList{"Pictures && More", catalog("shooting.mac.open"), catalog("shooting.mac.change")}));

  menu.actions().first()->trigger();
  EXPECT_EQ(drafts, (std::vector<std::string>{""}));
  destination->actions()[0]->trigger();
  destination->actions()[1]->trigger();
  EXPECT_EQ(releases, 2);
  EXPECT_EQ(opened, (std::vector<std::filesystem::path>{library / "Out", library / "Out"}));
  destination->actions()[2]->trigger();
  EXPECT_EQ(manages, 1);

  actions.prepareDestination = [] { return std::optional<ShootingHeldDestination>(); };
  model().noteDestinationLabel(std::string());
  fillShootingSessionMenu(&menu, context, actions);
  destination = menu.actions().last()->menu();
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(titles(*destination),
            (QStringList{catalog("shooting.mac.open"), catalog("shooting.mac.change")}));
  destination->actions()[0]->trigger();  // unavailable: nothing opens, nothing is said
  EXPECT_EQ(opened.size(), 2u);
}

// The button the workspace header shows, filled as the window fills it.
TEST_F(ShootingSessionMenuTest, TheHeadersActionsButtonIsNamedAndFillsItsMenuAsItOpens) {
  auto* header = new ShootingWorkspaceHeader(window.get());
  header->fillSessionMenu = [&](QMenu* menu) { fillShootingSessionMenu(menu, context); };
  QToolButton* button = header->sessionMenuButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->size(), QSize(28, 24));
  EXPECT_EQ(button->accessibleName(), catalog("shooting.workspace.actions"));
  ASSERT_NE(button->menu(), nullptr);
  EXPECT_TRUE(button->menu()->actions().isEmpty());
  Q_EMIT button->menu()->aboutToShow();
  ASSERT_FALSE(button->menu()->actions().isEmpty());
  EXPECT_EQ(button->menu()->actions().first()->text(), catalog("shooting.history.rename"));
}

TEST_F(ShootingSessionMenuTest, ACompletedReviewOffersDeleteButNoChange) {
  ShootingSessionWire wire;
  wire.sessionID = UUID::random();
  wire.startedAt = Date::fromSecondsSince1970(1'700'000'000);
  wire.sourceDeviceID = "phone-1";
  wire.destinationID = "dest-1";
  index->noteStarted(wire, "Pictures");
  index->noteCompleted(wire, wire.startedAt.addingSeconds(60), "Pictures", 0);
  index->rename(wire.sessionID, std::string_view("  Studio day "));
  MainQueue::runUntilIdle();
  std::optional<ShootingSessionRecord> record;
  for (const auto& entry : index->records()) {
    if (entry.sessionID == wire.sessionID) record = entry;
  }
  ASSERT_TRUE(record);
  ASSERT_TRUE(topics().history()->presentCompletedSession(*record));
  MainQueue::runUntilIdle();

  std::vector<std::string> drafts;
  int deletes = 0;
  ShootingSessionMenuActions actions;
  actions.beginRename = [&](const std::string& draft) { drafts.push_back(draft); };
  actions.requestDelete = [&] { ++deletes; };
  QMenu menu(window.get());
  fillShootingSessionMenu(&menu, context, actions);
  const QStringList shown = titles(menu);
  ASSERT_GE(shown.size(), 3);
  EXPECT_EQ(shown.mid(0, 3),
            (QStringList{catalog("shooting.history.rename"), "-", catalog("shooting.history.delete")}));
  menu.actions()[0]->trigger();
  menu.actions()[2]->trigger();
  EXPECT_EQ(drafts, (std::vector<std::string>{"Studio day"}));  // the trimmed title
  EXPECT_EQ(deletes, 1);
  if (QMenu* destination = menu.actions().last()->menu()) {
    EXPECT_FALSE(titles(*destination).contains(catalog("shooting.mac.change")));
  } else {
    EXPECT_TRUE(model().destinationLabel.value().empty());  // nothing to name: no submenu at all
  }
}

}  // namespace
}  // namespace kelmora
