#include "Mac/Crop/Views/ShootingReferenceEditor.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include "Mac/Crop/ShootingReferenceEditing.hpp"
#include "Mac/Crop/Views/ReferenceEdgeSurface.hpp"
#include "Mac/Foundation/L.hpp"

namespace kelmora {

namespace {

QString text(const char* key) {
  return QString::fromStdString(L::text(key));
}

}  // namespace

ShootingReferenceEditor::ShootingReferenceEditor(QWidget& cropSurface, ShootingReferenceEditing& editing)
    : QWidget(cropSurface.parentWidget()),
      cropSurface_(cropSurface),
      editing_(editing),
      layer_(new ReferenceEdgeSurface(cropSurface.parentWidget())) {
  layer_->raise();
  raise();
  layer_->installEventFilter(this);
  layer_->onEdge = [this](const auto&) { lineChanged_ = true; };

  // The bar lies over the picture inside the viewer, whose dark palette gives light text; the buttons
  // draw a dark face of their own so that text reads on any photo and under any parent palette.
  setStyleSheet(
      "QToolButton { color: rgb(255, 255, 255); background: rgba(28, 28, 28, 225);"
      " border: 1px solid rgba(255, 255, 255, 70); border-radius: 4px; padding: 2px 8px; }"
      "QToolButton:hover { background: rgba(58, 58, 58, 235); }"
      "QToolButton:checked { background: rgb(10, 90, 200); border-color: rgb(120, 170, 240); }"
      "QToolButton:disabled { color: rgba(255, 255, 255, 120); }"
      "QLabel { color: rgb(255, 255, 255); }");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(4);
  const auto button = [this, row](const char* key) {
    auto* b = new QToolButton(this);
    b->setText(text(key));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(b);
    return b;
  };
  mark_ = button("shooting.crop.reference.mark");
  mark_->setCheckable(true);
  straighten_ = button("shooting.crop.reference.straighten");
  delete_ = button("shooting.crop.reference.delete");
  message_ = new QLabel(this);
  message_->setTextFormat(Qt::PlainText);
  row->addWidget(message_);
  row->addStretch();

  connect(mark_, &QToolButton::toggled, this, [this](bool on) { setMarking(on); });
  connect(straighten_, &QToolButton::clicked, this, [this] {
    if (const auto edge = editing_.edge(); edge && onStraighten) onStraighten(*edge);
  });
  connect(delete_, &QToolButton::clicked, this, [this] {
    const bool removed = editing_.remove();
    message_->setText(removed ? QString() : text("shooting.crop.reference.deleteFailed"));
    layer_->setEdge(editing_.edge());
    layer_->setAnchor(std::nullopt);
    refresh();
  });
  refresh();
}

ShootingReferenceEditor::~ShootingReferenceEditor() {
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
  mark_->setChecked(false);
  layer_->setEdge(editing_.edge());
  layer_->setAnchor(std::nullopt);
  message_->clear();
  refresh();
}

void ShootingReferenceEditor::setModel(const CropEditorModel& model) {
  layer_->setModel(model);
}

void ShootingReferenceEditor::place(const QRect& bounds) {
  layer_->setGeometry(bounds);
  const QSize wanted = sizeHint();
  setGeometry(bounds.x() + (bounds.width() - wanted.width()) / 2, bounds.y() + 2, wanted.width(),
              wanted.height());
}

void ShootingReferenceEditor::setMarking(bool marking) {
  layer_->setTool(marking ? ReferenceEdgeTool::manual : ReferenceEdgeTool::crop);
  if (!marking) layer_->setAnchor(std::nullopt);
  forwarding_ = false;
}

void ShootingReferenceEditor::saveLine() {
  if (!lineChanged_) return;
  lineChanged_ = false;
  const auto edge = layer_->edge();
  if (!edge) return;
  const bool saved = editing_.setEdge(*edge);
  message_->setText(saved ? QString() : text("shooting.crop.reference.saveFailed"));
  if (!saved) layer_->setEdge(editing_.edge());
  refresh();
}

void ShootingReferenceEditor::refresh() {
  const bool hasLine = editing_.edge().has_value();
  straighten_->setEnabled(hasLine);
  delete_->setEnabled(editing_.reference().has_value());
  mark_->setEnabled(editing_.photoID().has_value());
  adjustSize();
}

bool ShootingReferenceEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != layer_.data()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::NativeGesture:
      // The layer keeps no zoom of its own here: the crop surface zooms and the layer follows its model.
      QCoreApplication::sendEvent(&cropSurface_, event);
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      forwarding_ = layer_->edge() && !layer_->hitsEdge(mouse->position());
      if (!forwarding_) return false;
      QCoreApplication::sendEvent(&cropSurface_, event);
      return true;
    }
    case QEvent::MouseMove:
      if (!forwarding_) return false;
      QCoreApplication::sendEvent(&cropSurface_, event);
      return true;
    case QEvent::MouseButtonRelease:
      if (forwarding_) {
        forwarding_ = false;
        QCoreApplication::sendEvent(&cropSurface_, event);
        return true;
      }
      saveLine();
      return false;
    default:
      return false;
  }
}

}  // namespace kelmora
