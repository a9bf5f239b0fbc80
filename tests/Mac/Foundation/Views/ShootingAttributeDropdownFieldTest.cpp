// Guards the dropdown field against a list that does not open below it, marks the wrong rows, hands
// back the wrong id, stays open after a choice, or adds rows of its own.
#include "Mac/Foundation/Views/ShootingAttributeDropdownField.hpp"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(ShootingAttributeDropdownField, OpensBelowItselfAndHandsBackTheChosenId) {
  std::vector<std::string> chosen;
  QWidget host;
  auto* field = new ShootingAttributeDropdownField(
      "Look", "Red", true, {{"none", "None", false}, {"red", "Red", true}, {"blue", "Blue & <b>", false}},
      [&](const std::string& id) { chosen.push_back(id); }, &host);
  host.show();
  EXPECT_EQ(field->accessibleName().toStdString(), "Look: Red");
  EXPECT_EQ(field->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  EXPECT_FALSE(field->isOpen());

  QTest::mouseClick(field, Qt::LeftButton);
  ASSERT_TRUE(field->isOpen());
  QFrame* list = field->list();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  // Below the field's bottom-left corner (the offscreen platform may nudge windows by its frame).
  const QPoint below = field->mapToGlobal(QPoint(0, field->height()));
  EXPECT_NEAR(list->pos().x(), below.x(), 4);
  EXPECT_NEAR(list->pos().y(), below.y(), 4);
  EXPECT_GE(list->width(), ShootingAttributeDropdownField::minimumListWidth);
  const auto rows = list->findChildren<QPushButton*>("attributeDropdownOption");
  ASSERT_EQ(rows.size(), 3);
  std::vector<QString> marks;
  for (auto* row : rows) marks.push_back(row->findChild<QLabel*>("attributeDropdownCheck")->text());
  EXPECT_TRUE(marks[0].isEmpty());
  EXPECT_FALSE(marks[1].isEmpty());
  EXPECT_TRUE(marks[2].isEmpty());
  EXPECT_EQ(rows[2]->findChildren<QLabel*>()[0]->textFormat(), Qt::PlainText);

  rows[2]->click();
  EXPECT_EQ(chosen, std::vector<std::string>{"blue"});
  EXPECT_FALSE(field->isOpen());
  EXPECT_FALSE(list->isVisible());

  field->choose("unknown");
  EXPECT_EQ(chosen.size(), 1u) << "an id that is not listed does nothing";

  // New content while open rebuilds the list; no options give an empty list.
  field->openList();
  field->setField("Look", "None", false, {});
  EXPECT_FALSE(field->emphasized());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(field->list()->findChildren<QPushButton*>("attributeDropdownOption").isEmpty());
  field->closeList();
}

}  // namespace
}  // namespace kelmora
