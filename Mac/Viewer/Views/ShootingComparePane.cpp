#include "Mac/Viewer/Views/ShootingComparePane.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "Mac/Foundation/L.hpp"
#include "Mac/Viewer/Views/ShootingViewerProcessingOverlayGate.hpp"
#include "Mac/Viewer/Views/ShootingZoomView.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

ShootingComparePane::ShootingComparePane(ShootingCompareSide side, QWidget* parent)
    : QWidget(parent), side_(side) {
  setObjectName(side == ShootingCompareSide::left ? "comparePaneLeft" : "comparePaneRight");
  setAcceptDrops(true);
  zoom_ = new ShootingZoomView(this);
  text_ = new QLabel(this);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  text_->setTextFormat(Qt::PlainText);
  text_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  gate_ = new ShootingViewerProcessingOverlayGate(this);
  const auto button = [this](const char* name, const QString& label) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(label);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setStyleSheet(
        "QToolButton { color: white; background: rgba(0,0,0,110); border-radius: 4px; padding: 2px 6px; }"
        "QToolButton:checked { background: rgba(40,120,255,200); }");
    return b;
  };
  pick_ = button("comparePick", QStringLiteral("\u2713"));
  reject_ = button("compareReject", QStringLiteral("\u2715"));
  connect(pick_, &QToolButton::clicked, this, [this] {
    if (onTogglePick) onTogglePick();
  });
  connect(reject_, &QToolButton::clicked, this, [this] {
    if (onToggleReject) onToggleReject();
  });
  update({}, nullptr);
}

void ShootingComparePane::update(const State& state, const ShootingZoomViewInputs* zoom) {
  state_ = state;
  const bool showsZoom = state.hasItem && state.hasImage && zoom;
  zoom_->setVisible(showsZoom);
  if (showsZoom) zoom_->apply(*zoom);
  if (!state.hasItem) {
    text_->setText(QString::fromStdString(L::text("shooting.compare.placeholder")));
    text_->setStyleSheet("color: rgba(255,255,255,166);");
  } else if (!state.hasImage && !state.isLoading) {
    text_->setText(QString::fromStdString(L::text("shooting.compare.unavailable")));
    text_->setStyleSheet("color: rgba(255,255,255,178);");
  }
  text_->setVisible(!state.hasItem || (!state.hasImage && !state.isLoading));
  gate_->setVisible(state.hasItem);
  gate_->setInputs(state.hasItem && state.isLoading, false);
  pick_->setVisible(state.hasItem);
  reject_->setVisible(state.hasItem);
  pick_->setChecked(state.pick);
  reject_->setChecked(state.reject);
  place();
  QWidget::update();
}

std::optional<std::string> ShootingComparePane::droppedPhotoID(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::string piece;
  for (const char c : text) {
    if (c == ',' || c == '\n') {
      if (!piece.empty()) return piece;
      continue;
    }
    piece.push_back(c);
  }
  return piece.empty() ? text : piece;
}

void ShootingComparePane::mousePressEvent(QMouseEvent* event) {
  if (onClick) onClick();
  event->accept();
}

void ShootingComparePane::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void ShootingComparePane::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasText()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  const auto id = droppedPhotoID(event->mimeData()->text().toStdString());
  if (!id || !onDropPhoto) return;
  DispatchQueue::main().async([callback = onDropPhoto, photo = *id] { callback(photo); });
}

void ShootingComparePane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.92f));
  if (state_.focused) {
    QPen pen(palette().color(QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
}

void ShootingComparePane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void ShootingComparePane::place() {
  const QRect inner = rect().adjusted(2, 2, -2, -2);
  zoom_->setGeometry(inner);
  text_->setGeometry(inner.adjusted(16, 0, -16, 0));
  gate_->setGeometry(inner);
  gate_->raise();
  reject_->adjustSize();
  pick_->adjustSize();
  reject_->move(inner.right() - 8 - reject_->width(), inner.top() + 8);
  pick_->move(reject_->x() - 4 - pick_->width(), inner.top() + 8);
  pick_->raise();
  reject_->raise();
  text_->raise();
}

}  // namespace kelmora
