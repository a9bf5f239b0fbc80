// Guards the lazily made row column: a long list that makes every row anyway (the cost it exists to
// avoid), a row scrolled to that never appears or sits at the wrong place, rows after a taller-than-
// estimated row that overlap it, and a keyboard user whom Tab sends past the rows or out of the list.
#include "Mac/Foundation/Views/LazyRowColumn.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelmora {
namespace {

constexpr int kRows = 200;
constexpr int kEstimate = 40;

struct Column {
  QWidget window;
  QScrollArea* scroll = nullptr;
  QPushButton* before = nullptr;
  LazyRowColumn* column = nullptr;
  QPushButton* after = nullptr;
  int made = 0;

  // Every tenth row is twice as tall as estimated.
  explicit Column(int rows = kRows) {
    auto* outer = new QVBoxLayout(&window);
    scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    before = new QPushButton("before", body);
    layout->addWidget(before);
    column = new LazyRowColumn(body);
    column->setFocusPredecessor(before);
    column->setRows(
        rows,
        [this](int index, QWidget* parent) {
          ++made;
          auto* row = new QWidget(parent);
          row->setObjectName(QStringLiteral("row%1").arg(index));
          auto* line = new QVBoxLayout(row);
          line->setContentsMargins(0, 0, 0, 0);
          auto* button = new QPushButton(QStringLiteral("row %1").arg(index), row);
          button->setObjectName("rowButton");
          button->setFixedHeight(index % 10 == 0 ? 2 * kEstimate : kEstimate);
          line->addWidget(button);
          return row;
        },
        [](int, int) { return kEstimate; });
    layout->addWidget(column);
    after = new QPushButton("after", body);
    layout->addWidget(after);
    scroll->setWidget(body);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
  }
};

TEST(LazyRowColumn, MakesOnlyTheRowsInViewAndPlacesThemWhereTheyBelong) {
  Column c;
  EXPECT_GT(c.made, 0);
  EXPECT_LT(c.made, 15) << "a screenful of " << kRows << " rows";
  EXPECT_EQ(c.column->rowWidget(kRows - 1), nullptr);

  // Scrolled to the end: the last rows come, below every earlier row.
  c.scroll->verticalScrollBar()->setValue(c.scroll->verticalScrollBar()->maximum());
  QApplication::processEvents();
  c.scroll->verticalScrollBar()->setValue(c.scroll->verticalScrollBar()->maximum());
  QApplication::processEvents();
  QWidget* last = c.column->rowWidget(kRows - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->isVisible());
  EXPECT_EQ(last->geometry().bottom(), c.column->height() - 1) << "the last row ends the column";
  EXPECT_LT(c.made, 40);

  // Made rows never overlap, whatever their estimate was: each starts below the one before.
  for (int i = 0; i < kRows; ++i) c.column->ensureMade(i);
  for (int i = 1; i < kRows; ++i) {
    EXPECT_EQ(c.column->rowWidget(i)->y(), c.column->rowWidget(i - 1)->geometry().bottom() + 1) << i;
  }
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(c.column->height(), 20 * 2 * kEstimate + 180 * kEstimate)
      << "the layout takes the measured total";
}

void tab() {
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QApplication::processEvents();
}

TEST(LazyRowColumn, TabWalksTheRowsInOrderAndLeavesForWhatFollows) {
  Column c(4);
  c.before->setFocus();
  QApplication::processEvents();
  for (int i = 0; i < 4; ++i) {
    tab();
    QApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->parentWidget()->objectName(), QStringLiteral("row%1").arg(i));
  }
  tab();
  EXPECT_EQ(QApplication::focusWidget(), c.after);

  // In a long list the row after the focused one exists before Tab gets there.
  Column longList;
  QWidget* lastMade = nullptr;
  for (int i = 0; i < kRows && longList.column->rowWidget(i) != nullptr; ++i)
    lastMade = longList.column->rowWidget(i);
  ASSERT_NE(lastMade, nullptr);
  lastMade->findChild<QPushButton*>("rowButton")->setFocus();
  QApplication::processEvents();
  tab();
  QApplication::processEvents();
  ASSERT_NE(QApplication::focusWidget(), longList.after) << "Tab skipped the rows not yet in view";
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("rowButton"));
}

}  // namespace
}  // namespace kelmora
