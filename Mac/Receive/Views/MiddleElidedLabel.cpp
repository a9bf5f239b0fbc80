/*
 * Shows full_ cut to the current width. sizeHint measures full_ rather than the visible text, so a
 * shortened label still asks for its whole width, and each resize starts again from full_.
 */
#include "Mac/Receive/Views/MiddleElidedLabel.hpp"

#include <QResizeEvent>

#include <algorithm>

namespace kelmora {

MiddleElidedLabel::MiddleElidedLabel(QString text, QWidget* parent, Qt::TextElideMode mode)
    : QLabel(parent), full_(std::move(text)), mode_(mode) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setText(full_);
}

QSize MiddleElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(full_), QLabel::sizeHint().height()};
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  setText(fontMetrics().elidedText(full_, mode_, std::max(0, contentsRect().width())));
}

}  // namespace kelmora
