#include "Mac/Viewer/Views/ShootingClippingLabels.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace kelmora {

namespace {

constexpr int kSideBySideSpacing = 10;
constexpr int kStackedSpacing = 2;

}  // namespace

QString ShootingClippingLabels::label(const QString& title, double fraction) {
  return title + QStringLiteral(" ") + QString::number(std::llround(fraction * 100)) + QStringLiteral("%");
}

ShootingClippingLabels::ShootingClippingLabels(QString shadowsTitle, QString highlightsTitle, QWidget* parent)
    : QWidget(parent), titles_{std::move(shadowsTitle), std::move(highlightsTitle)} {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  for (auto*& label : labels_) {
    label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
  }
  setFractions(0, 0);
}

void ShootingClippingLabels::setFractions(double shadows, double highlights) {
  texts_[0] = label(titles_[0], shadows);
  texts_[1] = label(titles_[1], highlights);
  place();
}

int ShootingClippingLabels::widest(int index) const {
  // One pixel more than the text: a label as wide as its text may still cut its last glyph.
  return labels_[index]->fontMetrics().horizontalAdvance(label(titles_[index], 1.0)) + 1;
}

int ShootingClippingLabels::lineHeight() const {
  return std::max(labels_[0]->sizeHint().height(), labels_[1]->sizeHint().height());
}

bool ShootingClippingLabels::sideBySideAt(int width) const {
  return width >= widest(0) + kSideBySideSpacing + widest(1);
}

int ShootingClippingLabels::heightForWidth(int width) const {
  return sideBySideAt(width) ? lineHeight() : 2 * lineHeight() + kStackedSpacing;
}

QSize ShootingClippingLabels::sizeHint() const {
  return {widest(0) + kSideBySideSpacing + widest(1), heightForWidth(width())};
}

QSize ShootingClippingLabels::minimumSizeHint() const {
  return {0, lineHeight()};
}

void ShootingClippingLabels::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void ShootingClippingLabels::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Labels inherit the font: the widest figures change with it.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    updateGeometry();
    place();
  }
}

void ShootingClippingLabels::place() {
  const int line = lineHeight();
  const bool across = sideBySideAt(width());
  // Not every layout asks for the height at a width (a scroll area's content does not): the height of
  // this width is held as the minimum, which changes only with the width, never with the figures.
  if (const int height = heightForWidth(width()); minimumHeight() != height) {
    setMinimumHeight(height);
    updateGeometry();
  }
  for (int i = 0; i < 2; ++i) {
    const int x = across && i == 1 ? widest(0) + kSideBySideSpacing : 0;
    const int y = !across && i == 1 ? line + kStackedSpacing : 0;
    const int room = std::max(0, across ? widest(i) : width());
    labels_[i]->setGeometry(x, y, room, line);
    labels_[i]->setText(labels_[i]->fontMetrics().elidedText(texts_[i], Qt::ElideRight, room));
    labels_[i]->setToolTip(labels_[i]->text() == texts_[i] ? QString() : texts_[i]);
  }
}

}  // namespace kelmora
