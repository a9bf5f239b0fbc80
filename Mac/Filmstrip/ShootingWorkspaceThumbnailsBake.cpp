/*
 * Produces one photo's filmstrip thumbnail with its current crop, or from the full frame when it
 * has none. The main queue first copies what the bake needs from the host, the preview queue then
 * loads a stored thumbnail or renders and stores one, and the result returns to the main queue to
 * be staged. The bake and thumbnail generations taken at scheduling travel with the work and are
 * compared at both hops; the crop token is compared once more before staging. The render steps
 * therefore work from their arguments and do not ask the host for model state on the preview
 * queue.
 */
#include <algorithm>
#include <cmath>
#include <system_error>

#include "Mac/Crop/ShootingCropRasterCore.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawDevelopmentCache.hpp"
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

namespace {

// Enough pixels that about 512 remain across the crop, up to 3200 for very small crops.
std::int64_t cropSourceNeed(const PhotoCropGeometry& crop) {
  // The longer side of the crop, as a fraction of the frame, decides: a crop 0.25 wide and 0.2
  // high needs 512 / 0.25 = 2048 source pixels. The floor of 0.01 keeps an empty crop from
  // dividing by zero. The result is not capped here; callers apply the limit.
  const double side = std::max({crop.right - crop.left, crop.bottom - crop.top, 0.01});
  return static_cast<std::int64_t>(std::ceil(kCropThumbMaxEdge / side));
}

int cropSourcePixels(const PhotoCropGeometry& crop) {
  // A crop side of 0.1 asks for 5120 and is held to 3200; a full-frame crop gets 512.
  return static_cast<int>(
      std::clamp<std::int64_t>(cropSourceNeed(crop), kCropThumbMaxEdge, kCropSourceMaxPixel));
}

// With the error_code overload a failed lookup reads as false instead of throwing on the preview
// queue.
bool bakeSourceExists(const fs::path& file) {
  std::error_code error;
  return fs::exists(file, error);
}

}  // namespace

void ShootingWorkspaceThumbnails::scheduleCroppedFilmstripThumb(const std::string& photoID) {
  const auto item = host_->filmstripItem(photoID);
  if (!item) return;
  const fs::path file = item->path;
  // One counter serves all photos, so scheduling a bake for any photo also overtakes the bakes
  // still pending or running.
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
    // A cropped photo needs only a current bitmap here, because cropThumbSourceImage tests its
    // size against the crop later. A null candidate leaves the source empty and falls through to
    // the full frame.
    if (crop ? current
             : ShootingClearedCropFilmstripThumb::canBakeFromViewer(
                   longEdge, cached->cropBakedRevision.has_value(), cached->filmstripPlaceholder, current,
                   kCropThumbMaxEdge))
      source = candidate;
  }
  if (!source) source = host_->viewerFullFrameImage(photoID, editToken);

  RawCropSource raw;
  // Gathered now because these host members belong to the main queue, while the bake runs on the
  // preview queue.
  if (ShootingMediaRules::isRawFilename(file.filename().string())) {
    raw.identity = fileIdentity(photoID, host_->currentOriginalStamp(file, false));
    raw.viewerKeys = host_->viewerRawRenderKeys(photoID, file);
    if (crop) {
      const auto develop = developSettings(photoID).normalized();
      raw.request = ShootingRawRenderRequest::make(
          file.filename().string(), host_->rawWhiteBalance(photoID), cropSourcePixels(*crop), false, false,
          develop.isIdentity() ? std::nullopt : std::optional(develop));
    } else if (!source) {
      // Fetched only without a crop and without a viewer bitmap, the one case in which the render
      // step reads it.
      raw.developedFullFrame = host_->cachedDevelopedFullFrame(photoID, file);
    }
  }

  // Claimed before the work is queued, since the bake writes its result through storeIfClaimed
  // under this same photo and key.
  DevelopedCache::claim(photoID, key);
  std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
  host_->previewQueue().async(
      [weak, photoID, file, crop, cropToken, key, source, raw, bakeGeneration, generation] {
        auto self = weak.lock();
        // Tested when the block starts, so a bake overtaken while it waited in the queue costs no
        // decoding.
        if (!self || self->cropFilmstripBakeGeneration() != bakeGeneration ||
            self->thumbGeneration() != generation)
          return;
        auto image = self->renderCroppedFilmstripThumb(photoID, file, crop, key, source, raw);
        // The strong reference covers the render only; the hop to the main queue carries the weak
        // one.
        self.reset();
        if (!image) return;
        DispatchQueue::main().async(
            [weak, photoID, cropToken, image = std::move(*image), bakeGeneration, generation] {
              auto self = weak.lock();
              if (!self || self->cropFilmstripBakeGeneration() != bakeGeneration ||
                  self->thumbGeneration() != generation)
                return;
              // The crop is read again because it may have changed during the render without a new
              // bake raising the generation. A crop removed meanwhile gives "none", which no
              // longer matches the token taken at scheduling.
              const auto crop = self->host_->photoCrop(photoID);
              if ((crop ? crop->cacheToken() : std::string("none")) != cropToken) return;
              self->stageThumbnail(photoID, image, generation, false);
            });
      });
}

// Runs on the preview queue and tries the stored thumbnail first, then scales the full frame (no
// crop) or rasters the crop. An empty result means nothing is staged by this bake.
std::optional<ShootingWorkspaceThumbnails::Image> ShootingWorkspaceThumbnails::renderCroppedFilmstripThumb(
    const std::string& photoID, const fs::path& file, const std::optional<PhotoCropGeometry>& crop,
    const std::string& renderKey, const ImageBitmapRef& previewSource, const RawCropSource& raw) {
  if (const auto stored = DevelopedCache::load(file, photoID, renderKey)) {
    Image image = wrap(stored);
    // Carries the same crop mark as a fresh bake, so loaded and newly rendered thumbnails are
    // alike to their readers.
    if (crop) image.cropBakedRevision = crop->cacheToken();
    return image;
  }
  if (!crop) {
    // Without a current bitmap of the viewer, a RAW photo's developed full frame shows its edits too.
    const ImageBitmapRef full = previewSource ? previewSource : raw.developedFullFrame;
    // Nothing at hand shows the whole frame, so an ordinary thumbnail request takes over,
    // bypassing caches and urgent for the selected photo. It is issued on the main queue and reads
    // the generation there, so it is not tied to the one this bake started with.
    if (!full) {
      std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
      DispatchQueue::main().async([weak, photoID, file] {
        if (auto self = weak.lock())
          self->requestThumbnail(photoID, file, self->host_->selectedPhotoID() == photoID,
                                 self->thumbGeneration(), true);
      });
      return std::nullopt;
    }
    const ImageBitmapRef proxy = ShootingClearedCropFilmstripThumb::pixels(full, kCropThumbMaxEdge);
    if (!proxy) return std::nullopt;
    DevelopedCache::storeIfClaimed(proxy, file, photoID, renderKey);
    return wrap(proxy);
  }
  const ImageBitmapRef source = cropThumbSourceImage(photoID, file, *crop, previewSource, raw);
  if (!source) return std::nullopt;
  const PhotoCropPixelSize sourceSize{static_cast<double>(source->width()),
                                      static_cast<double>(source->height())};
  // A source under 2 pixels on either side keeps its own size instead of going through the
  // display-size calculation.
  const PhotoCropPixelSize document = sourceSize.width < 2 || sourceSize.height < 2
                                          ? sourceSize
                                          : PhotoCropDisplaySize::displayPixelSize(sourceSize, *crop);
  const PhotoCropPixelSize output = ShootingCropRasterSize::pixels(document, kCropThumbMaxEdge);
  const ImageBitmapRef baked = ShootingCropRasterCore::cgImage(source, sourceSize, *crop, output);
  // Returning before the store keeps a failed raster out of the developed cache.
  if (!baked) return std::nullopt;
  DevelopedCache::storeIfClaimed(baked, file, photoID, renderKey);
  Image image = wrap(baked);
  image.cropBakedRevision = crop->cacheToken();
  return image;
}

ImageBitmapRef ShootingWorkspaceThumbnails::cropThumbSourceImage(const std::string& photoID,
                                                                 const fs::path& file,
                                                                 const PhotoCropGeometry& crop,
                                                                 const ImageBitmapRef& previewSource,
                                                                 const RawCropSource& raw) const {
  const std::int64_t need = cropSourceNeed(crop);
  // The need is capped so that very small crops can still use the preview. At a need of 2048 a
  // 2560 pixel preview is used and a 1600 pixel one is passed over; at a need of 5120, 3200 pixels
  // are enough.
  if (previewSource && std::max(previewSource->width(), previewSource->height()) >=
                           std::min<std::int64_t>(need, kCropSourceMaxPixel))
    return previewSource;
  if (raw.request) {
    // What the viewer developed already, then this size's render or its white-balanced base (both
    // answered from the develop cache), else a develop now: the embedded preview has neither the
    // photo's white balance nor its develop settings.
    for (const auto& key : raw.viewerKeys) {
      // The first key with a cached image wins, fit render before native, with no size test.
      if (auto kept = ShootingRawDevelopment::cachedImage(key)) return kept;
    }
    // A missing original skips the develop and falls through to the probe below.
    if (bakeSourceExists(file)) {
      if (auto developed = ShootingRawDevelopment::image(
              file, *raw.request, raw.identity, ShootingRawDevelopPriority::background, photoID, 0, 0, true))
        return developed;
    }
  }
  // Reached by photos without a RAW request whose preview is absent or too small, and by RAW
  // photos for which neither the cache nor a develop gave an image.
  return ShootingImageFileProbes::probedThumbnail(file, cropSourcePixels(crop), true, false).thumbnail;
}

}  // namespace kelmora
