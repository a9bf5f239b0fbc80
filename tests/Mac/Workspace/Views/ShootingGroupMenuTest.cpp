// Guards the group menu against assignments that cannot be undone to the groups the photos had, an
// undo step registered for an assignment that never happened (or for the part that did not), labels
// that name a group not every photo is in, group names read as menu shortcuts, and a new-group sheet
// that can be resized.
#include "Mac/Workspace/Views/ShootingGroupMenu.hpp"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Mac/Workspace/Views/ShootingGroupMenuSheet.hpp"
#include "tests/Mac/Workspace/Views/ShootingActionViewsFixture.hpp"

namespace kelmora {
namespace {

using IDSet = std::set<std::string>;

struct Call {
  IDSet ids;
  std::optional<UUID> group;
  bool operator==(const Call&) const = default;
};

class ShootingGroupMenuTest : public test::ShootingActionViewsTest {
 protected:
  UUID ceremony = UUID::random();
  UUID party = UUID::random();
  std::vector<Call> calls;
  // Photos the host refuses to move (a store that cannot write them).
  IDSet refused;

  void SetUp() override {
    test::ShootingActionViewsTest::SetUp();
    inputs.liveGroups = {{ceremony, "Ceremony", 0}, {party, "Party & Dance", 0}};
    // Like the receiver: moves what it may and answers the photos whose group changed.
    inputs.onAssignLiveGroup = [this](const IDSet& photos, std::optional<UUID> to) {
      calls.push_back({photos, to});
      IDSet moved;
      for (const auto& id : photos) {
        if (!refused.contains(id) && group(id) != to) moved.insert(id);
      }
      if (!moved.empty()) model().applyLiveGroupAssignment(moved, to);
      return moved;
    };
    model().applyLiveGroupAssignment({ids[0], ids[1]}, ceremony);
  }

  QAction* entry(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
      if (action->text() == title) return action;
    }
    return nullptr;
  }
  std::optional<UUID> group(const std::string& id) { return item(id).liveGroupID; }
};

TEST_F(ShootingGroupMenuTest, AssignmentIsUndoneToEachPhotosGroupAndRedone) {
  QMenu menu(window.get());
  const IDSet three{ids[0], ids[1], ids[2]};
  fillShootingGroupMenu(&menu, context, three);
  EXPECT_EQ(menu.title().toStdString(), L::text("shooting.workspace.mixed"));
  ASSERT_NE(entry(menu, QString::fromStdString(L::text("shooting.live.unassigned"))), nullptr);
  ASSERT_NE(entry(menu, "Ceremony"), nullptr);
  QAction* partyEntry = entry(menu, "Party && Dance");  // "&" is no shortcut mark
  ASSERT_NE(partyEntry, nullptr);

  partyEntry->trigger();
  for (const auto& id : three) EXPECT_EQ(group(id), party) << id;
  ASSERT_TRUE(undo->canUndo());
  EXPECT_EQ(undo->undoActionName(), L::text("undo.group"));
  calls.clear();
  undo->undo();
  EXPECT_EQ(group(ids[0]), ceremony);
  EXPECT_EQ(group(ids[1]), ceremony);
  EXPECT_EQ(group(ids[2]), std::nullopt);
  std::sort(calls.begin(), calls.end(),
            [](const Call& a, const Call& b) { return a.ids.size() > b.ids.size(); });
  EXPECT_EQ(calls, (std::vector<Call>{{{ids[0], ids[1]}, ceremony}, {{ids[2]}, std::nullopt}}));
  calls.clear();
  undo->redo();
  EXPECT_EQ(calls, (std::vector<Call>{{three, party}}));
  EXPECT_TRUE(undo->canUndo());
  EXPECT_FALSE(undo->canRedo());
}

TEST_F(ShootingGroupMenuTest, NoUndoStepForAnAssignmentThatDidNotHappen) {
  refused = {ids[0], ids[1], ids[2]};
  assignLiveGroupUndoably(context, {ids[0], ids[2]}, party);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_FALSE(undo->canUndo());

  // In part: only the photo that moved comes back.
  refused = {ids[1]};
  assignLiveGroupUndoably(context, {ids[0], ids[1]}, party);
  ASSERT_TRUE(undo->canUndo());
  calls.clear();
  undo->undo();
  EXPECT_EQ(calls, (std::vector<Call>{{{ids[0]}, ceremony}}));
  EXPECT_EQ(group(ids[0]), ceremony);

  inputs.onAssignLiveGroup = nullptr;  // without the host's function nothing happens at all
  assignLiveGroupUndoably(context, {ids[0]}, party);
  EXPECT_EQ(group(ids[0]), ceremony);
}

TEST_F(ShootingGroupMenuTest, LabelsAndTheDisabledMenu) {
  EXPECT_EQ(shootingLiveGroupLabel(model(), inputs.liveGroups, {ids[0], ids[1]}).toStdString(), "Ceremony");
  EXPECT_EQ(shootingLiveGroupLabel(model(), inputs.liveGroups, {ids[2], ids[3]}).toStdString(),
            L::text("shooting.live.unassigned"));
  EXPECT_EQ(shootingLiveGroupLabel(model(), {{party, "Party", 0}}, {ids[0], ids[1]}).toStdString(),
            L::text("shooting.live.unassigned"));  // a group no longer listed
  QMenu menu(window.get());
  fillShootingGroupMenu(&menu, context, {});
  EXPECT_FALSE(menu.isEnabled());
  EXPECT_EQ(menu.title().toStdString(), L::text("shooting.live.unassigned"));
  EXPECT_EQ(entry(menu, QString::fromStdString(L::text("shooting.live.group.new.menu"))), nullptr);
}

TEST_F(ShootingGroupMenuTest, NewGroupSheetSendsTheTrimmedNameAndReportsAFailure) {
  std::vector<std::pair<std::string, IDSet>> created;
  bool succeeds = true;
  inputs.onCreateLiveGroup = [&](const std::string& name, const IDSet& photos) {
    created.emplace_back(name, photos);
    return succeeds;
  };
  std::vector<std::string> summaries;
  ShootingGroupMenuOptions options;
  options.showSummary = [&](const std::string& message) { summaries.push_back(message); };
  window->show();
  QMenu menu(window.get());
  fillShootingGroupMenu(&menu, context, {ids[3]}, options);
  QAction* create = entry(menu, QString::fromStdString(L::text("shooting.live.group.new.menu")));
  ASSERT_NE(create, nullptr);
  // The entry carries the plus symbol beside its words.
  ASSERT_FALSE(create->icon().isNull());
  EXPECT_EQ(create->icon().pixmap(16, 16).toImage(), symbolIcon("plus").pixmap(16, 16).toImage());

  for (bool result : {true, false}) {
    succeeds = result;
    create->trigger();
    auto* sheet = shown<ShootingGroupMenuSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->nameField()->text().isEmpty());
    QTest::keyClicks(sheet->nameField(), "   ");
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    sheet->nameField()->setText("  Finals ");
    sheet->createButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(created,
            (std::vector<std::pair<std::string, IDSet>>{{"Finals", {ids[3]}}, {"Finals", {ids[3]}}}));
  EXPECT_EQ(summaries, (std::vector<std::string>{L::text("shooting.live.group.failed")}));
  EXPECT_FALSE(undo->canUndo());  // creating registers no undo step

  create->trigger();
  auto* sheet = shown<ShootingGroupMenuSheet>();
  ASSERT_NE(sheet, nullptr);
  sheet->cancelButton()->click();
  EXPECT_EQ(created.size(), 2u);
}

// The new-group sheet is 360 wide and exactly as tall as its content, minimum and maximum size alike:
// a height left free made it a resizable window, which a window manager framed with a resize handle.
TEST_F(ShootingGroupMenuTest, NewGroupSheetIsAsLargeAsItsContentSoNoResizeHandle) {
  inputs.onCreateLiveGroup = [](const std::string&, const IDSet&) { return true; };
  window->show();
  QMenu menu(window.get());
  fillShootingGroupMenu(&menu, context, {ids[3]}, {});
  QAction* create = entry(menu, QString::fromStdString(L::text("shooting.live.group.new.menu")));
  ASSERT_NE(create, nullptr);
  create->trigger();
  auto* sheet = shown<ShootingGroupMenuSheet>();
  ASSERT_NE(sheet, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
  EXPECT_EQ(sheet->width(), 360);
  EXPECT_EQ(sheet->height(), sheet->sizeHint().height());
  sheet->cancelButton()->click();
}

}  // namespace
}  // namespace kelmora
