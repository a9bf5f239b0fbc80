#pragma once

#include <QString>
#include <QTextDocument>

// Header-only (needs QtGui): the text a tooltip puts on screen. Qt shows a tooltip as rich text
// whenever Qt::mightBeRichText says it might be and as it stands otherwise, so a name that comes back
// here unchanged was shown as typed, and one that lost its tags or became U+FFFC was rendered as markup.
namespace kelmora::test {

inline QString toolTipAsShown(const QString& toolTip) {
  if (!Qt::mightBeRichText(toolTip)) return toolTip;
  QTextDocument document;
  document.setHtml(toolTip);
  return document.toPlainText();
}

}  // namespace kelmora::test
