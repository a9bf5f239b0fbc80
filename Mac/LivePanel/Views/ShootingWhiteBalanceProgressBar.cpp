/*
 * Shows either the progress of a thumbnail redraw, as title, bar and count, or a notice line, and
 * hides itself when there is neither. A change in one of three observables of the edits component
 * runs refresh(), which works everything out anew from their current values, so it does not depend
 * on which of them changed. Without that component the bar stays hidden.
 */
#include "Mac/LivePanel/Views/ShootingWhiteBalanceProgressBar.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

namespace kelmora {

namespace {

// QProgressBar counts in whole numbers, so a fraction from 0 to 1 is spread over this many steps.
constexpr int kSteps = 1000;

QLabel* captionLabel(QWidget* parent, double scale) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  label->setFont(font);
  return label;
}

// Fades the palette's own text colour instead of setting a fixed grey, so it suits a dark or a
// light look.
void makeSecondary(QLabel* label) {
  QPalette palette = label->palette();
  QColor text = palette.color(QPalette::WindowText);
  text.setAlphaF(0.6);
  palette.setColor(QPalette::WindowText, text);
  label->setPalette(palette);
}

}  // namespace

ShootingWhiteBalanceProgressBar::ShootingWhiteBalanceProgressBar(
    std::shared_ptr<ShootingWorkspaceEdits> edits, QWidget* parent)
    : QWidget(parent), edits_(std::move(edits)) {
  setObjectName("whiteBalanceProgressBar");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(8, 4, 8, 4);
  stack->setSpacing(3);
  title_ = captionLabel(this, 0.9);
  title_->setText(QString::fromStdString(L::text("shooting.wb.progress.title")));
  indicator_ = new QProgressBar(this);
  indicator_->setRange(0, kSteps);
  indicator_->setTextVisible(false);
  indicator_->setMaximumHeight(6);
  count_ = captionLabel(this, 0.8);
  makeSecondary(count_);
  notice_ = captionLabel(this, 0.9);
  notice_->setObjectName("whiteBalanceProgressNotice");
  notice_->setWordWrap(true);
  makeSecondary(notice_);
  stack->addWidget(title_);
  stack->addWidget(indicator_);
  stack->addWidget(count_);
  stack->addWidget(notice_);
  if (edits_) {
    auto again = [this](const auto&) { refresh(); };
    subscriptions_.push_back(edits_->whiteBalanceProgressShown.subscribe(again, {.skipFirst = true}));
    subscriptions_.push_back(edits_->whiteBalanceProgress.subscribe(again, {.skipFirst = true}));
    subscriptions_.push_back(edits_->whiteBalanceProgressNotice.subscribe(again, {.skipFirst = true}));
  }
  refresh();
}

ShootingWhiteBalanceProgressBar::~ShootingWhiteBalanceProgressBar() = default;

// A total of zero counts as no progress, which also lets a waiting notice show instead.
bool ShootingWhiteBalanceProgressBar::showsProgress() const {
  if (!edits_ || !*edits_->whiteBalanceProgressShown) return false;
  const auto& progress = *edits_->whiteBalanceProgress;
  return progress && progress->total >= 1;
}

// Progress takes precedence: a notice set while progress shows waits until the progress goes, so
// the two are not shown together.
bool ShootingWhiteBalanceProgressBar::showsNotice() const {
  return !showsProgress() && edits_ && edits_->whiteBalanceProgressNotice->has_value();
}

void ShootingWhiteBalanceProgressBar::refresh() {
  const bool progress = showsProgress();
  const bool notice = showsNotice();
  title_->setVisible(progress);
  indicator_->setVisible(progress);
  count_->setVisible(progress);
  notice_->setVisible(notice);
  if (progress) {
    const auto& value = **edits_->whiteBalanceProgress;
    // Adding 0.5 before the cast rounds to the nearest step: a fraction of 0.6667 gives 666.7,
    // then 667.2, and so 667. The clamp keeps a fraction outside 0 to 1 within the bar's range.
    indicator_->setValue(static_cast<int>(std::clamp(value.fraction(), 0.0, 1.0) * kSteps + 0.5));
    count_->setText(QString::fromStdString(
        L::format("shooting.wb.progress.count", {std::int64_t{value.completed}, std::int64_t{value.total}})));
  }
  if (notice) notice_->setText(QString::fromStdString(**edits_->whiteBalanceProgressNotice));
  // Never shown as a window of its own.
  if (!progress && !notice) {
    hide();
  } else if (parentWidget() != nullptr) {
    show();
  }
}

}  // namespace kelmora
