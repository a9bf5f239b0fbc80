#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"

namespace kelmora {

// What the shooting viewer asks of the workspace's thumbnails component: the filmstrip's bitmaps and
// the originals found missing. Main thread.
class ShootingViewerThumbnailsHost {
 public:
  virtual ~ShootingViewerThumbnailsHost() = default;

  // The object `bitmapCache` holds for the photo.
  virtual std::optional<ShootingDisplayImage> bitmapCache(const std::string& id) = 0;
  // Removes the path from `missingOriginals`; true when it was there.
  virtual bool takeMissingOriginal(const std::string& path) = 0;
  // Whether the original is there, remembering a missing one.
  virtual bool photoFileExists(const std::string& id, const std::string& path) = 0;
  virtual void stageOpenViewerFilmstripThumb(const std::string& id) = 0;
  // The render key of a RAW photo's developed filmstrip thumbnail (its white balance and develop settings,
  // no crop); none for other files.
  virtual std::optional<std::string> developedThumbnailKey(const std::string& id,
                                                           const std::filesystem::path& original) = 0;
  // Increments `coldThumbWarmGeneration`, empties `coldThumbWarmIDs`, cancels `developFilmstripThumbWork`.
  virtual void resetColdThumbWarm() = 0;
};

}  // namespace kelmora
