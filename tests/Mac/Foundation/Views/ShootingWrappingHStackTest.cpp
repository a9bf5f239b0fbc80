// Guards the wrapping stack and the compact field against rows that overlap or leave their container,
// a line break one point too early, and a field that shrinks below its box or wraps its value.
#include "Mac/Foundation/Views/ShootingWrappingHStack.hpp"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include "Mac/Foundation/Views/ShootingCompactFieldChrome.hpp"

namespace kelmora {
namespace {

QWidget* box(QWidget* parent, int width, int height) {
  auto* widget = new QWidget(parent);
  widget->setFixedSize(width, height);
  return widget;
}

TEST(ShootingWrappingHStack, PlacesItsWidgetsByTheFlowArrangement) {
  QWidget container;
  auto* stack = new ShootingWrappingHStack(6, &container);
  std::vector<QWidget*> boxes{box(&container, 50, 20), box(&container, 50, 30), box(&container, 50, 10)};
  for (auto* widget : boxes) stack->addWidget(widget);
  EXPECT_EQ(stack->sizeHint(), QSize(162, 30));  // no width: one line
  EXPECT_EQ(stack->heightForWidth(120), 46);
  stack->setGeometry(QRect(4, 2, 120, 46));
  EXPECT_EQ(boxes[0]->geometry(), QRect(4, 2, 50, 20));
  EXPECT_EQ(boxes[1]->geometry(), QRect(60, 2, 50, 30));
  EXPECT_EQ(boxes[2]->geometry(), QRect(4, 38, 50, 10));
  EXPECT_EQ(stack->heightForWidth(106 + 56), 30);  // the third ends exactly on the limit and stays

  // A widget wider than the line sits alone on it, measured at the line's width.
  auto* wide = new QLabel("a long caption that will not fit on one short line at all", &container);
  auto* after = box(&container, 20, 10);
  stack->addWidget(wide);
  stack->addWidget(after);
  stack->setGeometry(QRect(0, 0, 120, 200));
  EXPECT_EQ(wide->geometry().x(), 0);
  EXPECT_EQ(wide->geometry().y(), 52);  // below the third box's line
  EXPECT_EQ(wide->geometry().width(), 120);
  EXPECT_EQ(after->geometry().topLeft(), QPoint(0, 52 + wide->geometry().height() + 6));

  QWidget empty;
  EXPECT_EQ((new ShootingWrappingHStack(6, &empty))->sizeHint(), QSize(0, 0));
}

TEST(ShootingCompactFieldChrome, NeverSmallerThanItsBoxAndCutsTheValue) {
  ShootingCompactFieldChrome blank("", "", false, false);
  EXPECT_GE(blank.sizeHint().width(), 110);
  EXPECT_GE(blank.sizeHint().height(), 36);
  ShootingCompactFieldChrome field("Place", QString(200, 'x'), true, true);
  field.resize(140, 36);
  EXPECT_TRUE(field.shownValue().endsWith(QChar(0x2026)));
  EXPECT_LT(field.shownValue().size(), 200);
  ShootingCompactFieldChrome plain("Place", QString(200, 'x'), true, false);
  plain.resize(140, 36);
  EXPECT_GT(plain.shownValue().size(), field.shownValue().size());  // no chevron: the value gets its room
}

}  // namespace
}  // namespace kelmora
