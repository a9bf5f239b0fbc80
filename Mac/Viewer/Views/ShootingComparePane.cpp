/*
 * Draws one side of a photo comparison as a stack of child widgets: the zoom view, a centred text,
 * a busy gate and the review marks. The owner pushes a full State through update(), which decides
 * what is visible, lays the children out and schedules a repaint. Clicks, drops and mark toggles
 * leave state_ alone and go out through callbacks, each of which may be unset, so the pane shows
 * their outcome only after the next update().
 */
#include "Mac/Viewer/Views/ShootingComparePane.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingReviewMarkPair.hpp"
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
  // place() raises the text above the marks, so without this the label would take clicks meant for
  // them while the unavailable text shows.
  text_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  gate_ = new ShootingViewerProcessingOverlayGate(this);
  // The same pick/reject pair as on the filmstrip's cells, in its overlay style.
  marks_ = new ShootingReviewMarkPair(
      false, false, ShootingReviewMarkPair::Style::viewerOverlay,
      [this] {
        if (onTogglePick) onTogglePick();
      },
      [this] {
        if (onToggleReject) onToggleReject();
      },
      this);
  marks_->pickButton()->setObjectName("comparePick");
  marks_->rejectButton()->setObjectName("compareReject");
  update({}, nullptr);
}

// An item that is loading and has no image yet shows neither picture nor text, just the gate; the
// label then keeps its old words but is hidden. A null `zoom` hides the zoom view even when an
// image exists.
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
  marks_->setVisible(state.hasItem);
  marks_->setMarks(state.pick, state.reject);
  place();
  // Qualified because the pane's own update() hides the QWidget one that schedules the repaint.
  QWidget::update();
}

// Leading separators are skipped: "a1,b2" gives "a1" and "\n,b2" gives "b2". A text made of
// separators alone comes back unchanged.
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
  // The callback runs from the main queue, not inside the drop event. It and the ID are copied, so
  // the call does not need this pane to still exist.
  DispatchQueue::main().async([callback = onDropPhoto, photo = *id] { callback(photo); });
}

void ShootingComparePane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.92f));
  if (state_.focused) {
    QPen pen(palette().color(QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // The 2-pixel pen runs one pixel inside the edge and so covers the outer two pixels, the
    // margin that place() keeps free of children.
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
  // Sized before it is moved, since its left edge is reckoned from its current width.
  marks_->adjustSize();
  marks_->move(inner.right() - 8 - marks_->width(), inner.top() + 8);
  marks_->raise();
  text_->raise();
}

}  // namespace kelmora
