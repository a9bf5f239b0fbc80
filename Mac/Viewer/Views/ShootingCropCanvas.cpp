#include "Mac/Viewer/Views/ShootingCropCanvas.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingCropSessionLink.hpp"
#include "Mac/Viewer/Views/ShootingInspectorState.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Crop/CropControlRules.hpp"

namespace kelmora {

namespace {

constexpr double inset = 16;
constexpr double grabDistance = 10;  // how near an edge or corner a press takes it
constexpr double minimumSide = PhotoCropGeometry::minimumNormalizedSize;

ShootingCropSession* currentSession(const ShootingLiveViewContext& context) {
  auto* session = ShootingCropSessionLink::forContext(context).session();
  if (!session || !session->editing() || !context.workspace) return nullptr;
  if (context.workspace->model()->selectedPhotoID.value() != session->editing()->photoID) return nullptr;
  return session;
}

CropScreenLayout imageLayout(const CropEditorModel& model, QSizeF size) {
  CropEditorModel whole = model;
  whole.crop = {0, 0, 1, 1};
  return CropScreenLayout::fitted(whole, {0, 0, size.width(), size.height()}, inset);
}

}  // namespace

ShootingCropCanvas::ShootingCropCanvas(ShootingLiveViewContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setMouseTracking(true);
  listener_ = ShootingCropSessionLink::forContext(context_).listen([this] { sessionChanged(); });
  sessionChanged();
}

ShootingCropCanvas::~ShootingCropCanvas() {
  ShootingCropSessionLink::forContext(context_).stop(listener_);
}

void ShootingCropCanvas::sessionChanged() {
  setVisible(currentSession(context_) != nullptr);
  update();
}

const QImage& ShootingCropCanvas::image() {
  ImageBitmapRef bitmap;
  if (const auto shown = viewerDisplayImage(context_)) bitmap = shown->bitmap;
  if (bitmap != bitmap_) {
    bitmap_ = bitmap;
    // The QImage borrows the bitmap's pixels; `bitmap_` keeps them alive while it is shown.
    image_ = bitmap ? QImage(bitmap->pixels().data(), bitmap->width(), bitmap->height(),
                             static_cast<qsizetype>(bitmap->stride()), QImage::Format_ARGB32_Premultiplied)
                    : QImage();
  }
  return image_;
}

QRectF ShootingCropCanvas::imageRect() const {
  auto* session = currentSession(context_);
  if (!session) return {};
  const auto f = imageLayout(session->model(), size()).cropFrame;
  return {f.x, f.y, f.width, f.height};
}

QRectF ShootingCropCanvas::cropRect() const {
  auto* session = currentSession(context_);
  if (!session) return {};
  const QRectF f = imageRect();
  const auto& c = session->model().crop;
  return {f.x() + c.x * f.width(), f.y() + c.y * f.height(), c.width * f.width(), c.height * f.height()};
}

void ShootingCropCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(24, 24, 24));
  auto* session = currentSession(context_);
  if (!session) return;
  const CropEditorModel model = session->model();
  const auto whole = imageLayout(model, size());
  const QRectF frame = cropRect();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  if (const QImage& shown = image(); !shown.isNull()) {
    const auto t = model.imageTransform({{frame.x(), frame.y(), frame.width(), frame.height()}, whole.scale});
    painter.save();
    painter.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty));
    painter.drawImage(QRectF(0, 0, model.imageSize.width, model.imageSize.height), shown);
    painter.restore();
  }
  QPainterPath outside;
  outside.addRect(rect());
  QPainterPath inside;
  inside.addRect(frame);
  painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 150));

  auto defaults = Defaults::standard();
  if (defaults->boolValue(CropControlRules::guideGridEnabledKey).value_or(true)) {
    painter.setPen(QPen(QColor(255, 255, 255, 110), 1));
    const auto lines = [&](const std::string_view key) {
      return CropControlRules::clampLines(defaults->integer(key).value_or(CropControlRules::defaultLines));
    };
    const auto horizontal = lines(CropControlRules::guideGridHorizontalKey);
    const auto vertical = lines(CropControlRules::guideGridVerticalKey);
    for (std::int64_t i = 1; i <= horizontal; ++i) {
      const double y =
          frame.top() + frame.height() * static_cast<double>(i) / static_cast<double>(horizontal + 1);
      painter.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }
    for (std::int64_t i = 1; i <= vertical; ++i) {
      const double x =
          frame.left() + frame.width() * static_cast<double>(i) / static_cast<double>(vertical + 1);
      painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    }
  }
  painter.setPen(QPen(Qt::white, 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(frame);
  painter.setBrush(Qt::white);
  painter.setPen(Qt::NoPen);
  for (const QPointF p :
       {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight(),
        QPointF(frame.center().x(), frame.top()), QPointF(frame.center().x(), frame.bottom()),
        QPointF(frame.left(), frame.center().y()), QPointF(frame.right(), frame.center().y())}) {
    painter.drawRect(QRectF(p.x() - 4, p.y() - 4, 8, 8));
  }
}

ShootingCropCanvas::Handle ShootingCropCanvas::hit(QPointF p) const {
  const QRectF f = cropRect();
  if (f.isEmpty()) return Handle::none;
  const bool nearLeft = std::fabs(p.x() - f.left()) <= grabDistance,
             nearRight = std::fabs(p.x() - f.right()) <= grabDistance;
  const bool nearTop = std::fabs(p.y() - f.top()) <= grabDistance,
             nearBottom = std::fabs(p.y() - f.bottom()) <= grabDistance;
  const bool withinX = p.x() >= f.left() - grabDistance && p.x() <= f.right() + grabDistance;
  const bool withinY = p.y() >= f.top() - grabDistance && p.y() <= f.bottom() + grabDistance;
  if (nearTop && nearLeft) return Handle::topLeft;
  if (nearTop && nearRight) return Handle::topRight;
  if (nearBottom && nearLeft) return Handle::bottomLeft;
  if (nearBottom && nearRight) return Handle::bottomRight;
  if (nearLeft && withinY) return Handle::left;
  if (nearRight && withinY) return Handle::right;
  if (nearTop && withinX) return Handle::top;
  if (nearBottom && withinX) return Handle::bottom;
  if (f.contains(p)) return Handle::move;
  return Handle::none;
}

PhotoCropUnitRect ShootingCropCanvas::dragged(const Drag& drag, QPointF point) const {
  auto* session = currentSession(context_);
  const QRectF f = imageRect();
  if (!session || f.isEmpty()) return drag.crop;
  const double du = (point.x() - drag.start.x()) / f.width(), dv = (point.y() - drag.start.y()) / f.height();
  const PhotoCropUnitRect s = drag.crop;
  if (drag.handle == Handle::move) {
    return {std::clamp(s.x + du, 0.0, 1 - s.width), std::clamp(s.y + dv, 0.0, 1 - s.height), s.width,
            s.height};
  }
  double left = s.x, top = s.y, right = s.x + s.width, bottom = s.y + s.height;
  const bool movesLeft =
      drag.handle == Handle::left || drag.handle == Handle::topLeft || drag.handle == Handle::bottomLeft;
  const bool movesRight =
      drag.handle == Handle::right || drag.handle == Handle::topRight || drag.handle == Handle::bottomRight;
  const bool movesTop =
      drag.handle == Handle::top || drag.handle == Handle::topLeft || drag.handle == Handle::topRight;
  const bool movesBottom = drag.handle == Handle::bottom || drag.handle == Handle::bottomLeft ||
                           drag.handle == Handle::bottomRight;
  if (movesLeft) left = std::clamp(s.x + du, 0.0, right - minimumSide);
  if (movesRight) right = std::clamp(s.x + s.width + du, left + minimumSide, 1.0);
  if (movesTop) top = std::clamp(s.y + dv, 0.0, bottom - minimumSide);
  if (movesBottom) bottom = std::clamp(s.y + s.height + dv, top + minimumSide, 1.0);

  const CropEditorModel model = session->model();
  const auto aspect = model.lockAspect(session->editing()->aspectLock);
  if (!aspect) return {left, top, right - left, bottom - top};
  // Held to the lock: unit width per unit height for this aspect on the turned image.
  const auto t = model.turnedSize();
  const double k = *aspect * t.height / t.width;
  double w = right - left, h = bottom - top;
  const bool horizontalEdge = drag.handle == Handle::top || drag.handle == Handle::bottom;
  const bool verticalEdge = drag.handle == Handle::left || drag.handle == Handle::right;
  if (horizontalEdge) {
    w = h * k;
  } else if (verticalEdge) {
    h = w / k;
  } else {
    // A corner follows the larger of the two moves.
    if (w / k > h)
      h = w / k;
    else
      w = h * k;
  }
  // Anchored at the side that does not move; an edge grows about the centre of the other axis.
  const double ax = movesLeft ? right : movesRight ? left : s.x + s.width / 2;
  const double ay = movesTop ? bottom : movesBottom ? top : s.y + s.height / 2;
  const double maxW = movesLeft ? ax : movesRight ? 1 - ax : 2 * std::min(ax, 1 - ax);
  const double maxH = movesTop ? ay : movesBottom ? 1 - ay : 2 * std::min(ay, 1 - ay);
  const double scale = std::min({1.0, maxW / std::max(w, 1e-12), maxH / std::max(h, 1e-12)});
  w *= scale;
  h *= scale;
  const double x = movesLeft ? ax - w : movesRight ? ax : ax - w / 2;
  const double y = movesTop ? ay - h : movesBottom ? ay : ay - h / 2;
  return {x, y, w, h};
}

void ShootingCropCanvas::mousePressEvent(QMouseEvent* event) {
  auto* session = currentSession(context_);
  if (!session || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const Handle handle = hit(event->position());
  if (handle == Handle::none) return QWidget::mousePressEvent(event);
  drag_ = Drag{handle, event->position(), session->model().crop};
  event->accept();
}

void ShootingCropCanvas::mouseMoveEvent(QMouseEvent* event) {
  auto* session = currentSession(context_);
  if (!drag_ || !session) {
    const Handle h = hit(event->position());
    setCursor(h == Handle::move                                  ? Qt::SizeAllCursor
              : h == Handle::left || h == Handle::right          ? Qt::SizeHorCursor
              : h == Handle::top || h == Handle::bottom          ? Qt::SizeVerCursor
              : h == Handle::topLeft || h == Handle::bottomRight ? Qt::SizeFDiagCursor
              : h == Handle::topRight || h == Handle::bottomLeft ? Qt::SizeBDiagCursor
                                                                 : Qt::ArrowCursor);
    return;
  }
  session->setModel(session->model().withCrop(dragged(*drag_, event->position())));
  event->accept();
}

void ShootingCropCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_ && event->button() == Qt::LeftButton) {
    if (auto* session = currentSession(context_)) {
      session->setModel(session->model().withCrop(dragged(*drag_, event->position())));
    }
    drag_.reset();
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

ShootingCropCanvas* makeShootingCropCanvas(ShootingLiveViewContext& context, QWidget* parent) {
  return new ShootingCropCanvas(context, parent);
}

}  // namespace kelmora
