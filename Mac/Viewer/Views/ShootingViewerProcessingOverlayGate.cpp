/*
 * Shows a centred card with an hourglass and a message once the busy flag has held for the reveal
 * delay. setInputs stores the inputs and hands only a change of the busy flag to schedule, which
 * takes a new generation and either hides the card at once or queues a reveal on the main queue.
 * The queued reveal compares the generation it took with the current one, so a later schedule or a
 * hide in between cancels it. Showing the gate schedules again from the stored flag, because
 * hiding it dropped the earlier wait.
 */
#include "Mac/Viewer/Views/ShootingViewerProcessingOverlayGate.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Viewer/ShootingViewerProcessingOverlayPolicy.hpp"

namespace kelmora {

namespace {

// An hourglass as tall as a line of `font`, drawn rather than taken from a font: the machines we run on
// have no font with the symbol.
QPixmap hourglass(const QFont& font, qreal devicePixelRatio) {
  // The side is in logical points and the pixmap holds side times the ratio: a 20 point line at
  // ratio 2 gives 40x40 pixels. The ratio is set before the painter opens, so the drawing below
  // works in the 20 point space.
  const int side = QFontMetrics(font).height();
  QPixmap pixmap(QSize(side, side) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink(255, 255, 255, 235);
  const qreal w = side * 0.56, left = (side - w) / 2, top = side * 0.12, bottom = side * 0.88;
  const qreal mid = side / 2.0;
  painter.setPen(QPen(ink, std::max(1.0, side / 14.0), Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(left - 1, top), QPointF(left + w + 1, top));
  painter.drawLine(QPointF(left - 1, bottom), QPointF(left + w + 1, bottom));
  QPainterPath glass;
  glass.moveTo(left, top);
  glass.lineTo(left + w, top);
  // The waist leaves 0.08 w on each side of the middle: at side 50, w is 28 and the neck about 4.5
  // points wide.
  glass.lineTo(mid + w * 0.08, mid);
  glass.lineTo(left + w, bottom);
  glass.lineTo(left, bottom);
  glass.lineTo(mid - w * 0.08, mid);
  glass.closeSubpath();
  painter.drawPath(glass);
  QPainterPath sand;
  sand.moveTo(left + w * 0.25, bottom - 1);
  sand.lineTo(left + w * 0.75, bottom - 1);
  sand.lineTo(mid, bottom - (bottom - mid) * 0.55);
  sand.closeSubpath();
  painter.fillPath(sand, ink);
  return pixmap;
}

QString messageFor(bool loadingOriginal) {
  return QString::fromStdString(
      L::text(loadingOriginal ? "shooting.preview.loadingOriginal" : "shooting.preview.processing"));
}

}  // namespace

ShootingViewerProcessingOverlayGate::ShootingViewerProcessingOverlayGate(QWidget* parent) : QWidget(parent) {
  setObjectName("shootingViewerProcessingOverlayGate");
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  card_ = new QWidget(this);
  card_->setObjectName("shootingViewerProcessingOverlay");
  card_->setAttribute(Qt::WA_StyledBackground, true);
  card_->setStyleSheet(
      "#shootingViewerProcessingOverlay { background: rgba(0,0,0,115); border-radius: 10px; }"
      "QLabel { color: rgba(255,255,255,235); }");
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(10);
  auto* symbol = new QLabel(card_);
  symbol->setObjectName("processingSymbol");
  symbol->setPixmap(hourglass(InterfaceFonts::title2(font()), devicePixelRatioF()));
  symbol->setAlignment(Qt::AlignCenter);
  symbol->setAccessibleName(QString());  // the card's message names it
  layout->addWidget(symbol);
  message_ = new QLabel(messageFor(false), card_);
  message_->setObjectName("processingMessage");
  message_->setFont(InterfaceFonts::callout(font()));
  message_->setAlignment(Qt::AlignCenter);
  layout->addWidget(message_);
  card_->setAccessibleName(message_->text());
  card_->hide();
}

void ShootingViewerProcessingOverlayGate::setInputs(bool isProcessing, bool loadingOriginalResolution) {
  if (loadingOriginalResolution != loadingOriginalResolution_) {
    loadingOriginalResolution_ = loadingOriginalResolution;
    message_->setText(messageFor(loadingOriginalResolution));
    card_->setAccessibleName(message_->text());
    // The new text can have another width, so the card is sized and centred again even while it is
    // hidden.
    placeCard();
  }
  if (isProcessing != isProcessing_) {
    isProcessing_ = isProcessing;
    schedule(isProcessing);
  }
}

void ShootingViewerProcessingOverlayGate::schedule(bool busy) {
  // Taken before the branch, so going idle also makes a waiting reveal stale.
  const std::int64_t token = ++generation_;
  if (!busy) {
    setRevealed(false);
    return;
  }
  std::weak_ptr<int> alive = alive_;
  const auto delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(ShootingViewerProcessingOverlayPolicy::revealDelaySeconds));
  DispatchQueue::main().asyncAfter(delay, [this, alive, token] {
    // The order matters: `alive_` goes with the gate, so the expiry test has to come before
    // `generation_` is read through `this`.
    if (alive.expired() || token != generation_) return;
    setRevealed(true);
  });
}

void ShootingViewerProcessingOverlayGate::setRevealed(bool revealed) {
  revealed_ = revealed;
  card_->setVisible(revealed);
  if (revealed) placeCard();
}

// Halves are cut to whole points: a 121 wide card in a 400 wide gate stands at x 139. A card
// larger than the gate gets a negative offset and hangs over both sides.
void ShootingViewerProcessingOverlayGate::placeCard() {
  card_->adjustSize();
  card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

void ShootingViewerProcessingOverlayGate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A gate shown while busy waits the full delay again from here; one shown while idle just keeps
  // its card hidden.
  schedule(isProcessing_);
}

void ShootingViewerProcessingOverlayGate::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // `isProcessing_` keeps its value here, which is what lets showEvent resume the wait.
  ++generation_;
  setRevealed(false);
}

void ShootingViewerProcessingOverlayGate::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
}

}  // namespace kelmora
