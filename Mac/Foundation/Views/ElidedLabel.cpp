#include "Mac/Foundation/Views/ElidedLabel.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "Mac/Foundation/Views/PlainToolTip.hpp"

namespace kelmora {

namespace {

// Names are shown on one line: a line break from a peer must not make a row grow.
QString oneLine(QString text) {
  text.replace(QChar('\n'), QChar(' '));
  text.replace(QChar('\r'), QChar(' '));
  text.replace(QChar::LineSeparator, QChar(' '));
  text.replace(QChar::ParagraphSeparator, QChar(' '));
  return text;
}

}  // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
  fullText_ = oneLine(text);
  setAccessibleName(fullText_);
  updateShownText();
  updateGeometry();
}

int ElidedLabel::horizontalChrome() const {
  QMargins margins = contentsMargins();
  return margins.left() + margins.right() + 2 * margin() + std::max(indent(), 0);
}

// The text's advance rounded up: QFontMetrics rounds to the nearest pixel, so a label given exactly that
// width could be a fraction of a pixel short and elide a name that fits.
int ElidedLabel::fullTextWidth() const {
  return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(fullText_)));
}

QSize ElidedLabel::sizeHint() const {
  QSize hint = QLabel::sizeHint();
  hint.setWidth(fullTextWidth() + horizontalChrome());
  return hint;
}

QSize ElidedLabel::minimumSizeHint() const {
  QSize hint = QLabel::minimumSizeHint();
  hint.setWidth(std::min(fontMetrics().horizontalAdvance(QChar(0x2026)), sizeHint().width()) +
                horizontalChrome());
  return hint;
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  updateShownText();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    updateShownText();
  }
}

void ElidedLabel::updateShownText() {
  int room = std::max(contentsRect().width() - 2 * margin() - std::max(indent(), 0), 0);
  QString shown =
      room >= fullTextWidth() ? fullText_ : fontMetrics().elidedText(fullText_, Qt::ElideRight, room);
  elided_ = shown != fullText_;
  if (text() != shown) {
    QLabel::setText(shown);
  }
  if (!elided_) {
    setToolTip(ownToolTip_);
  } else if (ownToolTip_.isEmpty()) {
    setToolTip(plainToolTip(fullText_));
  } else {
    // Two lines: escaped, so the whole text is never read as markup.
    setToolTip(fullText_.toHtmlEscaped() + QStringLiteral("<br>") + ownToolTip_.toHtmlEscaped());
  }
}

void ElidedLabel::setOwnToolTip(const QString& toolTip) {
  ownToolTip_ = toolTip;
  updateShownText();
}

}  // namespace kelmora
