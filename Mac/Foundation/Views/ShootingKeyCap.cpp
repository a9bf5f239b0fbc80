/*
 * Resolves the two review key labels through an optional keyboard layout callback, and draws a
 * label as a small key cap. The widget stores its reduced font on itself, so measuring and
 * painting use the same one.
 */
#include "Mac/Foundation/Views/ShootingKeyCap.hpp"

#include <QFontMetrics>
#include <QPainter>

#include "Shared/Workspace/ShootingReviewKeys.hpp"

namespace kelmora {

ShootingReviewKeyLabels ShootingReviewKeyLabels::current(const ShootingTypedCharacter& typedCharacter) {
  using ShootingReviewKeys::Action;
  // Calling an empty std::function would throw, so a missing callback gives nullopt, the same
  // answer as a key that types nothing.
  auto typed = [&](std::uint16_t keyCode) -> std::optional<std::string> {
    return typedCharacter ? typedCharacter(keyCode) : std::nullopt;
  };
  return {ShootingReviewKeys::keyLabel(Action::pick, typed(ShootingReviewKeys::pickKeyCode)),
          ShootingReviewKeys::keyLabel(Action::reject, typed(ShootingReviewKeys::rejectKeyCode))};
}

ShootingKeyCap::ShootingKeyCap(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
  QFont small = font();
  small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.8));
  small.setWeight(QFont::DemiBold);
  setFont(small);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(QString());
  // Clicks pass through to the widget beneath, so the cap doesn't block the control it decorates.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShootingKeyCap::setLabel(const QString& label) {
  if (label == label_) return;
  label_ = label;
  updateGeometry();
  update();
}

QSize ShootingKeyCap::sizeHint() const {
  const QFontMetrics metrics(font());
  const int height = metrics.height() + 4;
  // Short labels get a square cap: with a font 12 high, a label 5 wide gives 16 by 16, and one 20
  // wide gives 28 by 16.
  return {std::max(height, metrics.horizontalAdvance(label_) + 8), height};
}

void ShootingKeyCap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor text = palette().color(QPalette::WindowText);
  QColor outline = text;
  outline.setAlphaF(0.35);
  QColor fill = text;
  fill.setAlphaF(0.06);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(outline, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(box, 3, 3);
  text.setAlphaF(0.75);
  painter.setPen(text);
  painter.drawText(rect(), Qt::AlignCenter, label_);
}

}  // namespace kelmora
