/*
 * Paints the workspace viewer's large preview and lays an optional player over it for videos and
 * Live Photos. Previews arrive by one subscription and only replace the image; selection changes
 * arrive by another, which stops the player, returns to fit and then decides whether the player is
 * shown. The zoom command and the flag the painter reads are changed together in openFitted() and
 * toggleZoom().
 */
#include "tests/Support/Views/ShootingInterimViewer.hpp"

#include <QHideEvent>
#include <QPainter>

#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"

namespace kelmora {

ShootingInterimViewer::ShootingInterimViewer(ShootingLiveViewContext& context, QWidget* parent)
    : ShootingViewerPart(parent), context_(context) {
  setObjectName("interimViewer");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(120, 120);
  // Unlike the selection below, this subscription does not skip its first call, so a preview that
  // already exists is taken up at once.
  subscriptions_.push_back(context_.workspace()->viewer()->largePreview.subscribe(
      [this](const std::optional<ShootingDisplayImage>& preview) {
        // Cleared first, so a missing preview leaves the bare background and not the last photo.
        image_ = QImage();
        if (preview && preview->bitmap) {
          const ImageBitmap& bitmap = *preview->bitmap;
          // A copy: the bitmap may go once the viewer moves on.
          image_ = QImage(bitmap.pixels().data(), bitmap.width(), bitmap.height(),
                          static_cast<qsizetype>(bitmap.stride()), QImage::Format_ARGB32_Premultiplied)
                       .copy();
        }
        update();
      }));
  if (const ShootingLiveViewParts* parts = context_.parts()) {
    player_ = parts->player(context_, this);
    if (player_ != nullptr) player_->hide();
  }
  auto& model = *context_.workspace()->model();
  // Remembered so that only a real change of photo counts as new.
  shownSelectedID_ = model.selection().selectedPhotoID.value();
  subscriptions_.push_back(model.selection().selectedPhotoID.subscribe(
      [this](const auto&) { selectedPhotoChanged(); }, {.skipFirst = true}));
}

void ShootingInterimViewer::selectedPhotoChanged() {
  auto& model = *context_.workspace()->model();
  // A repeat of the same ID must not reset the user's zoom or restart the player.
  if (model.selection().selectedPhotoID.value() == shownSelectedID_) return;
  shownSelectedID_ = model.selection().selectedPhotoID.value();
  // Stops the old item before the new one is looked up.
  if (player_ != nullptr) player_->show(nullptr);
  openFitted();
  updatePlayer();
}

// Shows the player for a video or Live Photo and hides it for other media, for no selection and
// for an ID missing from the items.
void ShootingInterimViewer::updatePlayer() {
  if (player_ == nullptr) return;
  std::optional<ShootingFilmstripItem> item;
  auto& model = *context_.workspace()->model();
  if (const auto& id = model.selection().selectedPhotoID.value()) {
    for (const auto& entry : model.selection().filmstripItems.value()) {
      if (entry.id == *id) item = entry;
    }
  }
  const bool plays = item && (item->mediaType == ShootingMediaType::video ||
                              item->mediaType == ShootingMediaType::livePhoto);
  player_->setVisible(plays);
  // No layout manages the player, so it is sized here and in resizeEvent().
  player_->setGeometry(rect());
  player_->raise();
  // Points to a local copy that ends with this function, so it is good for the duration of the
  // call only.
  player_->show(plays ? &*item : nullptr);
}

void ShootingInterimViewer::resizeEvent(QResizeEvent* event) {
  ShootingViewerPart::resizeEvent(event);
  if (player_ != nullptr) player_->setGeometry(rect());
}

void ShootingInterimViewer::hideEvent(QHideEvent* event) {
  ShootingViewerPart::hideEvent(event);
  // Leaving the workspace: nothing plays on.
  if (!event->spontaneous() && player_ != nullptr) player_->show(nullptr);
}

void ShootingInterimViewer::openFitted() {
  zoom_ = zoom_.next(ShootingZoomCommand::fit());
  setHundredPercent(false);
}

void ShootingInterimViewer::toggleZoom() {
  zoom_ = zoom_.toggled();
  setHundredPercent(zoom_.kind.kind == ShootingZoomKind::Case::hundred);
}

bool ShootingInterimViewer::togglePlayback() {
  return player_ != nullptr && player_->togglePlayback();
}

void ShootingInterimViewer::navigate(int step) {
  context_.workspace()->topics().selection()->selectRelative(step);
}

// Sets only what paintEvent() reads; zoom_ is left as it is.
void ShootingInterimViewer::setHundredPercent(bool hundred) {
  hundred_ = hundred;
  update();
}

void ShootingInterimViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0x1e, 0x1e, 0x1e));
  if (image_.isNull()) return;
  QSizeF size = image_.size();
  // Fitting keeps the proportions and also enlarges: 6000 x 4000 in a 900 x 800 widget becomes 900
  // x 600, drawn from y = 100. At 100 % the left edge is (900 - 6000) / 2 = -2550, so the widget
  // shows the middle.
  if (!hundred_) size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
  const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                      size.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image_);
}

}  // namespace kelmora
