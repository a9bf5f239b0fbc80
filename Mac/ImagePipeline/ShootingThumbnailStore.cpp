#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"

#include <sys/stat.h>

#include <span>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/RawImageReader.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Media/VideoFrameReader.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Overview/OverviewThumbnailFileName.hpp"

namespace kelmora::ShootingThumbnailStore {

namespace fs = std::filesystem;

namespace {

const Logger& log() {
  static const Logger* logger = new Logger("app.kelmora", "thumbnails");
  return *logger;
}

bool pathTaken(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<fs::path> persistentFile(const fs::path& original, std::string_view photoID) {
  const fs::path folder = original.parent_path();
  if (folder.filename() != "Originals") return std::nullopt;
  return folder.parent_path() / "Thumbnails" / ShootingStorageEngine::overviewThumbnailFileName(photoID);
}

DispatchQueue& queue() {
  // Never destroyed: writes still queued at exit must not meet a dead queue.
  static DispatchQueue* serial =
      new DispatchQueue(DispatchQueue::serial("app.kelmora.mac.shooting-thumbnail-write"));
  return *serial;
}

void scheduleWrite(const fs::path& original, std::string_view photoID, const fs::path& directory) {
  const fs::path destination = directory / ShootingStorageEngine::overviewThumbnailFileName(photoID);
  queue().async([original, destination, directory] {
    if (!pathTaken(original) || !isDirectory(directory) || pathTaken(destination)) return;
    if (writeJPEG(original, destination, kFilmstripMaxPixel)) return;
    // A photo rejected or a shooting deleted meanwhile took the original or the folder with it: there
    // was nothing left to make a thumbnail of, and nothing failed.
    if (!pathTaken(original) || !isDirectory(directory)) return;
    log().notice("THUMBNAIL write failed", {logPrivate("original", original.filename().string())});
  });
}

void scheduleIfShootingOriginal(const fs::path& original, std::string_view photoID) {
  if (auto file = persistentFile(original, photoID)) scheduleWrite(original, photoID, file->parent_path());
}

bool writeJPEG(const fs::path& from, const fs::path& to, int maxPixel) {
  const ImageBitmapRef image = ShootingMediaRules::isVideoContainer(from.filename().string())
                                   ? videoPoster(from, maxPixel)
                                   : thumbnail(from, maxPixel);
  return image && write(*image, to);
}

ImageBitmapRef thumbnail(const fs::path& from, int maxPixel) {
  ImageDecodeOptions options;
  options.maxPixelSize = maxPixel;
  auto decoded = ImageReader::decode(from, options);
  if (decoded) return decoded->bitmap;
  // Our decoders give standard dynamic range only, so the one attempt is the whole story; RAW files
  // show the preview their camera embedded until the RAW pipeline develops them.
  if (decoded.error() != ImageIOError::unsupported) return nullptr;
  auto preview = RawImageReader::embeddedPreview(from, maxPixel, options.maxSourcePixels);
  return preview ? *preview : nullptr;
}

ImageBitmapRef videoPoster(const fs::path& video, int maxPixel) {
  auto frame = VideoFrameReader::posterFrame(video, maxPixel, ImageDecodeOptions{}.maxSourcePixels);
  return frame ? *frame : nullptr;
}

bool write(const ImageBitmap& bitmap, const fs::path& to) {
  ImageEncodeOptions options;
  options.quality = kJpegQuality;
  auto bytes = ImageEncoder::encode(bitmap, options);
  if (!bytes) return false;
  const fs::path folder = to.parent_path();
  // A shooting's Thumbnails folder is made only inside its existing container: a write that finishes
  // after the shooting was deleted must not bring the container back.
  const bool inContainer = folder.filename() == "Thumbnails";
  if (!(inContainer ? FileSystem::createDirectoriesWithin(folder.parent_path(), folder)
                    : FileSystem::createDirectories(folder)))
    return false;

  // The partial file is hidden and claimed exclusively, so a reader never sees half a JPEG under the
  // thumbnail's name and two writers never share one.
  std::string stem = ".";
  stem += to.filename().string();
  stem += ".partial";
  auto partial = FileSystem::claimUniqueName(folder, stem, "");
  if (!partial) return false;
  const fs::path partialPath = partial->path();
  const bool written =
      partial->write(std::span<const std::uint8_t>(*bytes)) && partial->sync() && partial->close();
  auto moved = written ? FileSystem::moveNoReplace(partialPath, to)
                       : std::expected<void, FileSystemError>(std::unexpected(FileSystemError::io));
  if (moved) return true;
  // The partial file keeps its partial name, which no reader takes for a thumbnail; the write already failed.
  (void)FileSystem::remove(partialPath);
  // The filmstrip, the viewer's poster and a commit's write each make the thumbnail of a new photo when
  // they find none: the one that comes second finds it in place, which is all a write promises.
  return written && moved.error() == FileSystemError::exists;
}

}  // namespace kelmora::ShootingThumbnailStore
