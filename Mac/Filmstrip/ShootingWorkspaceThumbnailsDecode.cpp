/*
 * Loads the pictures of filmstrip cells and builds the keys under which developed ones are cached.
 * loadFilmstripImage tries sources from cheap to costly: a baked crop, the developed cache for
 * rendered photos, otherwise the disk cache, the persistent thumbnail and last the original. For a
 * RAW file it also posts upgradeFilmstripRaw to the main queue, which queues a develop.
 * pumpRawThumbDevelop starts one queued job at a time on a dedicated thread, and
 * finishRawThumbUpgrade checks the result against the current settings, stages it and pumps again.
 * Generation numbers carried through these steps let outdated work drop out.
 */
#include <algorithm>
#include <system_error>

#include "Mac/Crop/ShootingCropRasterCore.hpp"
#include "Mac/Develop/ShootingDevelopedThumbnailCache.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawRenderThread.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnailsInternal.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Library/KelmoraLibraryVolume.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Filmstrip/FilmstripRawDevelopOrder.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

namespace fs = std::filesystem;
namespace DevelopedCache = ShootingDevelopedThumbnailCache;

namespace workspace_thumbnails {

// Without a stamp the identity is the bare photo ID, so keys built from it cannot tell one state
// of the file from another.
std::string fileIdentity(const std::string& photoID, const std::optional<ShootingFileStamp>& stamp) {
  return stamp ? ShootingPreviewPolicy::cacheIdentity(photoID, *stamp) : photoID;
}

// Takes one of three forms, chosen by file name, and must list whatever changes the pixels,
// because a matching key is taken as a matching picture. An uncropped rendered photo with no
// develop settings gives "rendered|correction|dev0|identity|chain version|px360|none".
std::string developedRenderKey(const fs::path& file, const std::string& identity,
                               const ShootingWorkspaceThumbnails::RenderedKeyParts& parts,
                               const std::string& cropToken,
                               const std::optional<ShootingRawRenderRequest>& raw) {
  // The orientation token is added for real crops only, so a change to it leaves the keys of
  // uncropped thumbnails as they were.
  const std::string cropPart =
      cropToken == "none" ? std::string("none")
                          : cropToken + "|" + std::string(ShootingCropRasterCore::cropOrientationCacheToken);
  const std::string filename = file.filename().string();
  const std::string versioned = identity + "|" + std::string(DevelopedCache::chainVersion);
  if (ShootingWhiteBalanceSurfaces::surface(filename) == ShootingWhiteBalanceSurface::rendered) {
    // The px360 text below repeats kThumbnailMaxPixel by hand; if that constant changes, the text
    // has to change too, or thumbnails of the former size still match.
    const std::string develop = parts.develop.isIdentity() ? std::string("dev0") : parts.develop.cacheToken();
    return "rendered|" + parts.correction.cacheToken() + "|" + develop + "|" + versioned + "|px360|" +
           cropPart;
  }
  if (ShootingMediaRules::isRawFilename(filename) && raw) {
    // The request's key already covers the RAW settings; passing the versioned identity adds the
    // chain version to it. An uncropped key ends here, without a "none" suffix.
    std::string key = raw->cacheKey(versioned);
    if (cropToken != "none") key += "|" + cropPart;
    return key;
  }
  return "portable|" + identity + "|px360|" + cropPart;
}

ShootingDisplayImage wrap(const ImageBitmapRef& bitmap) {
  return ShootingDisplayGeometry::displayImage(bitmap, nullptr, std::nullopt);
}

}  // namespace workspace_thumbnails

using namespace workspace_thumbnails;

namespace {

// The error_code overload does not throw on a file system error; such an error reads as "not
// there".
bool fileExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Thumbnail develops block in the RAW scheduler behind the viewer's work: a thread of their own.
ShootingRawRenderThread& rawThumbRenderThread() {
  // Created on the first call and shared by the later ones, so submitted develops go to this one
  // thread object.
  static ShootingRawRenderThread thread("kelmora.rawThumb");
  return thread;
}

ImageBitmapRef probe(const fs::path& file, int maxPixel, bool bypass) {
  // Our decoders give standard dynamic range already, so the second, non-SDR attempt would decode the
  // same way and is not made.
  return ShootingImageFileProbes::probedThumbnail(file, maxPixel, true, bypass).thumbnail;
}

}  // namespace

// The draft being edited wins over the stored settings, so keys and requests follow edits that are
// not saved yet. A draft of another photo is ignored.
ShootingDevelopSettings ShootingWorkspaceThumbnails::developSettings(const std::string& photoID) const {
  if (const auto draft = host_->developDraft(); draft && draft->first == photoID)
    return draft->second.normalized();
  // Stored settings are returned as they are; renderedKeyParts and rawThumbRequest normalise the
  // result before using it, which keeps equal looks on equal keys.
  return host_->storedDevelopSettings(photoID).value_or(ShootingDevelopSettings::identity());
}

// Files that are not rendered get default parts, which developedRenderKey does not read for them.
ShootingWorkspaceThumbnails::RenderedKeyParts ShootingWorkspaceThumbnails::renderedKeyParts(
    const std::string& photoID, const fs::path& file) const {
  RenderedKeyParts parts;
  const std::string filename = file.filename().string();
  if (ShootingWhiteBalanceSurfaces::surface(filename) != ShootingWhiteBalanceSurface::rendered) return parts;
  parts.correction = host_->renderedCorrection(photoID, filename).value_or(ShootingRenderedWhiteBalance{});
  parts.develop = developSettings(photoID).normalized();
  return parts;
}

// Builds the key from the settings and file stamp of this moment. Comparing a remembered key with
// a fresh one therefore tells whether the photo has changed since, which is how the prewarm
// decides what is done.
std::string ShootingWorkspaceThumbnails::filmstripDevelopedRenderKey(const std::string& photoID,
                                                                     const fs::path& file,
                                                                     const std::string& cropToken) {
  const std::string identity = fileIdentity(photoID, host_->currentOriginalStamp(file, false));
  return developedRenderKey(file, identity, renderedKeyParts(photoID, file), cropToken,
                            rawThumbRequest(file, photoID));
}

// An empty result means there is nothing to develop, and callers then leave the photo alone.
// Identity settings are passed as no settings at all, so an untouched photo and one reset to
// identity make the same request.
std::optional<ShootingRawRenderRequest> ShootingWorkspaceThumbnails::rawThumbRequest(
    const fs::path& file, const std::string& photoID) const {
  const auto develop = developSettings(photoID).normalized();
  // A draft develop: a filmstrip cell needs neither the final resampling nor a copy in the develop
  // cache, and the lane must stay quick to keep up with scrolling.
  return ShootingRawRenderRequest::make(file.filename().string(), host_->rawWhiteBalance(photoID),
                                        int(ShootingPreviewPolicy::rawThumbnailMaxPixel), true, false,
                                        develop.isIdentity() ? std::nullopt : std::optional(develop));
}

// An empty result means no picture from this call, either because the request is outdated or
// because no source could be decoded. The order of the steps matters: each kind of photo that must
// stay out of the plain caches returns before they are reached.
std::optional<ShootingWorkspaceThumbnails::Image> ShootingWorkspaceThumbnails::loadFilmstripImage(
    const std::string& photoID, const fs::path& original, const std::optional<fs::path>& persistent,
    bool bypass, std::int64_t generation) {
  // Outdated requests end here, before any file access.
  if (generation != thumbGeneration()) return std::nullopt;
  std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
  if (!fileExists(original)) {
    // The host is told on the main queue, and through a weak pointer because the object may be
    // gone by the time the block runs.
    DispatchQueue::main().async([weak, photoID, path = original.string()] {
      if (auto self = weak.lock()) self->host_->photoFileExists(photoID, path);
    });
    return std::nullopt;
  }
  // The shared pointer keeps this snapshot alive and unchanged for the whole decode, even if the
  // map gets a newer one meanwhile.
  const std::shared_ptr<const DecodeContext> context = decodeContextOf(photoID);

  // A cropped photo shows its baked thumbnail when one is on disk.
  if (context->cropToken) {
    // Without a baked picture the load goes on, so the cell shows the uncropped photo for the time
    // being. Only the baked one carries cropBakedRevision.
    if (auto baked = loadCropBakedImage(photoID, original, *context)) return baked;
  }

  const std::string filename = original.filename().string();
  if (ShootingWhiteBalanceSurfaces::surface(filename) == ShootingWhiteBalanceSurface::rendered) {
    return loadRenderedFilmstripImage(photoID, original, *context, bypass);
  }

  if (ShootingMediaRules::isRawFilename(filename)) {
    // The embedded preview is shown at once; the developed thumbnail follows.
    std::weak_ptr<ShootingWorkspaceThumbnails> self = weak_from_this();
    // Posted before the cache lookups below, since any of them may return early and the develop
    // has to be queued in that case too.
    DispatchQueue::main().async([self, photoID, original, generation] {
      if (auto thumbnails = self.lock()) thumbnails->upgradeFilmstripRaw(photoID, original, generation);
    });
  }

  // The library's disk cache, on volumes that keep one.
  std::optional<UUID> libraryID;
  if (const auto manifest = LibraryManifestStorage::read(context->libraryRoot))
    libraryID = manifest->libraryID;
  // The empty root is tested first, so the volume is not asked about a library that is not there.
  const bool volumeCaches = !context->libraryRoot.empty() &&
                            storesPreviewDiskCache(KelmoraLibraryVolume::cachedKind(context->libraryRoot));
  const auto stamp = host_->currentOriginalStamp(original, bypass);
  // Both IDs are needed to address an entry, and the stamp ties it to one state of the file.
  // Without a stamp an entry would go on matching after the original was replaced.
  const bool diskCache = volumeCaches && stamp && libraryID && context->sessionID;
  const std::string identity = fileIdentity(photoID, stamp);
  // Does nothing when the disk cache is unavailable, so callers need no test of their own. It
  // captures locals by reference and must not outlive this call.
  const auto writeDiskCache = [&](const ImageBitmap& bitmap) {
    if (diskCache) ShootingThumbnailDiskCache::write(*libraryID, *context->sessionID, identity, bitmap);
  };
  // Bypass skips the lookup but not the writes further down, so a bypassing load refreshes the
  // entry. A cached file that does not decode falls through to the next source.
  if (!bypass && diskCache) {
    if (const auto cached = ShootingThumbnailDiskCache::lookup(*libraryID, *context->sessionID, identity)) {
      if (auto bitmap = probe(*cached, kThumbnailMaxPixel, false)) return wrap(bitmap);
    }
  }
  // A hit is copied to the disk cache as well, so the next load can end at the lookup above.
  const auto fromPersistent = [&]() -> std::optional<Image> {
    if (!persistent || !fileExists(*persistent)) return std::nullopt;
    auto bitmap = probe(*persistent, kThumbnailMaxPixel, false);
    if (!bitmap) return std::nullopt;
    writeDiskCache(*bitmap);
    return wrap(bitmap);
  };
  if (!bypass) {
    if (auto image = fromPersistent()) return image;
  }
  // The generation may have moved on during the lookups; this check comes before the expensive
  // decode of the original.
  if (generation != thumbGeneration()) return std::nullopt;

  if (ShootingMediaRules::isVideoContainer(filename)) {
    // A video's thumbnail is its poster, written once beside the original; never while playback holds
    // the video decoder.
    if (!persistent || host_->playbackOccupancy().first) return std::nullopt;
    // The poster is read back from disk instead of being returned by the writer, which is why a
    // video without a persistent path has no thumbnail here.
    ShootingThumbnailStore::writeJPEG(original, *persistent, kThumbnailMaxPixel);
    return fromPersistent();
  }

  // The last source is the original itself. Its result is saved to both caches, so later loads
  // read a small file.
  ImageBitmapRef bitmap = probe(original, kThumbnailMaxPixel, bypass);
  if (!bitmap) return std::nullopt;
  if (persistent) ShootingThumbnailStore::write(*bitmap, *persistent);
  writeDiskCache(*bitmap);
  return wrap(bitmap);
}

// The lock covers only the map lookup, and the result is never null. A photo without an entry gets
// a default context: no crop and no library root, hence no disk cache.
std::shared_ptr<const ShootingWorkspaceThumbnails::DecodeContext>
ShootingWorkspaceThumbnails::decodeContextOf(const std::string& photoID) const {
  std::shared_ptr<const DecodeContext> context;
  {
    std::lock_guard guard(decodeContextsLock_);
    if (const auto it = decodeContexts_.find(photoID); it != decodeContexts_.end()) context = it->second;
  }
  if (!context) context = std::make_shared<DecodeContext>();
  return context;
}

// Requires context.cropToken to be set, as it is dereferenced without a test; loadFilmstripImage
// checks it first.
std::optional<ShootingWorkspaceThumbnails::Image> ShootingWorkspaceThumbnails::loadCropBakedImage(
    const std::string& photoID, const fs::path& original, const DecodeContext& context) {
  const std::string identity = fileIdentity(photoID, host_->currentOriginalStamp(original, false));
  const std::string key = developedRenderKey(original, identity, context.rendered, *context.cropToken, {});
  if (const auto baked = DevelopedCache::load(original, photoID, key)) {
    Image image = wrap(baked);
    image.cropBakedRevision = *context.cropToken;
    return image;
  }
  return std::nullopt;
}

std::optional<ShootingWorkspaceThumbnails::Image> ShootingWorkspaceThumbnails::loadRenderedFilmstripImage(
    const std::string& photoID, const fs::path& original, const DecodeContext& context, bool bypass) {
  // Rendered photos show their white balance and develop settings, so they live in the developed cache
  // only, never in the plain thumbnail caches.
  const std::string identity = fileIdentity(photoID, host_->currentOriginalStamp(original, false));
  // The crop part is "none" even when the photo has a crop, because the picture made below is the
  // full frame and must not be taken for a baked crop.
  const std::string key = developedRenderKey(original, identity, context.rendered, "none", {});
  if (const auto developed = DevelopedCache::load(original, photoID, key)) return wrap(developed);
  ImageBitmapRef thumbnail = probe(original, kThumbnailMaxPixel, bypass);
  if (!thumbnail) return std::nullopt;
  const RenderedKeyParts& parts = context.rendered;
  // With neutral white balance and identity settings the decoded thumbnail is already the final
  // look, so the correction is skipped.
  if (!parts.correction.isNeutral() || !parts.develop.isIdentity()) {
    const std::optional<ShootingDevelopSettings> develop =
        parts.develop.isIdentity() ? std::nullopt : std::optional(parts.develop);
    if (auto corrected = host_->correctedRendered(thumbnail, parts.correction, identity, develop))
      thumbnail = std::move(corrected);
  }
  // The claim has to come first, since the store that follows depends on the photo's slot being
  // claimed under this key.
  DevelopedCache::claim(photoID, key);
  DevelopedCache::storeIfClaimed(thumbnail, original, photoID, key);
  return wrap(thumbnail);
}

// Holds by value what one develop needs, so the render thread works on the settings as they were
// at admission and does not ask the host for them.
struct ShootingWorkspaceThumbnails::RawThumbUpgrade {
  std::string photoID;
  fs::path file;
  ShootingRawRenderRequest request;
  std::string identity;
  // Generation and revision are recorded at admission and compared again in finishRawThumbUpgrade.
  std::int64_t generation = 0;
  std::int64_t revision = 0;
  std::string renderKey;
  std::string inflightKey;
};

void ShootingWorkspaceThumbnails::upgradeFilmstripRaw(const std::string& photoID, const fs::path& file,
                                                      std::int64_t generation) {
  if (generation != thumbGeneration()) return;
  if (!host_->photoFileExists(photoID, file.string())) return;
  if (host_->whiteBalanceThumbOutstanding(photoID)) return;
  const auto request = rawThumbRequest(file, photoID);
  if (!request) return;
  const std::string identity = fileIdentity(photoID, host_->currentOriginalStamp(file, false));
  // This cache is asked with the plain identity, whereas renderKey is built with the chain version
  // added. The two keys are not interchangeable.
  if (auto developed = ShootingRawDevelopment::cachedImage(request->cacheKey(identity))) {
    stageThumbnail(photoID, wrap(developed), generation, true);
    return;
  }
  // Members are filled by position, so this list must follow the order of the struct. The inflight
  // key stays empty until the render key and revision it is made of are in place.
  RawThumbUpgrade job{photoID,
                      file,
                      *request,
                      identity,
                      generation,
                      host_->whiteBalanceRevision(),
                      developedRenderKey(file, identity, {}, "none", request),
                      {}};
  // At revision 4 the key ends in "|r4". The same look asked for again at revision 4 is a
  // duplicate, but at revision 5 it is admitted as a new job.
  job.inflightKey = job.renderKey + "|r" + std::to_string(job.revision);
  if (!rawUpgradeInflight_.insert(job.inflightKey).second) return;  // the same develop is queued or running
  // Entered once per photo however many jobs it has; finishRawThumbUpgrade removes it with the
  // last one.
  rawThumbDevelopingIDs_.insert(photoID);
  // The newest admission of a photo owns its slot on disk.
  DevelopedCache::claim(photoID, job.renderKey);
  std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
  rawThumbDevelopPending_.push_back(
      {photoID, ++rawThumbDevelopSequence_, [weak, job] {
         const auto stale = [weak, generation = job.generation] {
           const auto self = weak.lock();
           return !self || generation != self->thumbGeneration();
         };
         rawThumbRenderThread().submit([weak, job, stale] {
           ImageBitmapRef image;
           bool fromDisk = false;
           // A stale job skips the work but still posts its completion, with no image. The
           // inflight key and the running flag are cleared there, and without that the lane would
           // stand still.
           if (!stale()) {
             // A thumbnail already on disk saves the develop, and fromDisk later saves writing the
             // same file again.
             image = DevelopedCache::load(job.file, job.photoID, job.renderKey);
             fromDisk = static_cast<bool>(image);
             if (!image)
               image = ShootingRawDevelopment::image(job.file, job.request, job.identity,
                                                     ShootingRawDevelopPriority::background, job.photoID,
                                                     job.generation, job.revision, true, stale);
           }
           weakAsync(DispatchQueue::main(), weak, [job, image, fromDisk](ShootingWorkspaceThumbnails& self) {
             self.finishRawThumbUpgrade(job, image, fromDisk);
           });
         });
       }});
  pumpRawThumbDevelop();
}

// Starts at most one job. Callers may pump at any time, as it returns at once while a job is
// running or none is waiting.
void ShootingWorkspaceThumbnails::pumpRawThumbDevelop() {
  if (rawThumbDevelopRunning_ || rawThumbDevelopPending_.empty()) return;
  std::vector<FilmstripRawDevelopOrder::Pending> pending;
  pending.reserve(rawThumbDevelopPending_.size());
  // The returned index is used on rawThumbDevelopPending_ itself, so this list must keep the same
  // order and length.
  for (const auto& job : rawThumbDevelopPending_) pending.push_back({job.photoID, job.sequence});
  // The choice uses the viewport of this moment, so jobs still waiting are ranked anew after a
  // scroll.
  const auto index = FilmstripRawDevelopOrder::nextIndex(pending, host_->visibleFilmstripIDs(),
                                                         host_->viewportFirst(), host_->viewportCount());
  if (!index) return;
  auto job = std::move(rawThumbDevelopPending_[*index]);
  rawThumbDevelopPending_.erase(rawThumbDevelopPending_.begin() + static_cast<std::ptrdiff_t>(*index));
  // Set before run(), which only submits the work and returns; finishRawThumbUpgrade clears it.
  rawThumbDevelopRunning_ = true;
  job.run();
}

// Completes a job whatever its outcome: it releases the bookkeeping first, then judges the
// picture, and at the end frees the lane for the next job.
void ShootingWorkspaceThumbnails::finishRawThumbUpgrade(const RawThumbUpgrade& job,
                                                        const ImageBitmapRef& image, bool fromDisk) {
  rawUpgradeInflight_.erase(job.inflightKey);
  // The photo may have a newer job waiting. If "|r4" has finished while "|r5" is pending, the ID
  // stays and the cell still counts as developing.
  if (std::none_of(rawThumbDevelopPending_.begin(), rawThumbDevelopPending_.end(),
                   [&](const PendingRawThumbDevelop& other) { return other.photoID == job.photoID; }))
    rawThumbDevelopingIDs_.erase(job.photoID);
  // The prewarm yields to cells being developed; once none is, it goes on.
  if (rawThumbDevelopingIDs_.empty()) scheduleRawThumbPrewarm(0.3);
  // Used on the paths that stage no picture, so that the host's white balance bookkeeping for the
  // photo does not stay open.
  const auto closeWhiteBalance = [&] {
    host_->finishWhiteBalanceThumb(job.photoID, host_->whiteBalanceThumbMissing(job.photoID), true);
  };
  const bool sameGeneration = job.generation == thumbGeneration();
  if (sameGeneration && job.revision == host_->whiteBalanceRevision()) {
    // The key is built again from the present settings. If no request can be made any more it is
    // empty, which differs from the job's key and counts as changed.
    const auto now = rawThumbRequest(job.file, job.photoID);
    const std::string currentKey =
        now ? developedRenderKey(job.file, job.identity, {}, "none", now) : std::string();
    if (currentKey != job.renderKey) {
      closeWhiteBalance();  // the photo's settings changed while it developed: its look is stale
    } else if (image) {
      if (!fromDisk) DevelopedCache::storeIfClaimed(image, job.file, job.photoID, job.renderKey);
      stageThumbnail(job.photoID, wrap(image), job.generation, true);
    } else {
      // The notice is limited to the selected photo, and only while its large preview is not
      // final; other failures go to the log alone.
      if (host_->selectedPhotoID() == job.photoID && !host_->largePreviewIsFinal())
        host_->showRawDevelopFailedNotice();
      host_->icbg("RAW DEVELOP failed id=" + job.photoID + " mode=filmstrip");
      closeWhiteBalance();
    }
  } else if (sameGeneration) {
    closeWhiteBalance();
  }
  // Reached on each path above. The flag must be cleared before the pump, which returns at once
  // while it is set.
  rawThumbDevelopRunning_ = false;
  pumpRawThumbDevelop();
}

}  // namespace kelmora
