/*
 * Keeps the thumbnail subscriptions in bound_ in step with the photos on screen plus a margin on
 * both sides. updateBindings drops the entries that left that range, then subscribes the new ones;
 * a delivery is stored in its photo's entry and repaints that photo's cell. reportViewport tells
 * the selection model which photos are in view, and unbindAll gives the subscriptions back.
 */
#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"

#include <QPointer>

#include <algorithm>

#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Shared/Filmstrip/FilmstripThumbWindow.hpp"

namespace kelmora {

namespace {

// The QImage wraps the bitmap's pixels without copying them, so it is valid only while the bitmap
// lives. That is why a Bound entry holds the display image beside its qimage. A missing or
// zero-sized bitmap gives a null QImage.
QImage viewOf(const ShootingDisplayImage& image) {
  if (!image.bitmap || image.bitmap->width() < 1 || image.bitmap->height() < 1) return {};
  const ImageBitmap& bitmap = *image.bitmap;
  return QImage(bitmap.pixels().data(), bitmap.width(), bitmap.height(),
                static_cast<qsizetype>(bitmap.stride()), QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

void ShootingFilmstripView::updateBindings() {
  std::set<std::string> wanted;
  if (const auto range = engine_.photoRange(offset(), offset() + viewportLength())) {
    const int margin = FilmstripThumbWindow::margin;
    const int last = static_cast<int>(items_.size()) - 1;
    // The margin is clamped to the strip: with a margin of 4, photos 2 to 9 in view and 12 items,
    // this walks 0 to 11.
    for (int i = std::max(0, range->first - margin); i <= std::min(last, range->second + margin); ++i) {
      if (engine_.cellFrame(i)) wanted.insert(items_[i].id);
    }
  }
  auto& thumbnails = *context_.workspace()->thumbnails();
  for (auto it = bound_.begin(); it != bound_.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    thumbnails.removeFilmstripBitmapHandler(it->first, it->second.token);
    it = bound_.erase(it);
  }
  for (const auto& id : wanted) {
    if (bound_.contains(id)) continue;
    // The entry goes in before the subscription, because the handler drops an image whose ID it
    // cannot find in bound_.
    bound_.emplace(id, Bound{});
    QPointer<ShootingFilmstripView> self(this);
    // The supply may deliver at once, from inside the call.
    const UUID token = thumbnails.observeFilmstripBitmap(id, [self, id](const ShootingDisplayImage& image) {
      if (!self) return;
      auto found = self->bound_.find(id);
      if (found == self->bound_.end()) return;
      found->second.image = image;
      found->second.qimage = viewOf(image);
      if (auto rect = self->cellRect(id)) self->viewport()->update(rect->toAlignedRect());
    });
    // Removing the handler later takes this token as well as the ID.
    if (auto it = bound_.find(id); it != bound_.end()) it->second.token = token;
  }
}

void ShootingFilmstripView::unbindAll() {
  if (!context_.workspace()) return;
  auto& thumbnails = *context_.workspace()->thumbnails();
  for (const auto& [id, bound] : bound_) thumbnails.removeFilmstripBitmapHandler(id, bound.token);
  bound_.clear();
}

void ShootingFilmstripView::reportViewport() {
  const auto range = engine_.photoRange(offset(), offset() + viewportLength());
  if (!range) return;
  // First index and count, not first and last: photos 5 to 9 give {5, 5}.
  const std::pair<long long, long long> window{range->first, range->second - range->first + 1};
  if (reportedWindow_ == window) return;
  reportedWindow_ = window;
  context_.workspace()->model()->selection().noteFilmstripViewport(window.first, window.second, true);
}

std::vector<std::string> ShootingFilmstripView::boundPhotoIDs() const {
  std::vector<std::string> ids;
  for (const auto& [id, bound] : bound_) ids.push_back(id);
  return ids;
}

bool ShootingFilmstripView::cellHasBitmap(const std::string& photoID) const {
  auto it = bound_.find(photoID);
  return it != bound_.end() && it->second.image && !it->second.image->filmstripPlaceholder &&
         !it->second.qimage.isNull();
}

}  // namespace kelmora
