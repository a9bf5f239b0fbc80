#include "Mac/Viewer/Views/ShootingViewerProcessingOverlayGate.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include <chrono>

#include "Mac/Foundation/L.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Viewer/ShootingViewerProcessingOverlayPolicy.hpp"

namespace kelmora {

namespace {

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
  message_ = new QLabel(messageFor(false), card_);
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
    placeCard();
  }
  if (isProcessing != isProcessing_) {
    isProcessing_ = isProcessing;
    schedule(isProcessing);
  }
}

void ShootingViewerProcessingOverlayGate::schedule(bool busy) {
  const std::int64_t token = ++generation_;
  if (!busy) {
    setRevealed(false);
    return;
  }
  std::weak_ptr<int> alive = alive_;
  const auto delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(ShootingViewerProcessingOverlayPolicy::revealDelaySeconds));
  DispatchQueue::main().asyncAfter(delay, [this, alive, token] {
    if (alive.expired() || token != generation_) return;
    setRevealed(true);
  });
}

void ShootingViewerProcessingOverlayGate::setRevealed(bool revealed) {
  revealed_ = revealed;
  card_->setVisible(revealed);
  if (revealed) placeCard();
}

void ShootingViewerProcessingOverlayGate::placeCard() {
  card_->adjustSize();
  card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

void ShootingViewerProcessingOverlayGate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  schedule(isProcessing_);
}

void ShootingViewerProcessingOverlayGate::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ++generation_;
  setRevealed(false);
}

void ShootingViewerProcessingOverlayGate::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
}

}  // namespace kelmora
