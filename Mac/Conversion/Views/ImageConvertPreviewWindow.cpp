#include "Mac/Conversion/Views/ImageConvertPreviewWindow.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "Mac/Conversion/ImageConvertPreviewLoader.hpp"
#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"
#include "Mac/Foundation/Views/ShootingBitmapImage.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Conversion/ImageConvertListSelectionLogic.hpp"

namespace kelmora {

namespace T = ImageConvertViewTexts;

ImageConvertPreviewController& ImageConvertPreviewController::shared() {
  static ImageConvertPreviewController* controller = new ImageConvertPreviewController();
  return *controller;
}

bool ImageConvertPreviewController::isWindowOpen() const {
  return window_ && window_->isVisible();
}

std::int64_t ImageConvertPreviewController::previewMaxPixel() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 3840;
  const QSize size = screen->size();
  return static_cast<std::int64_t>(std::max(size.width(), size.height()) * screen->devicePixelRatio());
}

void ImageConvertPreviewController::open(
    const std::vector<ImageConvertBatchController::ListedItem>& listItems,
    const std::set<std::string>& selection, const std::optional<std::string>& preferredID,
    std::shared_ptr<ImageConvertShootingPhotos> shootingService) {
  shootingService_ = shootingService;
  std::vector<std::string> order;
  for (const auto& item : listItems) order.push_back(item.id);
  const auto navigation = ImageConvertListSelectionLogic::navigationQueue(order, selection, preferredID);
  if (navigation.queue.empty()) return;
  std::vector<ItemRef> refs;
  for (const auto& id : navigation.queue) {
    auto it = std::find_if(listItems.begin(), listItems.end(), [&](const auto& i) { return i.id == id; });
    if (it == listItems.end()) continue;
    ItemRef ref{it->id, it->info.filename, it->thumbnail, std::nullopt, std::nullopt};
    if (it->origin.fromShooting) {
      ref.shootingPhotoID = it->origin.photoID;
    } else {
      ref.localURL = it->url;
    }
    refs.push_back(std::move(ref));
  }
  if (refs.empty()) return;
  queue_ = std::move(refs);
  index_ = std::clamp<std::int64_t>(navigation.start, 0, static_cast<std::int64_t>(queue_.size()) - 1);
  if (!window_) window_ = std::make_unique<ImageConvertPreviewWindow>(*this);
  window_->show();
  window_->raise();
  window_->activateWindow();
  presentCurrent();
}

void ImageConvertPreviewController::step(int delta) {
  if (queue_.size() < 2) return;
  const auto next = std::clamp<std::int64_t>(index_ + delta, 0, static_cast<std::int64_t>(queue_.size()) - 1);
  if (next == index_) return;
  index_ = next;
  presentCurrent();
}

void ImageConvertPreviewController::presentCurrent() {
  if (index_ < 0 || index_ >= static_cast<std::int64_t>(queue_.size())) return;
  const ItemRef& item = queue_[static_cast<std::size_t>(index_)];
  placeholder_ = item.thumbnail;
  image_ = nullptr;
  failed_ = false;
  startLoad(item);
}

void ImageConvertPreviewController::cancelLoad() {
  if (cancelFlag_) cancelFlag_->store(true);
  cancelFlag_.reset();
  ++generation_;
}

void ImageConvertPreviewController::startLoad(const ItemRef& item) {
  cancelLoad();
  const std::uint64_t generation = ++generation_;
  loading_ = true;
  failed_ = false;
  ImageConvertJobSource::Render render;
  if (item.shootingPhotoID) {
    if (auto service = shootingService_.lock(); service && service->isAvailable())
      render = service->makeRender(*item.shootingPhotoID);
  }
  const auto url = item.localURL;
  const std::int64_t maxPixel = previewMaxPixel();
  changed();
  // Set on the main queue by a newer load or a close; the render polls it at its test points.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  DispatchQueue::global().async([this, generation, url, maxPixel, render, flag] {
    ImageBitmapRef image;
    if (url) {
      image = ImageConvertPreviewLoader::loadLocalOriented(*url, maxPixel);
    } else if (render) {
      image = render([flag] { return flag->load(); }, {});
    }
    DispatchQueue::main().async([this, generation, image] {
      // The controller lives for the process; a stale generation drops the result.
      if (generation != generation_) return;
      loading_ = false;
      image_ = image;
      failed_ = !image;
      changed();
    });
  });
  cancelFlag_ = flag;
}

void ImageConvertPreviewController::close() {
  cancelLoad();
  image_ = nullptr;
  placeholder_ = nullptr;
  loading_ = false;
  if (window_) window_->hide();
}

QString ImageConvertPreviewController::positionLabel() const {
  if (queue_.empty()) return {};
  return T::format("image_convert.preview.position", {index_ + 1, static_cast<std::int64_t>(queue_.size())});
}

QString ImageConvertPreviewController::dimensionsLabel() const {
  if (!image_) return {};
  return QStringLiteral("%1\u00d7%2").arg(image_->width()).arg(image_->height());
}

void ImageConvertPreviewController::changed() {
  if (window_) window_->refresh();
}

ImageConvertPreviewWindow::ImageConvertPreviewWindow(ImageConvertPreviewController& controller)
    : QWidget(nullptr, Qt::Window), controller_(controller) {
  setObjectName("image-convert-preview");
  setWindowTitle(T::text("image_convert.preview.title"));
  setMinimumSize(640, 420);
  resize(1100, 780);
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto white = [](QLabel* label, double alpha) {
    QPalette p = label->palette();
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
    label->setTextFormat(Qt::PlainText);
  };
  filename_ = new QLabel(this);
  filename_->setObjectName("previewFilename");
  QFont bold = filename_->font();
  bold.setBold(true);
  filename_->setFont(bold);
  white(filename_, 1.0);
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  position_ = new QLabel(this);
  position_->setObjectName("previewPosition");
  white(position_, 0.75);
  dimensions_ = new QLabel(this);
  dimensions_->setObjectName("previewDimensions");
  white(dimensions_, 0.55);
  loading_ = new QLabel(QStringLiteral("\u25cc"), this);
  loading_->setObjectName("previewLoading");
  white(loading_, 0.9);
  line->addWidget(position_);
  line->addWidget(dimensions_);
  line->addWidget(loading_);
  line->addStretch(1);
  titles->addWidget(filename_);
  titles->addLayout(line);
  header->addLayout(titles, 1);
  auto* close = new QPushButton(T::text("common.close"), this);
  close->setObjectName("previewClose");
  connect(close, &QPushButton::clicked, this, [this] { controller_.close(); });
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);
  column->addStretch(1);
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
  update();
}

void ImageConvertPreviewWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const QRect area = rect().adjusted(24, 24, -24, -24);
  auto drawFitted = [&](const ImageBitmapRef& bitmap, double opacity) {
    QImage image = shootingBitmapImage(bitmap);
    QSize size = image.size().scaled(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
    p.setOpacity(1.0);
  };
  QColor text(Qt::white);
  if (controller_.displayImage()) {
    drawFitted(controller_.displayImage(), 1.0);
  } else if (controller_.placeholder()) {
    drawFitted(controller_.placeholder(), 0.85);
  } else if (controller_.loadFailed()) {
    text.setAlphaF(0.8);
    p.setPen(text);
    p.drawText(area, Qt::AlignCenter, T::text("image_convert.preview.failed"));
  } else {
    p.setPen(text);
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 3);
    p.setFont(big);
    p.drawText(area, Qt::AlignCenter, QStringLiteral("\u25cc"));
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
      return;
  }
  event->accept();
}

void ImageConvertPreviewWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  controller_.close();
}

}  // namespace kelmora
