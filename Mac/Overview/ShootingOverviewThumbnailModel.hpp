#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Overview/OverviewThumbnailSelection.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

class LiveShootingStore;
class NotificationCenter;
class ShootingPhotoFlags;

// One thumbnail slot of an overview row. Equal when the photo IDs and crops match and the images are
// both absent or the same object.
struct ShootingOverviewSlot {
  std::string photoID;
  ImageBitmapRef image;  // none while it is made, or when none could be made or read
  // The photo's stored crop as of the last scheduling, so drawing a tile takes no store lock.
  std::optional<PhotoCropGeometry> crop;

  friend bool operator==(const ShootingOverviewSlot& a, const ShootingOverviewSlot& b) {
    return a.photoID == b.photoID && a.image == b.image && a.crop == b.crop;
  }
};

// The up-to-four thumbnails of every listed shooting. A shooting's thumbnails are the persistent
// thumbnails of its photos ("<container>/Thumbnails/<overview thumbnail name>", 360 px, JPEG 0.72), listed
// by "manifest.json" beside them; the model chooses the photos, brings the folder up to date on its
// serial queue (where every file check runs) and publishes the decoded images on the main queue,
// dropping results of shootings scheduled again meanwhile. A review-flag change reschedules every
// listed shooting. Main queue only.
class ShootingOverviewThumbnailModel : public ObservableObject,
                                       public std::enable_shared_from_this<ShootingOverviewThumbnailModel> {
 public:
  // What the model reads of the store and the review marks; all callable on the main queue.
  struct Sources {
    std::function<std::optional<LiveShootingSession>(const UUID&)> session;
    std::function<std::optional<std::filesystem::path>(const UUID&, std::string_view committedName)>
        expectedOriginal;
    std::function<std::filesystem::path(const UUID&)> thumbnailDirectory;
    // The disposable copy of the folder, while the shooting's storage is reachable.
    std::function<std::optional<std::filesystem::path>(const UUID&)> mirrorDirectory;
    std::function<OverviewThumbnailCandidate(const std::string& photoID, std::int64_t order)> candidate;

    static Sources of(const LiveShootingStore& store, const ShootingPhotoFlags& flags);
  };

  static constexpr int kSlots = 4;

  // `center` delivers the review-flag changes (the application's when null); `queue` runs the folder
  // work (a new serial queue when none).
  static std::shared_ptr<ShootingOverviewThumbnailModel> make(Sources sources,
                                                              std::optional<DispatchQueue> queue = {},
                                                              NotificationCenter* center = nullptr);

  using Slots = std::map<UUID, std::vector<ShootingOverviewSlot>>;
  Published<Slots> slots{*this};

  // Takes the listed shootings (in row order), forgets the slots of the others and schedules each.
  void refresh(std::vector<UUID> liveIDs);
  void refreshCurrent();
  const std::vector<UUID>& liveIDs() const { return liveIDs_; }

 private:
  struct Job;

  explicit ShootingOverviewThumbnailModel(Sources sources, DispatchQueue queue);
  void scheduleLive(const UUID& sessionID);
  void publish(const Job& job, const std::map<std::string, ImageBitmapRef>& images);
  static void run(const Job& job, std::weak_ptr<ShootingOverviewThumbnailModel> model);

  Sources sources_;
  DispatchQueue queue_;
  std::map<UUID, std::uint64_t> generation_;
  std::vector<UUID> liveIDs_;
  Subscription reviewObserver_;
};

}  // namespace kelmora
