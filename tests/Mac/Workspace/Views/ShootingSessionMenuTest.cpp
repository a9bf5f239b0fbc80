// Guards the session menu against entries offered where they cannot work (delete without a record the
// model lets go, change for a completed review), a destination named as a shortcut, and an open entry
// that keeps the destination held or opens another folder.
#include "Mac/Workspace/Views/ShootingSessionMenu.hpp"

#include <QMenu>

#include "Mac/Foundation/L.hpp"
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
  model().destinationLabel = std::string("Pictures & More");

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
  model().destinationLabel = std::string();
  fillShootingSessionMenu(&menu, context, actions);
  destination = menu.actions().last()->menu();
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(titles(*destination),
            (QStringList{catalog("shooting.mac.open"), catalog("shooting.mac.change")}));
  destination->actions()[0]->trigger();  // unavailable: nothing opens, nothing is said
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
}  // namespace kelmora
