#include "Mac/Foundation/Views/PlainMessageText.hpp"

#include <QLabel>
#include <QMessageBox>

namespace kelmora {

void setPlainInformativeText(QMessageBox& box, const QString& text) {
  box.setInformativeText(text);
  // Qt's own name for the label it made for the informative text.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    return;
  }
  if (Qt::mightBeRichText(text)) {
    box.setInformativeText(QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
                           QStringLiteral("</p>"));
  }
}

}  // namespace kelmora
