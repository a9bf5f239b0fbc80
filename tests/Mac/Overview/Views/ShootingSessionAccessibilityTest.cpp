// Guards against a painted overview that a screen reader cannot read: every listed shooting must be an
// element of the list's or grid's viewport with its title, status, time and counts, that opens on press
// and offers its row menu (also through its actions button), and the elements of shootings that leave
// the list must go with them.
#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

#include "Mac/Foundation/AppStringCatalog.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Overview/Views/ShootingSessionGrid.hpp"
#include "Mac/Overview/Views/ShootingSessionList.hpp"
#include "Mac/Overview/Views/ShootingSessionRow.hpp"

namespace kelmora {
namespace {

// Shows the same three shootings first as a list and then as a grid, and compares the tree of
// accessibility elements with the area's own items and rectangles. The helpers build the rows,
// show an area that is one row too short, and find the viewport's element; the test then acts
// through that element's children. What the area calls back lands in a shared log, which the test
// clears after checking an action so that the next one is judged alone.
struct Calls {
  std::vector<std::string> log;  // "select <title>", "open <title>", "menu <title>"
  // Screen position given with the latest menu call; clearing the log does not reset it.
  QPoint menuAt;
};

// Draws a new random id on each call, so a test that changes the rows later has to reuse these
// objects: a second row with the same title would be another shooting.
ShootingsOverviewRow row(const std::string& title, double started, std::int64_t photos, bool live) {
  ShootingsOverviewRow r;
  r.id = UUID::random();
  r.liveTitle = title;
  r.liveIsActive = live;
  r.startedAt = Date::fromSecondsSince1970(started);
  r.contentUpdatedAt = r.startedAt;
  r.photoCount = photos;
  return r;
}

std::vector<ShootingSessionRowItem> items(const std::vector<ShootingsOverviewRow>& rows) {
  std::vector<ShootingSessionRowItem> out;
  for (const auto& r : rows) out.push_back(ShootingSessionRow::item(r, {}, *AppStringCatalog::current()));
  return out;
}

// Expects at least one row, since the last one decides the final height. The area comes back
// already shown and laid out, with its last row out of view.
std::unique_ptr<ShootingSessionScrollArea> make(bool grid, const std::vector<ShootingsOverviewRow>& rows,
                                                Calls& calls) {
  std::unique_ptr<ShootingSessionScrollArea> area;
  if (grid) {
    auto g = std::make_unique<ShootingSessionGrid>();
    g->setRows(items(rows));
    area = std::move(g);
  } else {
    auto l = std::make_unique<ShootingSessionList>();
    l->setSections({{"today", "Today", items(rows)}});
    area = std::move(l);
  }
  // Captured by value in the callbacks below, because this local is gone once the area is
  // returned.
  auto title = [](const ShootingsOverviewRow& r) { return r.liveTitle.value_or(""); };
  area->setCallbacks({
      [&calls, title](const ShootingsOverviewRow& r) { calls.log.push_back("select " + title(r)); },
      [&calls, title](const ShootingsOverviewRow& r) { calls.log.push_back("open " + title(r)); },
      [&calls, title](const ShootingsOverviewRow& r, const QPoint& at) {
        calls.log.push_back("menu " + title(r));
        calls.menuAt = at;
      },
  });
  // Tall at first, so that the rows are laid out unscrolled before the last one's top is read. If
  // that top is at 200, the final height is 196 and the area ends 4 pixels above the row.
  area->resize(grid ? 300 : 640, 2000);
  area->show();
  QApplication::processEvents();
  // Short enough that the last shooting lies below the visible part.
  area->resize(area->width(), area->rowRect(rows.back().id).top() - 4);
  QApplication::processEvents();
  return area;
}

// The viewport's element, found from the scroll area's as a screen reader walks the tree.
QAccessibleInterface* rowsOf(ShootingSessionScrollArea& area) {
  QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&area);
  if (top == nullptr) return nullptr;
  // A scroll area's element can have its scroll bars as children too, so the viewport is
  // recognised by its object and not by a fixed index.
  for (int i = 0; i < top->childCount(); ++i) {
    QAccessibleInterface* child = top->child(i);
    if (child != nullptr && child->object() == area.viewport()) return child;
  }
  return nullptr;
}

// Accessibility rectangles are in screen coordinates, the area's are relative to the viewport.
// Only the corner needs mapping; the size stays the same.
QRect global(const ShootingSessionScrollArea& area, const QRect& local) {
  return QRect(area.viewport()->mapToGlobal(local.topLeft()), local.size());
}

TEST(ShootingSessionAccessibility, EveryShootingIsAnElementWithItsTextsAndActionsInListAndGrid) {
  const double now = Date::now().secondsSince1970();
  // The checks below go by index: 0 is the live shooting, 1 the one that is pressed, 2 the one out
  // of view.
  const std::vector<ShootingsOverviewRow> rows = {row("Wedding", now - 60, 3, true),
                                                  row("Portraits", now - 120, 5, false),
                                                  row("Studio", now - 180, 1, false)};
  for (const bool grid : {false, true}) {
    SCOPED_TRACE(grid ? "grid" : "list");
    // Declared before the area so that it is destroyed after it; the callbacks hold a reference to
    // it.
    Calls calls;
    auto area = make(grid, rows, calls);
    QAccessibleInterface* list = rowsOf(*area);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name),
              QString::fromStdString(
                  L::text(grid ? "shooting.overview.layout.grid" : "shooting.overview.layout.list")));
    ASSERT_EQ(list->childCount(), 3);

    for (int i = 0; i < 3; ++i) {
      QAccessibleInterface* element = list->child(i);
      ASSERT_NE(element, nullptr);
      const ShootingSessionRowItem& item = area->items()[static_cast<std::size_t>(i)];
      EXPECT_EQ(element->role(), QAccessible::ListItem);
      EXPECT_EQ(element->text(QAccessible::Name), item.title);
      const QString description = element->text(QAccessible::Description);
      // An empty text passes, as every string contains the empty one, so a shooting without a pill
      // needs no case of its own.
      for (const QString& part : {item.pillText, item.metadata, item.counts})
        EXPECT_TRUE(description.contains(part))
            << description.toStdString() << " lacks " << part.toStdString();
      EXPECT_EQ(element->rect(), global(*area, area->rowRect(item.row.id)));
      EXPECT_EQ(element->parent(), list);
      EXPECT_EQ(list->indexOfChild(element), i);
      EXPECT_EQ(list->child(i), element) << "one element per shooting, not one per question";
    }
    // Only the list has a section title to read out. For the grid the prefix is empty, which any
    // description starts with.
    EXPECT_TRUE(list->child(0)->text(QAccessible::Description).startsWith(grid ? "" : "Today"));
    EXPECT_TRUE(list->child(0)->text(QAccessible::Description).contains("LIVE"));
    EXPECT_FALSE(list->child(0)->state().offscreen);
    EXPECT_TRUE(list->child(2)->state().offscreen) << "the last shooting is below the visible part";
    EXPECT_EQ(list->childAt(list->child(1)->rect().center().x(), list->child(1)->rect().center().y()),
              list->child(1));

    // Pressing opens the shooting as a double click does; the menu opens under its actions button.
    QAccessibleInterface* portraits = list->child(1);
    QAccessibleActionInterface* actions = portraits->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The order counts: the shooting is selected first, then opened.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(calls.log, (std::vector<std::string>{"select Portraits", "open Portraits"}));
    calls.log.clear();

    ASSERT_EQ(portraits->childCount(), 1);
    QAccessibleInterface* button = portraits->child(0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(button->text(QAccessible::Name), QString::fromStdString(L::text("shooting.manage.menu")));
    EXPECT_EQ(button->parent(), portraits);
    EXPECT_EQ(portraits->indexOfChild(button), 0);
    EXPECT_EQ(button->rect(), global(*area, area->actionsRect(area->items()[1].row.id)));
    button->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_EQ(calls.log, (std::vector<std::string>{"menu Portraits"}));
    // QRect's bottom is the last row of pixels inside it: a button at y 100 that is 20 high ends
    // at 119, so the menu opens at 121.
    EXPECT_EQ(calls.menuAt, button->rect().bottomLeft() + QPoint(0, 2));
    calls.log.clear();

    // The menu of a shooting out of view scrolls it into view first.
    list->child(2)->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // Asked of the shooting's own element this time, not of its button. The single entry also
    // shows that scrolling neither selects nor opens it.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"menu Studio"}));
    EXPECT_FALSE(list->child(2)->state().offscreen);

    // A shooting that leaves the list takes its element along; the others keep theirs.
    const QAccessible::Id gone = QAccessible::uniqueId(list->child(0));
    // Ids are kept instead of pointers, since a pointer to a deleted element could not be used,
    // while looking up its id gives null.
    const QAccessible::Id goneButton = QAccessible::uniqueId(list->child(0)->child(0));
    const QAccessible::Id kept = QAccessible::uniqueId(list->child(1));
    if (grid) {
      static_cast<ShootingSessionGrid&>(*area).setRows(items({rows[1], rows[2]}));
    } else {
      static_cast<ShootingSessionList&>(*area).setSections({{"today", "Today", items({rows[1], rows[2]})}});
    }
    EXPECT_EQ(list->childCount(), 2);
    EXPECT_EQ(QAccessible::accessibleInterface(gone), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(goneButton), nullptr) << "with its actions button";
    // The element moved from index 1 to 0 with the same id, so it belongs to the shooting and not
    // to the position.
    EXPECT_EQ(QAccessible::uniqueId(list->child(0)), kept);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), "Portraits");
  }
}

}  // namespace
}  // namespace kelmora
