/*
 * Shows the listed images one at a time in a single reusable window. The controller owns the
 * queue, the position and the load state; each change of item starts a background load whose
 * result returns to the main queue, and changed() then has the window read the state afresh. A
 * generation number rejects results of superseded loads, while a shared flag lets a running render
 * stop early. Closing hides the window and keeps it, so its geometry and placement carry over to
 * the next opening.
 */
#include "Mac/Conversion/Views/ImageConvertPreviewWindow.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "Mac/Conversion/ImageConvertEngine.hpp"
#include "Mac/Conversion/ImageConvertPreviewLoader.hpp"
#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"
#include "Mac/Foundation/Views/ShootingBitmapImage.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Conversion/ImageConvertListSelectionLogic.hpp"
#include "Shared/Conversion/ImageConvertScaling.hpp"

namespace kelmora {

namespace T = ImageConvertViewTexts;

namespace {

// Twelve steps of 30 degrees at 60 ms make one turn in 720 ms.
constexpr int kSpinIntervalMs = 60;
constexpr int kSpinStepDegrees = 30;
constexpr int kFadeMs = 160;
constexpr int kInset = 24;

// Twelve spokes, the one at `angle` brightest, as a system activity indicator draws them.
void paintSpinner(QPainter& p, const QRectF& box, int angle) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.center());
  const double radius = std::min(box.width(), box.height()) / 2;
  QPen pen(Qt::white);
  pen.setCapStyle(Qt::RoundCap);
  // The big 48 point spinner has radius 24 and a pen of 4.8; the header's 14 point one would get
  // 1.4 and is held at 1.5.
  pen.setWidthF(std::max(1.5, radius / 5));
  for (int spoke = 0; spoke < 12; ++spoke) {
    // Counts how many steps the spoke trails the bright one. At angle 90 the bright spoke is 3:
    // spoke 3 gives 0 and full opacity, spoke 2 gives 1 and about 0.92, spoke 4 gives 11 and about
    // 0.15. Adding 12 keeps the remainder from going negative.
    const int behind = ((angle / kSpinStepDegrees) - spoke + 12) % 12;
    QColor c(Qt::white);
    c.setAlphaF(1.0 - behind / 13.0);
    pen.setColor(c);
    p.setPen(pen);
    p.save();
    p.rotate(spoke * 30.0);
    // Negative y points up, so spoke 0 stands at twelve o'clock and positive rotation goes
    // clockwise, the way the angle grows.
    p.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius));
    p.restore();
  }
  p.restore();
}

// The header's small spinner; it turns with the window's timer.
class PreviewSpinner : public QWidget {
 public:
  // Holds a reference to the window's angle, not a copy, so a repaint is enough to show the next
  // step.
  PreviewSpinner(const int& angle, QWidget* parent) : QWidget(parent), angle_(angle) { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintSpinner(p, QRectF(rect()), angle_);
  }

 private:
  const int& angle_;
};

// The plate under the caption: dark enough that white at 55 % opacity stands 4.5:1 over a white photo.
class PreviewCaptionPlate : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, kPlateAlpha));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }

 private:
  // 210 of 255 is about 82 % black: a white pixel underneath comes out at a grey of 45.
  static constexpr int kPlateAlpha = 210;
};

}  // namespace

ImageConvertPreviewController& ImageConvertPreviewController::shared() {
  // Allocated once and never deleted, because background loads capture the bare pointer and may
  // finish late in the process's life.
  static ImageConvertPreviewController* controller = new ImageConvertPreviewController();
  return *controller;
}

std::string ImageConvertPreviewController::frameKey() {
  return "windowFrame." + std::string(frameAutosaveName);
}

bool ImageConvertPreviewController::isWindowOpen() const {
  return window_ && window_->isVisible();
}

// The longer side of the primary screen in device pixels: 1440 by 900 points at ratio 2 gives
// 2880. Without a screen a fixed size stands in.
std::int64_t ImageConvertPreviewController::previewMaxPixel() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 3840;
  const QSize size = screen->size();
  return static_cast<std::int64_t>(std::max(size.width(), size.height()) * screen->devicePixelRatio());
}

// Builds the new queue completely before touching the current one. If nothing can be shown it
// returns early, and the queue, position and window stay as they were.
void ImageConvertPreviewController::open(
    const std::vector<ImageConvertBatchController::ListedItem>& listItems,
    const std::set<std::string>& selection, const std::optional<std::string>& preferredID,
    std::shared_ptr<ImageConvertShootingPhotos> shootingService,
    const std::function<ImageBitmapRef(const std::string&)>& thumbnails) {
  shootingService_ = shootingService;
  std::vector<std::string> order;
  for (const auto& item : listItems) order.push_back(item.id);
  const auto navigation = ImageConvertListSelectionLogic::navigationQueue(order, selection, preferredID);
  if (navigation.queue.empty()) return;
  std::vector<ItemRef> refs;
  for (const auto& id : navigation.queue) {
    auto it = std::find_if(listItems.begin(), listItems.end(), [&](const auto& i) { return i.id == id; });
    if (it == listItems.end()) continue;
    ItemRef ref{it->id,       it->info.filename, thumbnails ? thumbnails(it->id) : nullptr,
                std::nullopt, std::nullopt,      std::nullopt};
    if (it->origin.fromShooting) {
      ref.shootingPhotoID = it->origin.photoID;
      // When the service is absent or unavailable the source size stays unset, and
      // dimensionsLabel() falls back to the decoded image's size.
      if (shootingService && shootingService->isAvailable())
        ref.sourceSize = shootingService->exportSize(it->origin.photoID);
    } else {
      ref.localURL = it->url;
      ref.sourceSize = ImageConvertExportAspect::exportSize(it->info.pixelWidth, it->info.pixelHeight,
                                                            it->info.orientation, std::nullopt);
    }
    refs.push_back(std::move(ref));
  }
  if (refs.empty()) return;
  queue_ = std::move(refs);
  // Needs a queue that is not empty, which the return above ensures; otherwise the upper bound
  // would be -1, below the lower one.
  index_ = std::clamp<std::int64_t>(navigation.start, 0, static_cast<std::int64_t>(queue_.size()) - 1);
  if (!window_) {
    window_ = std::make_unique<ImageConvertPreviewWindow>(
        *this, frameDefaults_ ? frameDefaults_ : Defaults::standard());
  }
  // A window already on screen stays where the user has it; only a hidden one is placed.
  if (!window_->isVisible()) window_->placeInsideScreen();
  window_->show();
  window_->raise();
  window_->activateWindow();
  // The window takes the arrow keys, not a button inside it.
  window_->setFocus(Qt::ActiveWindowFocusReason);
  // Comes after show(), since refresh() starts the spinner only in a visible window.
  presentCurrent();
}

void ImageConvertPreviewController::step(int delta) {
  if (queue_.size() < 2) return;
  // Stops at both ends instead of wrapping: at index 0 a step of -1 clamps back to 0 and returns
  // without reloading the item.
  const auto next = std::clamp<std::int64_t>(index_ + delta, 0, static_cast<std::int64_t>(queue_.size()) - 1);
  if (next == index_) return;
  index_ = next;
  presentCurrent();
}

void ImageConvertPreviewController::presentCurrent() {
  if (index_ < 0 || index_ >= static_cast<std::int64_t>(queue_.size())) return;
  const ItemRef& item = queue_[static_cast<std::size_t>(index_)];
  // The thumbnail stands in until the load ends. The old image is dropped first, or it would be
  // drawn under the new item's file name.
  placeholder_ = item.thumbnail;
  image_ = nullptr;
  failed_ = false;
  startLoad(item);
}

// Works in two ways: the flag asks a running render to stop, and the raised generation discards a
// result that is already on its way.
void ImageConvertPreviewController::cancelLoad() {
  if (cancelFlag_) cancelFlag_->store(true);
  cancelFlag_.reset();
  ++generation_;
}

void ImageConvertPreviewController::startLoad(const ItemRef& item) {
  cancelLoad();
  // cancelLoad() has raised the number once already; only equality is tested later, so the gap
  // does no harm.
  const std::uint64_t generation = ++generation_;
  loading_ = true;
  failed_ = false;
  ImageConvertJobSource::Render render;
  // Copied out of the item for the background block, because a later open() can replace the queue
  // while the load still runs.
  const auto url = item.localURL;
  const std::int64_t maxPixel = std::max<std::int64_t>(previewMaxPixel(), 512);
  // The service is held weakly. If it has gone, the render stays empty, the block below produces
  // no image, and the load ends as failed.
  if (item.shootingPhotoID) {
    // Rendered for the screen: a 100 MP photo is never held at its full size for a preview.
    if (auto service = shootingService_.lock(); service && service->isAvailable())
      render = service->makePreviewRender(*item.shootingPhotoID, maxPixel);
  }
  // Refreshes before the work is queued, so the new file name, thumbnail and spinner appear at
  // once.
  changed();
  // Set on the main queue by a newer load or a close; the render polls it at its test points.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  DispatchQueue::global().async([this, generation, url, maxPixel, render, flag] {
    ImageBitmapRef image;
    if (url) {
      image = ImageConvertPreviewLoader::loadLocalOriented(*url, maxPixel);
    } else if (render) {
      image = render([flag] { return flag->load(); }, {});
      // A cancelled render skips the scaling, as its result would be dropped anyway.
      if (image && !flag->load()) image = ImageConvertEngine::scale(image, maxPixel, maxPixel);
    }
    // The controller's state is changed back on the main queue, where step() and close() also
    // raise the generation, so the comparison needs no lock.
    DispatchQueue::main().async([this, generation, image] {
      // The controller lives for the process; a stale generation drops the result.
      if (generation != generation_) return;
      loading_ = false;
      image_ = image;
      // A load that returned no image counts as failed.
      failed_ = !image;
      changed();
    });
  });
  // Kept so that the next cancelLoad() can reach this very render; each load has a flag of its
  // own, and a new load never clears an old one's cancellation.
  cancelFlag_ = flag;
}

// Cancels first so that a late result cannot bring the image back. With nothing left to show,
// changed() may start the spinner in the still visible window; hide() comes last, and hideEvent()
// stops it.
void ImageConvertPreviewController::close() {
  cancelLoad();
  image_ = nullptr;
  placeholder_ = nullptr;
  loading_ = false;
  changed();
  if (window_) window_->hide();
}

QString ImageConvertPreviewController::positionLabel() const {
  if (queue_.empty()) return {};
  // The position is counted from one: index 0 in a queue of three passes 1 and 3.
  return T::format("image_convert.preview.position", {index_ + 1, static_cast<std::int64_t>(queue_.size())});
}

QString ImageConvertPreviewController::dimensionsLabel() const {
  if (!image_) return {};
  // The size the conversion will write: the decoded image is only as large as the screen, and a
  // caption of its size read as if the profile reduced the photo to it.
  std::int64_t width = image_->width();
  std::int64_t height = image_->height();
  if (index_ >= 0 && index_ < static_cast<std::int64_t>(queue_.size())) {
    // A 6000 by 4000 source decoded at 2880 wide is therefore captioned from 6000 by 4000.
    if (const auto& source = queue_[static_cast<std::size_t>(index_)].sourceSize) {
      width = source->width;
      height = source->height;
    }
  }
  // Both the settings callback and its answer may be missing; the source size is then shown
  // unscaled.
  if (const auto settings = settings_ ? settings_() : std::nullopt) {
    const auto written =
        ImageConvertScaling::targetSize(width, height, settings->maxWidth, settings->maxHeight, false);
    width = written.width;
    height = written.height;
  }
  return QStringLiteral("%1\u00d7%2").arg(width).arg(height);
}

void ImageConvertPreviewController::changed() {
  if (window_) window_->refresh();
}

ImageConvertPreviewWindow::ImageConvertPreviewWindow(ImageConvertPreviewController& controller,
                                                     std::shared_ptr<Defaults> frameDefaults)
    : QWidget(nullptr, Qt::Window), controller_(controller), frameDefaults_(std::move(frameDefaults)) {
  setObjectName("image-convert-preview");
  setWindowTitle(T::text("image_convert.preview.title"));
  setMinimumSize(640, 420);
  // The size for a first opening; restoreGeometry() below replaces it when a stored frame is
  // accepted.
  resize(1100, 780);
  setFocusPolicy(Qt::StrongFocus);
  if (frameDefaults_) {
    if (const auto saved = frameDefaults_->data(ImageConvertPreviewController::frameKey())) {
      // Stays false when the stored bytes are not a valid geometry, and placeInsideScreen() then
      // centres the window.
      restoredFrame_ = restoreGeometry(
          QByteArray(reinterpret_cast<const char*>(saved->data()), static_cast<qsizetype>(saved->size())));
    }
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  auto* header = new QHBoxLayout;
  auto* caption = new PreviewCaptionPlate(this);
  caption->setObjectName("previewCaption");
  auto* titles = new QVBoxLayout;
  titles->setContentsMargins(10, 6, 10, 6);
  titles->setSpacing(2);
  auto white = [](QLabel* label, double alpha) {
    QPalette p = label->palette();
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
    label->setTextFormat(Qt::PlainText);
  };
  filename_ = new QLabel(caption);
  filename_->setObjectName("previewFilename");
  QFont bold = filename_->font();
  bold.setBold(true);
  filename_->setFont(bold);
  white(filename_, 1.0);
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  position_ = new QLabel(caption);
  position_->setObjectName("previewPosition");
  white(position_, 0.75);
  dimensions_ = new QLabel(caption);
  dimensions_->setObjectName("previewDimensions");
  white(dimensions_, 0.55);
  loading_ = new PreviewSpinner(spinAngle_, caption);
  loading_->setObjectName("previewLoading");
  line->addWidget(position_);
  line->addWidget(dimensions_);
  line->addWidget(loading_);
  line->addStretch(1);
  titles->addWidget(filename_);
  titles->addLayout(line);
  caption->setLayout(titles);
  header->addWidget(caption, 0, Qt::AlignTop);
  header->addStretch(1);
  auto* close = new QPushButton(T::text("common.close"), this);
  close->setObjectName("previewClose");
  // Clicked, never focused: the arrow keys stay with the window (a focused button takes them to move
  // the focus, and the Left arrow did nothing).
  close->setFocusPolicy(Qt::NoFocus);
  connect(close, &QPushButton::clicked, this, [this] { controller_.close(); });
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);
  column->addStretch(1);

  spin_ = new QTimer(this);
  spin_->setInterval(kSpinIntervalMs);
  connect(spin_, &QTimer::timeout, this, [this] {
    // Wraps at a full turn: 330 + 30 becomes 0. paintSpinner() relies on the angle staying below
    // 360.
    spinAngle_ = (spinAngle_ + kSpinStepDegrees) % 360;
    loading_->update();
    // The large spinner is painted by the window itself, so the whole window is repainted only
    // while that one shows.
    if (waiting()) update();
  });
  fade_ = new QVariantAnimation(this);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->setDuration(kFadeMs);
  // Each step just asks for a repaint; paintEvent() reads the opacity from the animation.
  connect(fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

ImageConvertPreviewWindow::~ImageConvertPreviewWindow() = default;

// True while there is neither an image, a thumbnail nor a failure to show, which is the case in
// which paintEvent() draws the large spinner.
bool ImageConvertPreviewWindow::waiting() const {
  return !controller_.displayImage() && !controller_.placeholder() && !controller_.loadFailed();
}

bool ImageConvertPreviewWindow::isAnimating() const {
  return spin_->isActive();
}

void ImageConvertPreviewWindow::refresh() {
  const auto& queue = controller_.queue();
  const auto index = controller_.index();
  filename_->setText(index >= 0 && index < static_cast<std::int64_t>(queue.size())
                         ? QString::fromStdString(queue[static_cast<std::size_t>(index)].filename)
                         : QString());
  position_->setText(controller_.positionLabel());
  dimensions_->setText(controller_.dimensionsLabel());
  dimensions_->setVisible(!controller_.dimensionsLabel().isEmpty());
  loading_->setVisible(controller_.isLoading());
  // The timer runs only for a visible window with a spinner to turn, so an idle preview causes no
  // periodic wakeups.
  const bool spins = isVisible() && (controller_.isLoading() || waiting());
  if (spins && !spin_->isActive()) spin_->start();
  if (!spins) spin_->stop();
  const auto& image = controller_.displayImage();
  const std::uint64_t shown = image ? image->id() : 0;
  // Compared by id so that repeated refreshes of one image do not restart the fade. No image
  // counts as 0, so an image shown again after a close fades in anew.
  if (shown != shownID_) {
    shownID_ = shown;
    if (image) fade_->start();
  }
  // A released image drops its painted copy at once, as the decoded one is dropped.
  if (!image && !controller_.placeholder()) {
    fitted_ = QPixmap();
    fittedID_ = 0;
  }
  update();
}

// Keeps one scaled copy, keyed by bitmap id and area, because the fade repaints many times and
// smooth scaling is costly. The returned reference is valid until the next call that rescales.
const QPixmap& ImageConvertPreviewWindow::fittedPixmap(const ImageBitmapRef& bitmap, QSize area) {
  if (bitmap->id() == fittedID_ && area == fittedArea_ && !fitted_.isNull()) return fitted_;
  const double ratio = devicePixelRatioF();
  const QImage image = shootingBitmapImage(bitmap);
  // Scales down to device pixels but never up. An area of 1052 by 732 points at ratio 2 allows
  // 2104 by 1464 pixels: a 3000 by 2000 image shrinks to about 2104 by 1402, while one of 800 by
  // 600 keeps its size.
  const QSize device = image.size().scaled(area * ratio, Qt::KeepAspectRatio).boundedTo(image.size());
  fitted_ = QPixmap::fromImage(image.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  fitted_.setDevicePixelRatio(ratio);
  fittedID_ = bitmap->id();
  fittedArea_ = area;
  return fitted_;
}

void ImageConvertPreviewWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const QRect area = rect().adjusted(kInset, kInset, -kInset, -kInset);
  auto drawFitted = [&](const ImageBitmapRef& bitmap, double opacity) {
    if (area.width() < 1 || area.height() < 1) return;
    const QPixmap& pixmap = fittedPixmap(bitmap, area.size());
    // Fitted to the area in points, whatever the pixmap's own size (a small image is shown enlarged).
    const QSize size = QSizeF(pixmap.size()).scaled(QSizeF(area.size()), Qt::KeepAspectRatio).toSize();
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, pixmap);
    p.setOpacity(1.0);
  };
  QColor text(Qt::white);
  // The order sets what wins: the image, then the thumbnail, then the failure text, then the
  // spinner. A failed load that has a thumbnail goes on showing it.
  if (controller_.displayImage()) {
    // Once the animation has stopped the opacity is exactly 1. The thumbnail is no longer drawn by
    // then, so the image rises from black.
    const double fade =
        fade_->state() == QAbstractAnimation::Running ? fade_->currentValue().toDouble() : 1.0;
    drawFitted(controller_.displayImage(), fade);
  } else if (controller_.placeholder()) {
    drawFitted(controller_.placeholder(), 0.85);
  } else if (controller_.loadFailed()) {
    text.setAlphaF(0.8);
    p.setPen(text);
    p.drawText(area, Qt::AlignCenter, T::text("image_convert.preview.failed"));
  } else {
    QRectF box(0, 0, 48, 48);
    box.moveCenter(QRectF(area).center());
    paintSpinner(p, box, spinAngle_);
  }
}

void ImageConvertPreviewWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      controller_.step(-1);
      break;
    case Qt::Key_Right:
      controller_.step(1);
      break;
    case Qt::Key_Space:
    case Qt::Key_Escape:
      controller_.close();
      break;
    default:
      QWidget::keyPressEvent(event);
      // Returns without accepting, so that the base class decides about keys not handled here.
      return;
  }
  event->accept();
}

void ImageConvertPreviewWindow::closeEvent(QCloseEvent* event) {
  // Refuses Qt's own close and takes the controller's route, so the title bar button cancels the
  // load and releases the image just as the Close button and the keys do.
  event->ignore();
  controller_.close();
}

void ImageConvertPreviewWindow::saveFrame() {
  // Moves and resizes of a hidden window, such as those made while placing it, must not overwrite
  // the stored frame.
  if (!frameDefaults_ || !isVisible()) return;
  const QByteArray frame = saveGeometry();
  frameDefaults_->setData(ImageConvertPreviewController::frameKey(),
                          Defaults::Bytes(frame.begin(), frame.end()));
}

void ImageConvertPreviewWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  saveFrame();
}

void ImageConvertPreviewWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  saveFrame();
}

// Fits the window, with its frame, into the usable area of the active window's screen, or of the
// primary screen when no other window is active. The size is settled first, as the limits for the
// position depend on it.
void ImageConvertPreviewWindow::placeInsideScreen() {
  QWidget* over = QApplication::activeWindow();
  if (over == this) over = nullptr;
  QScreen* screen = over != nullptr ? over->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The window manager's frame around the window, once it has been shown; nothing before.
  const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                       frameGeometry().right() - geometry().right(),
                       frameGeometry().bottom() - geometry().bottom());
  // The minimum size wins over the room available, so on a very small screen the window may still
  // reach past the edge.
  const QSize room = area.size().shrunkBy(frame).expandedTo(minimumSize());
  const QSize size = this->size().boundedTo(room);
  QRect placed(restoredFrame_ ? geometry().topLeft() : QPoint(0, 0), size);
  // Only a window without a remembered place is centred; a restored one keeps its corner and is
  // merely pushed inside.
  if (!restoredFrame_) placed.moveCenter(over != nullptr ? over->frameGeometry().center() : area.center());
  // QRect::right() is the last pixel inside, hence the + 1: an area from 0 to 1439 and a width of
  // 1100 without side frames allow a left edge from 0 to 340. The inner max keeps the upper limit
  // from falling below the lower, as std::clamp requires; a window too wide lines up at the left.
  placed.moveLeft(
      std::clamp(placed.left(), area.left() + frame.left(),
                 std::max(area.left() + frame.left(), area.right() - frame.right() - size.width() + 1)));
  placed.moveTop(
      std::clamp(placed.top(), area.top() + frame.top(),
                 std::max(area.top() + frame.top(), area.bottom() - frame.bottom() - size.height() + 1)));
  resize(size);
  // move() positions the outer frame, while the rectangle describes the content, so the frame's
  // left and top are taken off.
  move(placed.topLeft() - QPoint(frame.left(), frame.top()));
  restoredFrame_ = true;  // from now on where the window is, is where the user left it
}

void ImageConvertPreviewWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The frame is known once the window is on screen: a window whose title bar or lower edge the
  // frame pushed past the screen's usable area moves back inside it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The call is queued, and the window may have been hidden again before it runs.
        if (!isVisible() || screen() == nullptr) return;
        if (!screen()->availableGeometry().contains(frameGeometry())) placeInsideScreen();
      },
      Qt::QueuedConnection);
}

void ImageConvertPreviewWindow::hideEvent(QHideEvent* event) {
  // Stored before the window goes, while its geometry is still the one on screen.
  if (frameDefaults_) {
    // Written directly, without the visibility test in saveFrame().
    const QByteArray frame = saveGeometry();
    frameDefaults_->setData(ImageConvertPreviewController::frameKey(),
                            Defaults::Bytes(frame.begin(), frame.end()));
  }
  // refresh() does not start the timer in a hidden window, so it rests until the next opening.
  spin_->stop();
  QWidget::hideEvent(event);
}

}  // namespace kelmora
