#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "Mac/Receiver/ShootingStampMemory.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerTypes.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Library/KelmoraLibraryVolumeKind.hpp"
#include "Shared/Viewer/ShootingFileStamp.hpp"

namespace kelmora {

class ShootingViewerScreen;

// Reads a photo's large preview from its file or the shooting's preview disk cache, a video's poster,
// and the file stamps that name what a bitmap was made from. The loads block and run on any thread
// but the main one; the stamp memory is behind its own lock, on the main queue's clock. Reads the
// screen's playback occupancy only (behind its lock); the viewer owns it.
class ShootingViewerPreviewReader {
 public:
  explicit ShootingViewerPreviewReader(const ShootingViewerScreen& screen) : screen_(screen) {}

  // Blocking; any thread except the main one (it decodes).
  std::optional<LoadedLargePreview> loadLargePreview(
      const std::filesystem::path& url, const std::string& photoID, const std::optional<UUID>& sessionID,
      KelmoraLibraryVolumeKind kind, bool bypassCache,
      const std::optional<ShootingRenderedWhiteBalance>& renderedCorrection,
      const std::optional<ShootingDevelopSettings>& develop = std::nullopt);
  // Blocking; any thread.
  std::optional<LoadedLargePreview> loadVideoPosterPreview(const std::filesystem::path& url,
                                                           const std::string& photoID);
  // Any thread.
  std::optional<ShootingFileStamp> currentOriginalStamp(const std::string& path, bool bypass);
  // The stamp memory's answer for the path when it was taken less than 2 s ago; never reads the disk.
  std::optional<ShootingFileStamp> cachedStamp(const std::string& path) const;
  // The photo's cache identity from the file's current stamp, else the photo ID. Any thread.
  std::string fileIdentity(const std::string& photoID, const std::string& path);
  static ShootingDisplayImage displayFromLoaded(const LoadedLargePreview& loaded);

 private:
  const ShootingViewerScreen& screen_;
  mutable std::mutex stampLock_;
  ShootingStampMemory stampMemory_;  // guarded by stampLock_, on the main queue's clock
};

}  // namespace kelmora
