/*
 * Shows a pick and a reject button side by side on a dark capsule. The marks belong to the owner:
 * a click only reports through a callback, and the display changes when the owner answers with
 * setMarks(). Every change of marks or key labels ends in refresh(), which derives icons,
 * tooltips, accessible names and checked states from the stored values. The two marks are
 * independent here, so both can be shown as set.
 */
#include "Mac/Foundation/Views/ShootingReviewMarkPair.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingReviewMarkGlyph.hpp"
#include "Shared/Workspace/ShootingReviewKeys.hpp"

namespace kelmora {

namespace {

// Pixel sizes for one style, filled by position in measures(), so the order of the fields matters.
struct Measures {
  int spacing;
  int horizontalPadding;
  int verticalPadding;
  int glyph;
  int frame;
};

// With two buttons in a row, the filmstrip style comes to 2 * 18 + 2 + 2 * 4 = 46 wide and 18 + 2
// * 2 = 22 high; the other comes to 72 by 36.
Measures measures(ShootingReviewMarkPair::Style style) {
  if (style == ShootingReviewMarkPair::Style::filmstrip) return {2, 4, 2, 11, 18};
  return {4, 6, 4, 18, 28};
}

QColor overlayWhite() {
  QColor white(Qt::white);
  white.setAlphaF(0.92);
  return white;
}

QToolButton* markButton(const Measures& m, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setCheckable(true);
  button->setFixedSize(m.frame, m.frame);
  button->setIconSize(QSize(m.glyph, m.glyph));
  // A click leaves keyboard focus where it was, so the view that had it goes on receiving keys.
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet("QToolButton { border: none; background: transparent; padding: 0; }");
  return button;
}

}  // namespace

ShootingReviewMarkPair::ShootingReviewMarkPair(bool isPicked, bool isRejected, Style style,
                                               std::function<void()> onTogglePick,
                                               std::function<void()> onToggleReject, QWidget* parent,
                                               ShootingReviewKeyLabels keyLabels)
    : QWidget(parent),
      isPicked_(isPicked),
      isRejected_(isRejected),
      style_(style),
      onTogglePick_(std::move(onTogglePick)),
      onToggleReject_(std::move(onToggleReject)),
      keyLabels_(std::move(keyLabels)) {
  const Measures m = measures(style);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(m.spacing);
  row->setContentsMargins(m.horizontalPadding, m.verticalPadding, m.horizontalPadding, m.verticalPadding);
  pick_ = markButton(m, this);
  reject_ = markButton(m, this);
  row->addWidget(pick_);
  row->addWidget(reject_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The buttons show the marks they are given, never their own toggled state.
  connect(pick_, &QToolButton::clicked, this, [this] {
    // A checkable button has already flipped itself when clicked arrives, so the stored mark is
    // put back. This comes before the callback, so that a setMarks() call made inside it has the
    // last word.
    pick_->setChecked(isPicked_);
    if (onTogglePick_) onTogglePick_();
  });
  connect(reject_, &QToolButton::clicked, this, [this] {
    reject_->setChecked(isRejected_);
    if (onToggleReject_) onToggleReject_();
  });
  refresh();
}

// The title names what a click would do, not the current state: a picked photo offers removal.
std::string ShootingReviewMarkPair::pickTitle(bool isPicked) {
  return L::text(isPicked ? "shooting.mac.favourite.remove" : "shooting.mac.favourite.add");
}

std::string ShootingReviewMarkPair::rejectTitle(bool isRejected) {
  return L::text(isRejected ? "shooting.review.unreject" : "shooting.review.reject");
}

// Doesn't run the toggle callbacks: they hang on clicked, which setChecked() doesn't emit, so an
// owner may call this from inside one.
void ShootingReviewMarkPair::setMarks(bool isPicked, bool isRejected) {
  isPicked_ = isPicked;
  isRejected_ = isRejected;
  refresh();
}

void ShootingReviewMarkPair::setKeyLabels(const ShootingReviewKeyLabels& keyLabels) {
  keyLabels_ = keyLabels;
  refresh();
}

// Needs both buttons to exist, so the constructor calls it last.
void ShootingReviewMarkPair::refresh() {
  const int glyph = measures(style_).glyph;
  pick_->setIcon(
      isPicked_ ? shootingReviewMarkIcon(ShootingReviewMarkGlyph::starFill, QColor(0xFF, 0xCC, 0x00), glyph)
                : shootingReviewMarkIcon(ShootingReviewMarkGlyph::star, overlayWhite(), glyph));
  reject_->setIcon(
      isRejected_
          ? shootingReviewMarkIcon(ShootingReviewMarkGlyph::thumbsDownFill, QColor(0xFF, 0x3B, 0x30), glyph)
          : shootingReviewMarkIcon(ShootingReviewMarkGlyph::thumbsDown, overlayWhite(), glyph));
  // The local names hide the static functions of the same name, which is why the calls are
  // qualified.
  const std::string pickTitle = ShootingReviewMarkPair::pickTitle(isPicked_);
  const std::string rejectTitle = ShootingReviewMarkPair::rejectTitle(isRejected_);
  pick_->setToolTip(QString::fromStdString(ShootingReviewKeys::help(pickTitle, keyLabels_.pick)));
  reject_->setToolTip(QString::fromStdString(ShootingReviewKeys::help(rejectTitle, keyLabels_.reject)));
  pick_->setAccessibleName(QString::fromStdString(pickTitle));
  reject_->setAccessibleName(QString::fromStdString(rejectTitle));
  pick_->setChecked(isPicked_);
  reject_->setChecked(isRejected_);
}

void ShootingReviewMarkPair::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The alpha is truncated to a whole number: 0.48 * 255 = 122.4 becomes 122.
  painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.48 * 255)));
  const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Half the height makes the ends semicircles: a 22-pixel widget leaves a 21-pixel capsule with
  // radius 10.5.
  const double radius = capsule.height() / 2;
  painter.drawRoundedRect(capsule, radius, radius);
}

}  // namespace kelmora
