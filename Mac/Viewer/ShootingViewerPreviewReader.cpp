/*
 * Produces large previews by one of three routes, picked from the file: a video goes through its
 * stored poster, a file whose surface is `rendered` is decoded and corrected on each call, and the
 * rest go through a disk cache keyed by session and file stamp. Each route ends in a filled
 * result, or in nullopt when no bitmap came out. The stamp memory is what the methods share; its
 * lock covers the memory alone and is not held while a file is read or decoded.
 */
#include "Mac/Viewer/ShootingViewerPreviewReader.hpp"

#include <algorithm>

#include "Mac/ImagePipeline/ShootingFileStampReader.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Library/KelmoraLibraryVolume.hpp"
#include "Mac/Viewer/ShootingViewerScreen.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerRules.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

using namespace ShootingWorkspaceViewerRules;

namespace {

// The second probe, which differs only in its third argument, runs when the first gives no bitmap.
// The result can still be null, so callers check it.
ImageBitmapRef decodePreview(const std::filesystem::path& url, bool bypassCache) {
  auto probe = ShootingImageFileProbes::probedThumbnail(url, int(ShootingPreviewPolicy::largePreviewMaxPixel),
                                                        true, bypassCache);
  if (probe.thumbnail) return probe.thumbnail;
  return ShootingImageFileProbes::probedThumbnail(url, int(ShootingPreviewPolicy::largePreviewMaxPixel),
                                                  false, bypassCache)
      .thumbnail;
}

}  // namespace

// For a photo the size passed on is the file's oriented size, which may exceed that of the reduced
// bitmap.
ShootingDisplayImage ShootingViewerPreviewReader::displayFromLoaded(const LoadedLargePreview& loaded) {
  return ShootingDisplayGeometry::displayImage(
      loaded.image, nullptr, ShootingDisplaySize{double(loaded.width), double(loaded.height)});
}

std::string ShootingViewerPreviewReader::fileIdentity(const std::string& photoID, const std::string& path) {
  const auto stamp = currentOriginalStamp(path, false);
  return stamp ? ShootingPreviewPolicy::cacheIdentity(photoID, *stamp) : photoID;
}

std::optional<ShootingFileStamp> ShootingViewerPreviewReader::cachedStamp(const std::string& path) const {
  const auto now = DispatchQueue::main().now();
  const std::lock_guard lock(stampLock_);
  return stampMemory_.cached(path, now);
}

std::optional<ShootingFileStamp> ShootingViewerPreviewReader::currentOriginalStamp(const std::string& path,
                                                                                   bool bypass) {
  // Taken before the read, so a stamp that needs 0.5 s to read is already 0.5 s old when stored.
  const auto now = DispatchQueue::main().now();
  {
    const std::lock_guard lock(stampLock_);
    if (bypass) {
      // Dropped before the read: if the read fails, no old stamp is left to answer the next call.
      stampMemory_.invalidate(path);
    } else if (const auto found = stampMemory_.cached(path, now)) {
      return found;
    }
  }
  const auto stamp = ShootingFileStampReader::read(path);
  // A failure is not remembered, so the next call tries the disk again.
  if (!stamp) return std::nullopt;
  const std::lock_guard lock(stampLock_);
  stampMemory_.store(path, *stamp, now);
  return stamp;
}

std::optional<LoadedLargePreview> ShootingViewerPreviewReader::loadLargePreview(
    const std::filesystem::path& url, const std::string& photoID, const std::optional<UUID>& sessionID,
    KelmoraLibraryVolumeKind kind, bool bypassCache,
    const std::optional<ShootingRenderedWhiteBalance>& renderedCorrection,
    const std::optional<ShootingDevelopSettings>& develop) {
  if (screen_.playbackOccupies(photoID)) return std::nullopt;
  if (isVideoPath(url)) return loadVideoPosterPreview(url, photoID);
  const bool raw = isRawPath(url);
  const auto surface = ShootingWhiteBalanceSurfaces::surface(url.filename().string());
  if (surface != ShootingWhiteBalanceSurface::rendered) {
    // A fresh stamp: the identity must name the file as it is now, and later selections reuse it.
    const auto stamp = ShootingFileStampReader::read(url);
    if (stamp) {
      const std::lock_guard lock(stampLock_);
      stampMemory_.store(url.string(), *stamp, DispatchQueue::main().now());
    }
    const std::string identity = stamp ? ShootingPreviewPolicy::cacheIdentity(photoID, *stamp) : photoID;
    // The dereferences of `sessionID` below rely on this flag, which is false without a session.
    const bool diskCache = storesPreviewDiskCache(kind) && sessionID.has_value();
    // Bypassing skips only the lookup; the fresh decode is still written under the same identity
    // further down.
    if (!bypassCache && diskCache) {
      // Both the meta and the image are needed, since the reduced bitmap cannot tell the
      // original's size. If either is missing, or the image gives no bitmap, the original is
      // decoded instead.
      if (const auto meta = ShootingPreviewDiskCache::readMeta(*sessionID, identity)) {
        if (const auto file = ShootingPreviewDiskCache::lookup(*sessionID, identity)) {
          auto image = ShootingImageFileProbes::probedThumbnail(
                           *file, int(ShootingPreviewPolicy::largePreviewMaxPixel), true, false)
                           .thumbnail;
          if (image) {
            // A stored size of 0 by 0 is returned as 1 by 1, so the display geometry gets no empty
            // size.
            return LoadedLargePreview{image,
                                      std::max<std::int64_t>(meta->width, 1),
                                      std::max<std::int64_t>(meta->height, 1),
                                      meta->bytes,
                                      int(meta->orientation),
                                      identity,
                                      true,
                                      raw};
          }
        }
      }
    }
    const auto meta = ShootingImageFileProbes::imageMeta(url);
    auto image = decodePreview(url, bypassCache);
    if (!image) return std::nullopt;
    const auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
    // The meta follows only a successful image write. A failed write does not cost the caller the
    // preview.
    if (diskCache && ShootingPreviewDiskCache::write(*sessionID, identity, *image)) {
      ShootingPreviewDiskCache::writeMeta(
          *sessionID, identity, ShootingPreviewDiskCache::Meta{width, height, meta.orientation, meta.bytes});
    }
    return LoadedLargePreview{image, width, height, meta.bytes, meta.orientation, identity, false, raw};
  }
  // These pixels carry the white-balance shift and develop settings, which a stamp-based identity
  // does not name. So this route leaves the disk cache alone and reports the bare photo ID.
  const auto meta = ShootingImageFileProbes::imageMeta(url);
  auto image = decodePreview(url, bypassCache);
  if (!image) return std::nullopt;
  // Shown as stored: its white-balance shift and its develop settings.
  image = ShootingWorkspaceViewerCorrection::corrected(image, renderedCorrection, develop);
  const auto [width, height] = orientedSize(meta.width, meta.height, meta.orientation);
  return LoadedLargePreview{image, width, height, meta.bytes, meta.orientation, photoID, false, false};
}

std::optional<LoadedLargePreview> ShootingViewerPreviewReader::loadVideoPosterPreview(
    const std::filesystem::path& url, const std::string& photoID) {
  const auto poster = ShootingThumbnailStore::persistentFile(url, photoID);
  if (!poster) return std::nullopt;
  std::error_code error;
  bool exists = std::filesystem::exists(*poster, error);
  if (!exists) {
    // Playback of whichever video holds back the writing of a new poster, not just playback of
    // this one; a poster already on disk is still shown.
    const bool occupied = screen_.playbackOccupancy().first;
    if (!occupied) exists = ShootingThumbnailStore::writeJPEG(url, *poster, int(videoPosterMaxPixel));
  }
  if (!exists) return std::nullopt;
  auto image = ShootingImageFileProbes::probedThumbnail(
                   *poster, int(ShootingPreviewPolicy::largePreviewMaxPixel), true, false)
                   .thumbnail;
  if (!image && std::filesystem::exists(*poster, error)) {
    // The probe gave nothing for a poster that is there: decode it once more, straight from its
    // pixels (never an embedded thumbnail), upright and shrunk to the large preview's size.
    ImageDecodeOptions options;
    options.maxPixelSize = static_cast<std::int32_t>(ShootingPreviewPolicy::largePreviewMaxPixel);
    options.allowEmbeddedThumbnail = false;
    if (auto decoded = ImageReader::decode(*poster, options)) image = decoded->bitmap;
  }
  if (!image) return std::nullopt;
  // The size is the decoded poster's, not the video's. The byte count is given as 0, and
  // orientation 1 means upright.
  return LoadedLargePreview{image, image->width(), image->height(), 0, 1, photoID, true, false};
}

}  // namespace kelmora
