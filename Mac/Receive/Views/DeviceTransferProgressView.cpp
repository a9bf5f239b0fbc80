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

std::int64_t clampedSize(std::uint64_t bytes) {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(bytes, largest));
}

}  // namespace

double DeviceTransferProgressView::fraction(const InboundTransferProgress& progress) {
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
  setAccessibleName(qtext(accessibilityText(progress)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  if (progress.kind == MediaKind::livePhoto) {
    QLabel* live = plainLabel(catalogText("mac.transfer.live_photo"), this);
    live->setObjectName("progressLivePhoto");
    styleFont(live, 0.85, true);
    makeSecondary(live);
    column->addWidget(live);
  }
  auto* top = new QHBoxLayout;
  QLabel* name = plainLabel(qtext(progress.filename), this);
  name->setObjectName("progressFilename");
  styleFont(name, 1.0, true);
  top->addWidget(name, 1);
  QLabel* percent = plainLabel(qtext(percentLabel(progress)), this);
  percent->setObjectName("progressPercent");
  styleFont(percent, 1.0, true);
  QPalette tint = percent->palette();
  tint.setColor(QPalette::WindowText, tint.color(QPalette::Highlight));
  percent->setPalette(tint);
  top->addWidget(percent);
  column->addLayout(top);
  auto* bar = new QProgressBar(this);
  bar->setObjectName("progressBar");
  bar->setRange(0, 1000);
  bar->setValue(static_cast<int>(std::floor(fraction(progress) * 1000)));
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  column->addWidget(bar);
  auto* bottom = new QHBoxLayout;
  QLabel* bytes = plainLabel(qtext(bytesLabel(progress)), this);
  bytes->setObjectName("progressBytes");
  styleFont(bytes, 0.85, false);
  makeSecondary(bytes);
  bottom->addWidget(bytes);
  bottom->addStretch(1);
  if (progress.bytesPerSecond > 0) {
    QLabel* speed = plainLabel(qtext(L::formatSpeed(progress.bytesPerSecond)), this);
    speed->setObjectName("progressSpeed");
    styleFont(speed, 0.85, false);
    makeSecondary(speed);
    bottom->addWidget(speed);
  }
  column->addLayout(bottom);
  if (!destinationName.empty()) {
    QLabel* destination = plainLabel(qtext(destinationName), this);
    destination->setObjectName("progressDestination");
    styleFont(destination, 0.85, false);
    makeSecondary(destination);
    column->addWidget(destination);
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
