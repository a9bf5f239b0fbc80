/*
 * Passes plain text through and wraps possible markup, escaped, in a preformatted paragraph.
 */
#include "Mac/Foundation/Views/PlainToolTip.hpp"

#include <QTextDocument>

namespace kelmora {

QString plainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace kelmora
