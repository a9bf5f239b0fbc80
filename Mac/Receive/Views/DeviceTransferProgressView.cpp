/*
 * Draws a tinted card and fills it from one progress value. The constructor builds the fixed
 * widgets without text and ends by calling setProgress, so the first display and later updates
 * take the same path. setProgress creates or deletes the Live Photo, speed and destination labels
 * as the value requires; a null pointer means that the part is absent. The static functions work
 * out the numbers and texts from the progress value alone.
 */
#include "Mac/Receive/Views/DeviceTransferProgressView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Mac/Foundation/L.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

namespace {

// The formatter is handed a signed 64-bit count, so anything above 9223372036854775807 is held
// there instead of turning negative in the cast.
std::int64_t clampedSize(std::uint64_t bytes) {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(bytes, largest));
}

}  // namespace

double DeviceTransferProgressView::fraction(const InboundTransferProgress& progress) {
  // Without this return an announced size of 0 would show as complete: std::min(1.0, x) yields 1.0
  // both for NaN (0/0) and for infinity.
  if (progress.byteCount == 0) return 0;
  return std::min(1.0, static_cast<double>(progress.bytesReceived) / static_cast<double>(progress.byteCount));
}

std::string DeviceTransferProgressView::percentLabel(const InboundTransferProgress& progress) {
  return std::to_string(static_cast<long long>(std::round(fraction(progress) * 100))) + "%";
}

std::string DeviceTransferProgressView::bytesLabel(const InboundTransferProgress& progress) {
  return L::format("mac.transfer.bytes_progress",
                   {CatalogArgument(L::byteCount(clampedSize(progress.bytesReceived))),
                    CatalogArgument(L::byteCount(clampedSize(progress.byteCount)))});
}

// Uses the same percentage and byte texts as the labels and drops the speed under the same
// condition as setProgress, so spoken and visible values agree. The destination is not part of it.
std::string DeviceTransferProgressView::accessibilityText(const InboundTransferProgress& progress) {
  std::string text;
  if (progress.kind == MediaKind::livePhoto) text = L::text("mac.transfer.live_photo") + ", ";
  text += progress.filename + ", " + percentLabel(progress) + ", " + bytesLabel(progress);
  if (progress.bytesPerSecond > 0) text += ", " + L::formatSpeed(progress.bytesPerSecond);
  return text;
}

DeviceTransferProgressView::DeviceTransferProgressView(const InboundTransferProgress& progress,
                                                       const std::string& destinationName, QWidget* parent)
    : QWidget(parent) {
  setObjectName("deviceTransferProgress");
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(10, 10, 10, 10);
  column_->setSpacing(8);
  auto* top = new QHBoxLayout;
  name_ = plainLabel({}, this);
  name_->setObjectName("progressFilename");
  styleFont(name_, 1.0, true);
  top->addWidget(name_, 1);
  percent_ = plainLabel({}, this);
  percent_->setObjectName("progressPercent");
  styleFont(percent_, 1.0, true);
  QPalette tint = percent_->palette();
  tint.setColor(QPalette::WindowText, tint.color(QPalette::Highlight));
  percent_->setPalette(tint);
  top->addWidget(percent_);
  column_->addLayout(top);
  bar_ = new QProgressBar(this);
  bar_->setObjectName("progressBar");
  // A thousand steps let the bar move by tenths of a percent; setProgress scales the fraction to
  // this range.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  column_->addWidget(bar_);
  bottom_ = new QHBoxLayout;
  bytes_ = plainLabel({}, this);
  bytes_->setObjectName("progressBytes");
  styleFont(bytes_, 0.85, false);
  makeSecondary(bytes_);
  bottom_->addWidget(bytes_);
  bottom_->addStretch(1);
  column_->addLayout(bottom_);
  setProgress(progress, destinationName);
}

void DeviceTransferProgressView::setProgress(const InboundTransferProgress& progress,
                                             const std::string& destinationName) {
  // Takes the member pointer by reference, so the assignment also marks the part as present. A
  // child created after its parent is on screen stays hidden until show() is called.
  auto secondary = [this](QLabel*& label, const char* name, qreal factor, bool semibold) {
    label = plainLabel({}, this);
    label->setObjectName(name);
    styleFont(label, factor, semibold);
    makeSecondary(label);
    label->show();
  };
  auto setText = [](QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
  };
  setAccessibleName(qtext(accessibilityText(progress)));
  const bool live = progress.kind == MediaKind::livePhoto;
  if (live && live_ == nullptr) {
    secondary(live_, "progressLivePhoto", 0.85, true);
    live_->setText(catalogText("mac.transfer.live_photo"));
    column_->insertWidget(0, live_);
  } else if (!live && live_ != nullptr) {
    // Deleting a widget also takes it out of its layout. The pointer must be cleared, or the next
    // update without a Live Photo would delete it again.
    delete live_;
    live_ = nullptr;
  }
  setText(name_, qtext(progress.filename));
  setText(percent_, qtext(percentLabel(progress)));
  // Rounded down, so the bar stays short of full while the label may already round up: 1999 of
  // 2000 bytes sets 999 of 1000 beside "100%".
  bar_->setValue(static_cast<int>(std::floor(fraction(progress) * 1000)));
  setText(bytes_, qtext(bytesLabel(progress)));
  if (progress.bytesPerSecond > 0) {
    if (speed_ == nullptr) {
      secondary(speed_, "progressSpeed", 0.85, false);
      // Comes after the stretch, which pushes the speed to the far end of the bytes row.
      bottom_->addWidget(speed_);
    }
    setText(speed_, qtext(L::formatSpeed(progress.bytesPerSecond)));
  } else if (speed_ != nullptr) {
    delete speed_;
    speed_ = nullptr;
  }
  if (!destinationName.empty()) {
    if (destination_ == nullptr) {
      secondary(destination_, "progressDestination", 0.85, false);
      column_->addWidget(destination_);
    }
    setText(destination_, qtext(destinationName));
  } else if (destination_ != nullptr) {
    delete destination_;
    destination_ = nullptr;
  }
}

void DeviceTransferProgressView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  QColor fill = palette().color(QPalette::Highlight);
  fill.setAlphaF(0.08);
  painter.fillPath(path, fill);
}

}  // namespace kelmora
