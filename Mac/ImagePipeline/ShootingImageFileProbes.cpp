/*
 * Reads size, stored dimensions, orientation and duration from file headers, choosing the video,
 * image or raw reader, and builds the layout size and the thumbnail probe on top of that. Nothing
 * is kept between calls, and a failed read leaves the matching fields at their defaults.
 */
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"

#include <sys/stat.h>

#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/RawImageReader.hpp"
#include "Platform/Media/VideoFrameReader.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora::ShootingImageFileProbes {

namespace fs = std::filesystem;

namespace {

bool isVideo(const fs::path& file) {
  return ShootingMediaRules::isVideoContainer(file.filename().string());
}

}  // namespace

ShootingImageMeta imageMeta(const fs::path& file) {
  ShootingImageMeta meta;
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return meta;
  meta.bytes = static_cast<std::int64_t>(info.st_size);
  // A folder or a pipe answers with its byte count only and is never opened; opening a pipe could
  // block.
  if (!S_ISREG(info.st_mode)) return meta;

  const std::uint64_t limit = ImageDecodeOptions{}.maxSourcePixels;
  if (isVideo(file)) {
    if (auto video = VideoFrameReader::probe(file, limit)) {
      meta.width = video->storedWidth;
      meta.height = video->storedHeight;
      meta.orientation = video->orientation;
      if (video->durationSeconds > 0) meta.durationSeconds = video->durationSeconds;
    }
    return meta;
  }
  auto image = ImageReader::probe(file);
  // The raw reader is tried only when the format is unsupported; another error leaves the
  // dimensions unset.
  if (!image && image.error() == ImageIOError::unsupported) image = RawImageReader::probe(file, limit);
  if (image) {
    meta.width = image->storedWidth;
    meta.height = image->storedHeight;
    meta.orientation = image->orientation;
  }
  return meta;
}

std::optional<ShootingLayoutPixels> orientedLayoutPixels(const fs::path& file) {
  const ShootingImageMeta meta = imageMeta(file);
  // An unread header leaves the dimensions at their defaults and ends here, as does a side of one
  // pixel.
  if (meta.width < 2 || meta.height < 2) return std::nullopt;
  const auto w = static_cast<double>(meta.width), h = static_cast<double>(meta.height);
  // Orientations 5 to 8 include a quarter turn, so the sides swap: stored 6000 x 4000 with
  // orientation 6 is laid out as 4000 x 6000.
  if (meta.orientation >= 5 && meta.orientation <= 8) return ShootingLayoutPixels{h, w};
  return ShootingLayoutPixels{w, h};
}

ShootingThumbSourceProbe probedThumbnail(const fs::path& file, int maxPixel, bool /*sdr*/,
                                         bool /*bypassCache*/) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  ShootingThumbSourceProbe probe;
  probe.thumbnail = isVideo(file) ? ShootingThumbnailStore::videoPoster(file, maxPixel)
                                  : ShootingThumbnailStore::thumbnail(file, maxPixel);
  // A source opened when its header reads, even if its pixels then do not.
  probe.opened = probe.thumbnail != nullptr || imageMeta(file).width > 0;
  return probe;
}

ImageBitmapRef snapshotExportThumbnail(const ImageBitmapRef& image) {
  return image;
}

}  // namespace kelmora::ShootingImageFileProbes
