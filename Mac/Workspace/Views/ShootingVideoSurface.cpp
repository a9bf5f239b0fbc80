/*
 * Keeps either a frame or a failure message, dropping the one when the other is set, and schedules
 * a repaint in which paintEvent draws whichever is present over black.
 */
#include "Mac/Workspace/Views/ShootingVideoSurface.hpp"

#include <QPainter>

namespace kelmora {

ShootingVideoSurface::ShootingVideoSurface(QWidget* parent) : QWidget(parent) {
  // paintEvent fills the whole rectangle itself, so Qt need not erase the background first;
  // without that fill, old pixels could show around the picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ShootingVideoSurface::setFrame(QImage frame) {
  frame_ = std::move(frame);
  failure_.clear();
  update();
}

void ShootingVideoSurface::setFailure(const QString& message) {
  frame_ = QImage();
  failure_ = message;
  update();
}

void ShootingVideoSurface::clear() {
  frame_ = QImage();
  failure_.clear();
  update();
}

void ShootingVideoSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!frame_.isNull() && frame_.width() > 0 && frame_.height() > 0) {
    // A 1920x1080 frame in an 800x600 widget is fitted to 800x450 and placed at x = 0, y = 75.
    const QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame_);
  } else if (!failure_.isEmpty()) {
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, failure_);
  }
}

}  // namespace kelmora
