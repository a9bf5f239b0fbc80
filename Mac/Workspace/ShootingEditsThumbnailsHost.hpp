#pragma once

#include <cstdint>
#include <string>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

// What the workspace's edits component asks of the thumbnails component: generations, requests and the
// filmstrip bitmaps of edited photos, each named after the component's field or member it stands for.
// Main queue.
class ShootingEditsThumbnailsHost {
 public:
  virtual ~ShootingEditsThumbnailsHost() = default;

  virtual std::int64_t thumbGeneration() = 0;
  virtual std::int64_t advanceThumbGeneration() = 0;  // returns the new thumbGeneration
  virtual ShootingDisplayImage placeholderThumb() = 0;
  virtual void requestThumbnail(const std::string& photoID, const std::string& path, bool urgent,
                                std::int64_t generation, bool bypassCache) = 0;
  virtual void scheduleThumbReconcile(DispatchQueue::Clock::duration delay) = 0;
  virtual void scheduleCroppedFilmstripThumb(const std::string& photoID) = 0;
  virtual void stageThumbnail(const std::string& photoID, const ShootingDisplayImage& image,
                              std::int64_t generation) = 0;
  // stageOpenViewerFilmstripThumb: true when the open viewer's bitmap went to the filmstrip cell.
  virtual bool stageOpenViewerFilmstripThumb(const std::string& photoID) = 0;
  virtual void removeFilmstripBitmap(const std::string& photoID) = 0;  // bitmapCache
  virtual bool insertMissingOriginal(const std::string& path) = 0;     // true when newly added
  virtual void noteThumbnailFailed(const std::string& photoID, std::int64_t generation) = 0;
};

}  // namespace kelmora
