// Guards the deferred selection of label text: a path in a folder row must still be selectable with
// the mouse from the first press, although the label carries no text document until the pointer
// reaches it.
#include "Mac/Foundation/Views/SelectableOnPointer.hpp"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(SelectableOnPointer, TheFirstEntryOrPressMakesTheTextSelectable) {
  for (const QEvent::Type first : {QEvent::Enter, QEvent::MouseButtonPress}) {
    QLabel label(QStringLiteral("~/Pictures/Shoot 001"));
    label.setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    makeSelectableOnPointer(&label);
    label.show();
    EXPECT_FALSE(label.textInteractionFlags() & Qt::TextSelectableByMouse) << "nothing before the pointer";
    if (first == QEvent::Enter) {
      QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
      QApplication::sendEvent(&label, &enter);
    } else {
      QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(4, 4));
    }
    EXPECT_TRUE(label.textInteractionFlags() & Qt::TextSelectableByMouse) << int(first);
    EXPECT_TRUE(label.textInteractionFlags() & Qt::LinksAccessibleByMouse) << "flags set before are kept";
  }
}

}  // namespace
}  // namespace kelmora
