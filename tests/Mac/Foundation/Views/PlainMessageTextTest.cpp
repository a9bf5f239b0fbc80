// Guards against an alert whose informative text shows a name from a phone, a file or a catalog as
// markup: QMessageBox::setTextFormat(Qt::PlainText) leaves that text rich.
#include "Mac/Foundation/Views/PlainMessageText.hpp"

#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace kelmora {
namespace {

QLabel* informativeLabel(const QMessageBox& box) {
  return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
}

TEST(PlainMessageText, TheInformativeTextOfAPlainAlertShowsNamesAsTheyStand) {
  const QString name = QStringLiteral("Delete \u201C<img src=x.png><a href=\"file:///\">Wedding</a>\u201D?");
  QMessageBox qtsOwn;
  qtsOwn.setTextFormat(Qt::PlainText);
  qtsOwn.setInformativeText(name);
  ASSERT_NE(informativeLabel(qtsOwn), nullptr);
  EXPECT_NE(informativeLabel(qtsOwn)->textFormat(), Qt::PlainText) << "Qt's own form is plain now";

  for (const QString& text :
       {name, QStringLiteral("The shooting with 2 photos will be moved to the Trash.")}) {
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    setPlainInformativeText(box, text);
    QLabel* label = informativeLabel(box);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label->openExternalLinks());
    EXPECT_EQ(box.informativeText(), text);
  }
}

}  // namespace
}  // namespace kelmora
