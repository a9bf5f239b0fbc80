/*
 * Shows the viewer's current photo and its attribute values in a separate window fed by the
 * model's presentation mirror. A new mirror frame, or showing the window, runs apply(), which
 * hands the frame to the canvas, rebuilds the attribute panel and then places both by hand in
 * layoutContent(). The canvas keeps its own copy of the frame's viewport, crop and image, so it
 * can repaint without the mirror. The window holds the model weakly, so apply() checks that it
 * still lives before reading the mirror.
 */
#include "Mac/Viewer/Views/ShootingPresentationWindow.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingBitmapImage.hpp"
#include "Mac/Viewer/Views/ShootingPresentationScene.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

namespace {

const QColor nameColor(160, 160, 160);
const QColor panelColor(26, 26, 26);
// The column beside a portrait photo is held at this width.
constexpr int besidePanelWidth = 168;
constexpr int valueLineLimit = 3;

}  // namespace

// Built on the first call and shared from then on, so the source set on it is the one
// makeShootingPresentationWindow() reads.
ShootingPresentationScene& ShootingPresentationScene::shared() {
  static ShootingPresentationScene scene;
  return scene;
}

ShootingPresentationCanvas::ShootingPresentationCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("presentationCanvas");
  // Qt does not clear the background of an opaque widget, so paintEvent() must cover the whole
  // rectangle; its black fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void ShootingPresentationCanvas::applyFrame(const ShootingPresentationMirror& mirror) {
  const auto& frame = mirror.frame.value();
  // Equal generations pass, so the same frame can be applied again when the window is shown: after
  // 7, a 6 is dropped and another 7 is taken.
  if (applied_ && frame.generation < appliedGeneration_) return;
  applied_ = true;
  appliedGeneration_ = frame.generation;
  viewport_ = frame.viewport;
  crop_ = frame.bitmapCropContentsRect;
  // The mirror's CGImage comes first, then its display image's bitmap. With neither, the image is
  // cleared so that the last photo does not stay on screen.
  if (mirror.displayCGImage()) {
    image_ = shootingBitmapImage(mirror.displayCGImage());
  } else if (mirror.displayImage() && mirror.displayImage()->bitmap) {
    image_ = shootingBitmapImage(mirror.displayImage()->bitmap);
  } else {
    image_ = {};
  }
  update();
}

ShootingPresentationViewport ShootingPresentationCanvas::correctedViewport() const {
  ShootingPresentationViewport viewport = viewport_;
  // A bitmap whose shape differs from the document's by more than 2 % is drawn in its own shape.
  if (!crop_ && image_.width() > 1 && image_.height() > 1) {
    // With a document aspect of 1.5 the tolerance is 0.03: a 1500 x 1010 bitmap (about 1.485)
    // keeps 1.5, a 1000 x 1000 one switches to 1.0. The lower bound keeps the tolerance above zero
    // when the aspect is zero or negative.
    const double aspect = std::max(viewport.documentAspect, 0.0001);
    const double own = double(image_.width()) / image_.height();
    if (std::abs(own - aspect) > 0.02 * aspect) viewport.documentAspect = own;
  }
  return viewport;
}

QRectF ShootingPresentationCanvas::imageFrame() const {
  const auto r = correctedViewport().imageFrame({double(width()), double(height())});
  return {r.x, r.y, r.width, r.height};
}

void ShootingPresentationCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (image_.isNull()) return;
  const auto viewport = correctedViewport();
  // The contents rectangle is in fractions of the bitmap and is scaled to its pixels here: x =
  // 0.25 in a bitmap 4000 pixels wide starts the source at 1000.
  const auto contents = ShootingPresentationCropComposition::contentsRectTopLeft(viewport, crop_);
  const QRectF source(contents.x * image_.width(), contents.y * image_.height(),
                      contents.width * image_.width(), contents.height * image_.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(imageFrame(), image_, source);
}

// The model must not be null, as its mirror is taken at once. mirror_ is a plain pointer that
// keeps nothing alive, so check model_ before following it.
ShootingPresentationWindow::ShootingPresentationWindow(
    std::shared_ptr<ImageCaptureBackgroundShootingService> model, std::shared_ptr<Defaults> defaults,
    QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(model),
      mirror_(&model->presentationMirror()),
      defaults_(std::move(defaults)) {
  setObjectName("shooting-presentation");
  setWindowTitle(QString::fromStdString(L::text("shooting.presentation.title")));
  setMinimumSize(640, 420);
  resize(1100, 780);
  QPalette dark = palette();
  dark.setColor(QPalette::Window, Qt::black);
  setPalette(dark);
  setAutoFillBackground(true);
  canvas_ = new ShootingPresentationCanvas(this);
  panel_ = new QScrollArea(this);
  panel_->setObjectName("presentationAttributes");
  panel_->setFrameShape(QFrame::NoFrame);
  panel_->setWidgetResizable(true);
  QPalette panelPalette = panel_->palette();
  panelPalette.setColor(QPalette::Window, panelColor);
  panelPalette.setColor(QPalette::Base, panelColor);
  panel_->setPalette(panelPalette);
  panel_->setAutoFillBackground(true);
  panel_->viewport()->setBackgroundRole(QPalette::Window);
  panel_->viewport()->setAutoFillBackground(true);
  empty_ = new QLabel(QString::fromStdString(L::text("shooting.presentation.empty")), this);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setStyleSheet(QStringLiteral("color: %1;").arg(nameColor.name()));
  auto* fullScreen = new QShortcut(QKeySequence::FullScreen, this);
  connect(fullScreen, &QShortcut::activated, this, [this] { toggleFullScreen(); });
  // The window has no controls of its own: Escape is the keyboard's way to put it away.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { close(); });
  if (defaults_) {
    // Restored after resize(), so a saved geometry wins over the default size, which stays when
    // nothing is stored.
    if (const auto saved = defaults_->data(frameKey)) {
      restoreGeometry(
          QByteArray(reinterpret_cast<const char*>(saved->data()), static_cast<qsizetype>(saved->size())));
    }
  }
  std::weak_ptr<ImageCaptureBackgroundShootingService> weak = model;
  // The callback holds the model weakly, so the subscription does not keep it alive. frameChanges_
  // is the last member declared and thus the first destroyed, ahead of the members apply() uses.
  frameChanges_ = mirror_->frame.subscribe([this, weak](const auto&) {
    if (!weak.expired()) apply();
  });
}

ShootingPresentationWindow::~ShootingPresentationWindow() = default;

void ShootingPresentationWindow::toggleFullScreen() {
  if (isFullScreen()) {
    showNormal();
  } else {
    showFullScreen();
  }
}

void ShootingPresentationWindow::apply() {
  if (model_.expired()) return;
  canvas_->applyFrame(*mirror_);
  const auto& frame = mirror_->frame.value();
  std::vector<const ShootingPresentationMirror::AttributeRow*> rows;
  for (const auto& row : frame.attributeRows) {
    // Rows without a value are left out, while an empty string still counts as one. The pointers
    // lead into the mirror's frame and are not kept past this call.
    if (row.value) rows.push_back(&row);
  }
  besides_ = frame.viewport.isPortraitDocument();
  // Beside the photo the column scrolls up and down with its indicator and the blocks take its width;
  // above it the row scrolls sideways without one, as tall as its blocks.
  panel_->setVerticalScrollBarPolicy(besides_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  panel_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  QBoxLayout* layout = besides_ ? static_cast<QBoxLayout*>(new QVBoxLayout(content))
                                : static_cast<QBoxLayout*>(new QHBoxLayout(content));
  if (besides_) {
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
  } else {
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(16);
  }
  for (const auto* row : rows) {
    auto* block = new QWidget(content);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* name = new QLabel(QString::fromStdString(row->name), block);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600; font-size: 10px;").arg(nameColor.name()));
    auto* value = new QLabel(QString::fromStdString(*row->value), block);
    value->setTextFormat(Qt::PlainText);
    value->setStyleSheet("color: white; font-weight: 500;");
    // Top-aligned, so that a value past its line limit is cut after the last line it may show. The
    // limit is measured in the font the style sheet gives the label, which it takes only when polished:
    // measured before, a font of other metrics left part of a fourth line showing.
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value->ensurePolished();
    // A line spacing of 15 gives 15 * 3 + 2 = 47 pixels.
    value->setMaximumHeight(value->fontMetrics().lineSpacing() * valueLineLimit + 2);
    if (besides_) {
      // One line of name and wrapped values within the column's width, never wider than it.
      name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      value->setWordWrap(true);
    }
    column->addWidget(name);
    column->addWidget(value);
    if (besides_) {
      layout->addWidget(block);
    } else {
      layout->addWidget(block, 0, Qt::AlignTop);
    }
  }
  // The stretch takes the leftover room, so the blocks stay packed at the top or the left.
  layout->addStretch(1);
  // The scroll area takes ownership of the new content and deletes the one before, so no pointer
  // to an old block may be kept. The layout has to be in place before this call.
  panel_->setWidget(content);
  showsPanel_ = !rows.empty();
  // A photo ID is enough without a bitmap: the canvas then shows plain black instead of the empty
  // text.
  const bool hasPicture = !frame.photoID.empty() || mirror_->displayImage().has_value();
  empty_->setVisible(!hasPicture);
  canvas_->setVisible(hasPicture);
  panel_->setVisible(hasPicture && showsPanel_);
  // Comes after the visibility calls because layoutContent() asks whether the panel is visible. In
  // a window not yet shown the answer is no, and showEvent() runs apply() again.
  layoutContent();
}

void ShootingPresentationWindow::layoutContent() {
  const QRect all = rect();
  empty_->setGeometry(all);
  if (!panel_->isVisible()) {
    canvas_->setGeometry(all);
    return;
  }
  if (besides_) {
    const int width = besidePanelWidth;
    // QRect::right() is the last pixel inside, hence the + 1: in a window 1100 wide the panel
    // starts at 1099 - 168 + 1 = 932, just where the 932 pixel wide canvas ends.
    panel_->setGeometry(all.right() - width + 1, 0, width, all.height());
    canvas_->setGeometry(0, 0, all.width() - width, all.height());
  } else {
    // The row is as tall as its content asks for, and the canvas gets the height below it.
    const int height = panel_->widget() ? panel_->widget()->sizeHint().height() : 0;
    panel_->setGeometry(0, 0, all.width(), height);
    canvas_->setGeometry(0, height, all.width(), all.height() - height);
  }
}

// The window has no layout manager of its own, so its children are placed again on each resize.
void ShootingPresentationWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutContent();
}

void ShootingPresentationWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The model is told first, then apply() draws the frame that stands at that point, even if no
  // change arrives after the window opens.
  if (auto model = model_.lock()) model->notePresentationWindowOpened();
  apply();
}

void ShootingPresentationWindow::closeEvent(QCloseEvent* event) {
  if (defaults_) {
    // The geometry is stored even when the model is already gone; just the note to the model is
    // skipped then.
    const QByteArray frame = saveGeometry();
    defaults_->setData(frameKey, Defaults::Bytes(frame.begin(), frame.end()));
  }
  if (auto model = model_.lock()) model->notePresentationWindowClosed();
  QWidget::closeEvent(event);
}

// The locked model is kept alive through construction; after that the window's own hold on it is
// weak.
std::unique_ptr<QWidget> makeShootingPresentationWindow(std::shared_ptr<Defaults> defaults) {
  auto model = ShootingPresentationScene::shared().source.lock();
  if (!model) return nullptr;
  return std::make_unique<ShootingPresentationWindow>(std::move(model),
                                                      defaults ? std::move(defaults) : Defaults::standard());
}

}  // namespace kelmora
