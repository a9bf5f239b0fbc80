// Guards the capture fields' layout against narrowing or stretching a field, breaking a row one point
// early, placing rows over one another, and reporting the offered width instead of the widest row.
#include "Mac/LivePanel/Views/ShootingCaptureFieldsFlow.hpp"

#include <QWidget>

#include <gtest/gtest.h>

namespace kelmora {
namespace {

QWidget* box(QWidget* parent, int width, int height) {
  auto* widget = new QWidget(parent);
  widget->setFixedSize(width, height);
  return widget;
}

TEST(ShootingCaptureFieldsFlow, PlacesItemsAtTheirIdealSizeInWrappingRows) {
  QWidget container;
  auto* flow = new ShootingCaptureFieldsFlow(10, &container);
  std::vector<QWidget*> boxes{box(&container, 50, 20), box(&container, 50, 36), box(&container, 50, 10)};
  for (auto* widget : boxes) flow->addWidget(widget);
  EXPECT_EQ(flow->sizeHint(), QSize(170, 36));
  EXPECT_EQ(flow->heightForWidth(170), 36);  // the third ends exactly at the width
  EXPECT_EQ(flow->heightForWidth(169), 56);  // below the tallest of the first row plus the spacing
  EXPECT_EQ(flow->minimumSize(), QSize(50, 36));

  flow->setGeometry(QRect(8, 4, 169, 56));
  EXPECT_EQ(boxes[0]->geometry(), QRect(8, 4, 50, 20));
  EXPECT_EQ(boxes[1]->geometry(), QRect(68, 4, 50, 36));
  EXPECT_EQ(boxes[2]->geometry(), QRect(8, 50, 50, 10));

  // Too wide for the row: alone on its own row at full width, overflowing it.
  auto* wide = box(&container, 300, 12);
  flow->addWidget(wide);
  flow->setGeometry(QRect(0, 0, 169, 200));
  EXPECT_EQ(wide->geometry(), QRect(0, 66, 300, 12));

  // A hidden item takes neither room nor spacing: the third box moves up into the first row.
  boxes[1]->hide();
  EXPECT_EQ(flow->heightForWidth(169), 20 + 10 + 12);
  flow->setGeometry(QRect(0, 0, 169, 42));
  EXPECT_EQ(boxes[2]->geometry(), QRect(60, 0, 50, 10));
}

TEST(ShootingCaptureFieldsFlow, WithoutItemsItTakesNoRoom) {
  QWidget container;
  auto* flow = new ShootingCaptureFieldsFlow(6, &container);
  EXPECT_EQ(flow->sizeHint(), QSize(0, 0));
  EXPECT_EQ(flow->heightForWidth(100), 0);
}

}  // namespace
}  // namespace kelmora
