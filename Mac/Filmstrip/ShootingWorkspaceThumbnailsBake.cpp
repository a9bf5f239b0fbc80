#include <algorithm>
#include <cmath>

#include "Mac/Crop/ShootingCropRasterCore.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Filmstrip/ShootingClearedCropFilmstripThumbPixels.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnailsInternal.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Shared/Crop/ShootingCropRasterSize.hpp"
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"

namespace kelmora {

namespace fs = std::filesystem;
namespace DevelopedCache = ShootingDevelopedThumbnailCache;
using namespace workspace_thumbnails;

void ShootingWorkspaceThumbnails::scheduleCroppedFilmstripThumb(const std::string& photoID) {
  const auto item = host_->filmstripItem(photoID);
  if (!item) return;
  const fs::path file = item->path;
  const std::int64_t bakeGeneration = ++cropFilmstripBakeGeneration_;
  const std::int64_t generation = thumbGeneration();
  const std::optional<PhotoCropGeometry> crop = host_->photoCrop(photoID);
  const std::string cropToken = crop ? crop->cacheToken() : std::string("none");
  const std::string key = filmstripDevelopedRenderKey(photoID, file, cropToken);

  // The best bitmap already at hand: the viewer's cached preview when it shows the current edit, else
  // the viewer's full frame for it. Without a crop the thumbnail is that bitmap scaled down, so it must
  // be a full frame (not crop-baked, not a placeholder) large enough for a sharp thumbnail.
  const std::string editToken = host_->currentViewerEditToken(photoID);
  ImageBitmapRef source;
  if (const auto cached = host_->previewCacheImage(photoID)) {
    const ImageBitmapRef candidate = cached->sourceImage ? cached->sourceImage : cached->screenProxy;
    const bool current =
        ShootingViewerDisplayedBitmapPolicy::mayRestoreAsFinal(cached->editRevision, editToken);
    const std::int64_t longEdge = candidate ? std::max(candidate->width(), candidate->height()) : 0;
    if (crop ? current
             : ShootingClearedCropFilmstripThumb::canBakeFromViewer(
                   longEdge, cached->cropBakedRevision.has_value(), cached->filmstripPlaceholder, current,
                   kCropThumbMaxEdge))
      source = candidate;
  }
  if (!source) source = host_->viewerFullFrameImage(photoID, editToken);

  DevelopedCache::claim(photoID, key);
  std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
  host_->previewQueue().async(
      [weak, photoID, file, crop, cropToken, key, source, bakeGeneration, generation] {
        auto self = weak.lock();
        if (!self || self->cropFilmstripBakeGeneration() != bakeGeneration ||
            self->thumbGeneration() != generation)
          return;
        auto image = self->renderCroppedFilmstripThumb(photoID, file, crop, key, source);
        self.reset();
        if (!image) return;
        DispatchQueue::main().async(
            [weak, photoID, cropToken, image = std::move(*image), bakeGeneration, generation] {
              auto self = weak.lock();
              if (!self || self->cropFilmstripBakeGeneration() != bakeGeneration ||
                  self->thumbGeneration() != generation)
                return;
              const auto crop = self->host_->photoCrop(photoID);
              if ((crop ? crop->cacheToken() : std::string("none")) != cropToken) return;
              self->stageThumbnail(photoID, image, generation, false);
            });
      });
}

std::optional<ShootingWorkspaceThumbnails::Image> ShootingWorkspaceThumbnails::renderCroppedFilmstripThumb(
    const std::string& photoID, const fs::path& file, const std::optional<PhotoCropGeometry>& crop,
    const std::string& renderKey, const ImageBitmapRef& previewSource) {
  if (const auto stored = DevelopedCache::load(file, photoID, renderKey)) {
    Image image = wrap(stored);
    if (crop) image.cropBakedRevision = crop->cacheToken();
    return image;
  }
  if (!crop) {
    // The RAW developed full frame is the other source, and RAW development is not built yet.
    if (!previewSource) {
      std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
      DispatchQueue::main().async([weak, photoID, file] {
        if (auto self = weak.lock())
          self->requestThumbnail(photoID, file, self->host_->selectedPhotoID() == photoID,
                                 self->thumbGeneration(), true);
      });
      return std::nullopt;
    }
    const ImageBitmapRef proxy = ShootingClearedCropFilmstripThumb::pixels(previewSource, kCropThumbMaxEdge);
    if (!proxy) return std::nullopt;
    DevelopedCache::storeIfClaimed(proxy, file, photoID, renderKey);
    return wrap(proxy);
  }
  const ImageBitmapRef source = cropThumbSourceImage(file, *crop, previewSource);
  if (!source) return std::nullopt;
  const PhotoCropPixelSize sourceSize{static_cast<double>(source->width()),
                                      static_cast<double>(source->height())};
  const PhotoCropPixelSize document = sourceSize.width < 2 || sourceSize.height < 2
                                          ? sourceSize
                                          : PhotoCropDisplaySize::displayPixelSize(sourceSize, *crop);
  const PhotoCropPixelSize output = ShootingCropRasterSize::pixels(document, kCropThumbMaxEdge);
  const ImageBitmapRef baked = ShootingCropRasterCore::cgImage(source, sourceSize, *crop, output);
  if (!baked) return std::nullopt;
  DevelopedCache::storeIfClaimed(baked, file, photoID, renderKey);
  Image image = wrap(baked);
  image.cropBakedRevision = crop->cacheToken();
  return image;
}

ImageBitmapRef ShootingWorkspaceThumbnails::cropThumbSourceImage(const fs::path& file,
                                                                 const PhotoCropGeometry& crop,
                                                                 const ImageBitmapRef& previewSource) const {
  // Enough pixels that about 512 remain across the crop, up to 3200 for very small crops.
  const double side = std::max({crop.right - crop.left, crop.bottom - crop.top, 0.01});
  const auto need = static_cast<std::int64_t>(std::ceil(kCropThumbMaxEdge / side));
  const auto target =
      static_cast<int>(std::clamp<std::int64_t>(need, kCropThumbMaxEdge, kCropSourceMaxPixel));
  if (previewSource && std::max(previewSource->width(), previewSource->height()) >=
                           std::min<std::int64_t>(need, kCropSourceMaxPixel))
    return previewSource;
  // RAW files would look in the RAW develop cache and develop here; RAW development is not built, so
  // they, like every other file, use the probed thumbnail (a RAW's embedded preview).
  return ShootingImageFileProbes::probedThumbnail(file, target, true, false).thumbnail;
}

}  // namespace kelmora
