#include "Mac/Crop/Views/ShootingReferenceEditor.hpp"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "Mac/Crop/ShootingReferenceEditing.hpp"
#include "Mac/Crop/Views/ReferenceEdgeSurface.hpp"
#include "Mac/Crop/Views/ShootingCropSurface.hpp"
#include "Mac/Foundation/L.hpp"

namespace kelmora {

namespace {

QString text(const char* key) {
  return QString::fromStdString(L::text(key));
}

namespace BrushDiameter {
inline constexpr int minimum = 4, maximum = 400, initial = 48;  // screen points
}

// The photo's edge strength as a heat map: clear where the photo is flat, warm and opaque on its
// strongest edges, so the brush can be laid along the object's border.
QImage edgeHeatmap(const StandardizationMagneticLasso::Analysis& analysis) {
  const auto w = static_cast<int>(analysis.width), h = static_cast<int>(analysis.height);
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const float b = analysis.boundary[static_cast<std::size_t>(x) + static_cast<std::size_t>(w) * y];
      const int a = std::clamp(static_cast<int>(std::lround(b * 220)), 0, 255);
      // Orange towards yellow as the edge gets stronger, premultiplied by its alpha.
      const int g = 90 + static_cast<int>(b * 140);
      row[x] = qRgba(255 * a / 255, g * a / 255, 0, a);
    }
  }
  return image;
}

}  // namespace

ShootingReferenceEditor::ShootingReferenceEditor(ShootingCropSurface& cropSurface,
                                                 ShootingReferenceEditing& editing)
    : QWidget(cropSurface.parentWidget()),
      cropSurface_(cropSurface),
      editing_(editing),
      tracing_(editing),
      layer_(new ReferenceEdgeSurface(cropSurface.parentWidget())) {
  connectLayer();
  buildBar();
  connectBar();
  refresh();
}

void ShootingReferenceEditor::connectLayer() {
  layer_->raise();
  raise();
  layer_->installEventFilter(this);
  layer_->setLassoStore(tracing_.lasso());
  layer_->setBrushStore(tracing_.brush());
  layer_->setBrushDiameter(BrushDiameter::initial);
  layer_->onEdge = [this](const auto&) { lineChanged_ = true; };
  // The photo under the layer is the crop surface's drawing: it takes the layer's zoom and pan.
  layer_->onView = [this](double zoom, QPointF pan, double) {
    cropSurface_.setViewerZoom(zoom);
    cropSurface_.setViewerPan(pan);
  };
  layer_->onPlaceLasso = [this](PhotoCropPoint p, bool shift) { tracing_.place(p, shift); };
  layer_->onCloseLasso = [this](bool shift) { tracing_.close(shift); };
  layer_->onMoveLasso = [this](int index, PhotoCropPoint p) { tracing_.move(index, p); };
  layer_->onInsertLasso = [this](int segment, PhotoCropPoint p) { tracing_.insert(segment, p); };
  layer_->onSelectLasso = [this](std::optional<int> index) {
    tracing_.select(index);
    layer_->setSelectedLassoAnchor(index);
  };
  layer_->onDeleteLasso = [this] { tracing_.removeSelected(); };
  // An outline not closed yet was never written: Escape throws it away as one undo step.
  layer_->onDiscardLasso = [this] { tracing_.discardOpenOutline(); };
  layer_->onCommitBrush = [this] { tracing_.commitBrush(brushMode_); };
  tracing_.onChanged = [this] {
    layer_->invalidateOutline();
    layer_->setSelectedLassoAnchor(tracing_.selected());
  };
  tracing_.onAnalysed = [this] { showHeatmap(); };
  tracing_.onSaved = [this](bool done) { saved(done); };
  editing_.onWritten = [this](bool written, bool removal) {
    if (!written) {
      // The disk kept what it held: show that (but an outline traced, to be saved again), and say so.
      layer_->setEdge(editing_.edge());
      tracing_.writeFailed();
    }
    // The failure stays said until a save leaves nothing unsaved.
    if (!written || !tracing_.outlineUnsaved()) {
      message_->setText(written   ? QString()
                        : removal ? text("shooting.crop.reference.deleteFailed")
                                  : text("shooting.crop.reference.saveFailed"));
    }
    refresh();
  };
  editing_.onRestored = [this] {
    layer_->setEdge(editing_.edge());
    layer_->setAnchor(std::nullopt);
    tracing_.showReference();
    message_->clear();
    refresh();
  };
}

void ShootingReferenceEditor::buildBar() {
  // The bar lies over the picture inside the viewer, whose dark palette gives light text; the buttons
  // draw a dark face of their own so that text reads on any photo and under any parent palette.
  setStyleSheet(
      "QToolButton { color: rgb(255, 255, 255); background: rgba(28, 28, 28, 225);"
      " border: 1px solid rgba(255, 255, 255, 70); border-radius: 4px; padding: 2px 8px; }"
      "QToolButton:hover { background: rgba(58, 58, 58, 235); }"
      "QToolButton:checked { background: rgb(10, 90, 200); border-color: rgb(120, 170, 240); }"
      "QToolButton:disabled { color: rgba(255, 255, 255, 120); }"
      "QSpinBox { color: rgb(255, 255, 255); background: rgba(28, 28, 28, 225); }"
      "QLabel { color: rgb(255, 255, 255); }"
      // A message stands on a plate of its own, opaque, so that it reads over the lightest photo.
      "QFrame#referenceMessagePlate { background: rgb(28, 28, 28);"
      " border: 1px solid rgba(255, 255, 255, 70); border-radius: 4px; }");
  // The tools on the first row, the brush's settings on a second one under them while it is picked, so
  // the bar stays narrower than the crop view.
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(4, 2, 4, 2);
  rows->setSpacing(2);
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  rows->addLayout(row);
  const auto button = [this](QHBoxLayout* into, const char* key, bool checkable) {
    auto* b = new QToolButton(this);
    b->setText(text(key));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setCheckable(checkable);
    into->addWidget(b);
    return b;
  };
  mark_ = button(row, "shooting.crop.reference.mark", true);
  lasso_ = button(row, "shooting.crop.reference.lasso", true);
  // Alt+click is the window manager's on most desktops; the double click inserts there too.
  lasso_->setToolTip(text("shooting.crop.reference.lassoHelp"));
  brush_ = button(row, "shooting.crop.reference.brush", true);

  brushControls_ = new QWidget(this);
  auto* brushRow = new QHBoxLayout(brushControls_);
  brushRow->setContentsMargins(0, 0, 0, 0);
  brushRow->setSpacing(4);
  brushAdd_ = button(brushRow, "shooting.crop.reference.brushAdd", true);
  brushErase_ = button(brushRow, "shooting.crop.reference.brushErase", true);
  brushAdd_->setChecked(true);
  auto* diameterLabel = new QLabel(text("shooting.crop.reference.brushDiameter"), brushControls_);
  diameterLabel->setTextFormat(Qt::PlainText);
  brushRow->addWidget(diameterLabel);
  diameter_ = new QSpinBox(brushControls_);
  diameter_->setRange(BrushDiameter::minimum, BrushDiameter::maximum);
  diameter_->setValue(BrushDiameter::initial);
  diameter_->setSuffix(" pt");
  // The brush takes a diameter once it is committed (Return, the arrows, leaving the field), so that
  // Escape has the one in use to put back.
  diameter_->setKeyboardTracking(false);
  diameter_->installEventFilter(this);
  brushRow->addWidget(diameter_);
  brushOnly_ = button(brushRow, "shooting.crop.reference.brushOnly", true);
  brushRow->addStretch();
  rows->addWidget(brushControls_);
  brushControls_->hide();

  straighten_ = button(row, "shooting.crop.reference.straighten", false);
  delete_ = button(row, "shooting.crop.reference.delete", false);
  row->addStretch();
  // A line of its own under the tools, so a message never squeezes them.
  messagePlate_ = new QFrame(this);
  messagePlate_->setObjectName("referenceMessagePlate");
  auto* plateRow = new QHBoxLayout(messagePlate_);
  plateRow->setContentsMargins(8, 3, 4, 3);
  plateRow->setSpacing(8);
  message_ = new QLabel(messagePlate_);
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  plateRow->addWidget(message_, 1);
  saveAgain_ = new QToolButton(messagePlate_);
  saveAgain_->setText(text("shooting.crop.reference.saveAgain"));
  saveAgain_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  saveAgain_->hide();
  plateRow->addWidget(saveAgain_);
  messagePlate_->hide();
  rows->addWidget(messagePlate_);
}

void ShootingReferenceEditor::connectBar() {
  // One tool at a time; the checked one clicked again gives the pointer back to the crop.
  const auto toolButton = [this](QToolButton* b, ReferenceEdgeTool tool) {
    connect(b, &QToolButton::toggled, this, [this, tool](bool on) {
      if (on) return setTool(tool);
      if (layer_->tool() == tool) setTool(ReferenceEdgeTool::crop);
    });
  };
  toolButton(mark_, ReferenceEdgeTool::manual);
  toolButton(lasso_, ReferenceEdgeTool::lasso);
  toolButton(brush_, ReferenceEdgeTool::brush);
  const auto mode = [this](StandardizationBrushMode m) {
    brushMode_ = m;
    layer_->setBrushMode(m);
    brushAdd_->setChecked(m == StandardizationBrushMode::add);
    brushErase_->setChecked(m == StandardizationBrushMode::erase);
  };
  connect(brushAdd_, &QToolButton::clicked, this, [mode] { mode(StandardizationBrushMode::add); });
  connect(brushErase_, &QToolButton::clicked, this, [mode] { mode(StandardizationBrushMode::erase); });
  connect(diameter_, &QSpinBox::valueChanged, this, [this](int points) { layer_->setBrushDiameter(points); });
  connect(brushOnly_, &QToolButton::toggled, this, [this] { showBrushOnly(); });
  connect(straighten_, &QToolButton::clicked, this, [this] {
    if (const auto edge = editing_.edge(); edge && onStraighten) onStraighten(*edge);
  });
  connect(saveAgain_, &QToolButton::clicked, this, [this] {
    tracing_.saveAgain();
    refresh();
  });
  connect(delete_, &QToolButton::clicked, this, [this] {
    if (!editing_.remove()) message_->setText(text("shooting.crop.reference.deleteFailed"));
    // Nothing is left to edit with the tool: the pointer goes back to the crop, so that the next click
    // on a tool chooses it (and does not turn it off).
    setTool(ReferenceEdgeTool::crop);
    layer_->setEdge(editing_.edge());
    layer_->setAnchor(std::nullopt);
    tracing_.showReference();
    refresh();
  });
}

ShootingReferenceEditor::~ShootingReferenceEditor() {
  editing_.onRestored = nullptr;
  editing_.onWritten = nullptr;
  if (layer_ == nullptr) return;
  // The layer's QWidget destructor still sends it events; by then it is no longer a layer, so the filter
  // must not see them.
  layer_->removeEventFilter(this);
  delete layer_.data();
}

QString ShootingReferenceEditor::message() const {
  return message_->text();
}

void ShootingReferenceEditor::showPhoto(const std::string& photoID,
                                        std::optional<std::string> sourceFileName) {
  if (editing_.photoID() == photoID) return;
  editing_.open(photoID, std::move(sourceFileName));
  {
    const QSignalBlocker block(brushOnly_);  // a view of the photo before, not a setting
    brushOnly_->setChecked(false);
  }
  setTool(ReferenceEdgeTool::crop);
  picture_.reset();
  tracing_.showPhoto();  // the photo before's search and analysis are dropped with its session
  layer_->setLassoSession(tracing_.session());
  layer_->setHeatmap({});
  layer_->setEdge(editing_.edge());
  layer_->setAnchor(std::nullopt);
  message_->clear();
  refresh();
}

void ShootingReferenceEditor::setPicture(const ImageBitmapRef& picture) {
  picture_ = picture;
  const auto tool = layer_->tool();
  if (tool == ReferenceEdgeTool::lasso || tool == ReferenceEdgeTool::brush) tracing_.analyse(picture_);
}

void ShootingReferenceEditor::setModel(const CropEditorModel& model) {
  layer_->setModel(model);
  // Lasso points and brush radii are measured in the photo's own pixels.
  layer_->setImageSize(model.imageSize);
}

void ShootingReferenceEditor::place(const QRect& bounds) {
  layer_->setGeometry(bounds);
  const QSize wanted = sizeHint();
  setGeometry(bounds.x() + std::max(0, (bounds.width() - wanted.width()) / 2), bounds.y() + 2,
              std::min(wanted.width(), std::max(bounds.width(), 1)), wanted.height());
}

void ShootingReferenceEditor::setTool(ReferenceEdgeTool tool) {
  const QSignalBlocker blockMark(mark_), blockLasso(lasso_), blockBrush(brush_);
  mark_->setChecked(tool == ReferenceEdgeTool::manual);
  lasso_->setChecked(tool == ReferenceEdgeTool::lasso);
  brush_->setChecked(tool == ReferenceEdgeTool::brush);
  if (tool != ReferenceEdgeTool::lasso) tracing_.stopLive();
  // The crop tool frames the crop on the fitted view, the wheel zooming the crop itself.
  if (tool == ReferenceEdgeTool::crop) layer_->apply(ReferenceViewerCommand::none());
  layer_->setTool(tool);
  if (tool != ReferenceEdgeTool::manual) layer_->setAnchor(std::nullopt);
  if (tool == ReferenceEdgeTool::lasso || tool == ReferenceEdgeTool::brush) tracing_.analyse(picture_);
  brushControls_->setVisible(tool == ReferenceEdgeTool::brush);
  showBrushOnly();
  forwarding_ = false;
  lassoPress_.reset();
  adjustSize();
  if (parentWidget()) place(layer_->geometry());
}

// Brush Only belongs to the brush, whose row shows the toggle: the Line and the Lasso always show
// what they edit.
void ShootingReferenceEditor::showBrushOnly() {
  auto display = layer_->display();
  display.brushOnly = layer_->tool() == ReferenceEdgeTool::brush && brushOnly_->isChecked();
  layer_->setDisplay(display);
}

void ShootingReferenceEditor::showHeatmap() {
  const auto& session = tracing_.session();
  if (session && session->analysis) layer_->setHeatmap(edgeHeatmap(*session->analysis));
}

void ShootingReferenceEditor::saveLine() {
  if (!lineChanged_) return;
  lineChanged_ = false;
  const auto edge = layer_->edge();
  if (!edge) return;
  if (editing_.setEdge(*edge)) return refresh();
  layer_->setEdge(editing_.edge());
  saved(false);
}

void ShootingReferenceEditor::saved(bool done) {
  message_->setText(done ? QString() : text("shooting.crop.reference.saveFailed"));
  refresh();
}

void ShootingReferenceEditor::refresh() {
  const bool hasLine = editing_.edge().has_value();
  straighten_->setEnabled(hasLine);
  delete_->setEnabled(editing_.reference().has_value());
  const bool hasPhoto = editing_.photoID().has_value();
  for (QToolButton* b : {mark_, lasso_, brush_}) b->setEnabled(hasPhoto);
  saveAgain_->setVisible(tracing_.outlineUnsaved());
  messagePlate_->setVisible(!message_->text().isEmpty());
  adjustSize();
  if (parentWidget()) place(layer_->geometry());
}

bool ShootingReferenceEditor::layerTakes(QPointF p, Qt::KeyboardModifiers modifiers, bool doubleClick) const {
  const auto& draft = tracing_.lasso()->draft;
  const bool closed = draft.phase == StandardizationLassoPhase::closed;
  switch (layer_->tool()) {
    case ReferenceEdgeTool::crop:
      return false;
    case ReferenceEdgeTool::manual:
      return !layer_->edge() || layer_->hitsEdge(p);
    case ReferenceEdgeTool::lasso:
      // A closed outline is framed by dragging the crop; only its anchors and insertions are the layer's.
      return !closed || layer_->hitsLassoAnchor(p) || (modifiers & Qt::AltModifier) || doubleClick;
    case ReferenceEdgeTool::brush:
      return layer_->imagePoint(p).has_value();
  }
  return false;
}

void ShootingReferenceEditor::forward(QEvent* event) {
  QCoreApplication::sendEvent(&cropSurface_, event);
}

bool ShootingReferenceEditor::fieldKey(QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool commit = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  const bool revert = key->key() == Qt::Key_Escape;
  if (!commit && !revert) return false;
  // Return commits the field and Escape puts back the diameter in use, both before the crop page's
  // Apply and Cancel shortcuts can take the key, which goes no further.
  event->accept();
  if (event->type() == QEvent::KeyPress) {
    if (commit) diameter_->interpretText();
    if (revert) diameter_->setValue(static_cast<int>(std::lround(layer_->brushDiameter())));
    diameter_->selectAll();
  }
  return true;
}

bool ShootingReferenceEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == diameter_) return fieldKey(event) || QWidget::eventFilter(watched, event);
  if (watched != layer_.data()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::NativeGesture:
      // The layer's own zoom and pan (the crop surface's drawing follows); nothing while the crop tool
      // lets every event through to the crop surface.
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      lassoPress_.reset();
      forwarding_ =
          !layerTakes(mouse->position(), mouse->modifiers(), event->type() == QEvent::MouseButtonDblClick);
      if (forwarding_) {
        forward(event);
        return true;
      }
      if (layer_->tool() == ReferenceEdgeTool::lasso && !layer_->hitsLassoAnchor(mouse->position()))
        lassoPress_ = mouse->position();
      return false;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (lassoPress_ && (mouse->buttons() & Qt::LeftButton) &&
          std::hypot(mouse->position().x() - lassoPress_->x(), mouse->position().y() - lassoPress_->y()) >
              ReferenceEdgeSurface::clickSlop) {
        // A lasso click that moves on is a drag of the crop, as the layer would pan its own view.
        QMouseEvent press(QEvent::MouseButtonPress, *lassoPress_, mouse->globalPosition(), Qt::LeftButton,
                          Qt::LeftButton, mouse->modifiers());
        forward(&press);
        lassoPress_.reset();
        forwarding_ = true;
      }
      if (!forwarding_) return false;
      forward(event);
      return true;
    }
    case QEvent::MouseButtonRelease:
      lassoPress_.reset();
      if (forwarding_) {
        forwarding_ = false;
        forward(event);
        // The layer still ends its gesture; a release this far from the press places nothing.
        return false;
      }
      saveLine();
      return false;
    default:
      return false;
  }
}

}  // namespace kelmora
