#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Selection/PhotoComparisonFilterSpec.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"

namespace kelmora {

// One photo of a culling screen and where its file is, when it can be reached.
struct PhotoSelectionPhotoRef {
  std::string id;
  std::optional<std::string> url;
  bool operator==(const PhotoSelectionPhotoRef&) const = default;
};

// What `loadPhotos` gives the screen: its photos in screen order, the shooting's culling state and how
// many videos were left out.
struct PhotoSelectionLoad {
  std::vector<PhotoSelectionPhotoRef> photos;
  PhotoSelectionWorkspace workspace;
  std::int64_t excludedVideos = 0;
};

// The state of one culling screen, for a group (key: the group key) or a saved comparison (key: the
// comparison key), without its images. Changes go through the selection engine; every change that
// alters the workspace is handed to `saveWorkspace` at once, so leaving the screen loses nothing.
// `onChange` runs after every change of the state. Not thread-safe: one thread (the main queue) owns it.
class PhotoSelectionModelState {
 public:
  enum class Mode {
    empty,     // no photo to cull
    lone,      // a single photo: nothing to compare
    ready,     // photos to cull, no culling under the key yet
    paused,    // a running culling, not resumed on this screen yet
    compare,   // the favourite against the challenger
    finished,  // the round or the culling is over
  };
  using LoadPhotos =
      std::function<PhotoSelectionLoad(const PhotoComparisonFilterSpec&, const std::optional<UUID>& groupID)>;
  using SaveWorkspace = std::function<void(const PhotoSelectionWorkspace&)>;

  // Thumbnail loads that may run at once; more wait in `thumbWait`.
  static constexpr std::int64_t maxThumbLoads = 4;

  PhotoSelectionModelState(std::string groupKey, std::optional<UUID> groupID,
                           PhotoComparisonFilterSpec filter, LoadPhotos loadPhotos,
                           SaveWorkspace saveWorkspace);

  std::function<void()> onChange;

  Mode mode() const { return mode_; }
  const PhotoSelectionWorkspace& workspace() const { return workspace_; }
  const std::vector<PhotoSelectionPhotoRef>& photos() const { return photos_; }
  std::int64_t excludedVideos() const { return excludedVideos_; }
  const std::vector<std::string>& matchingCandidateIDs() const { return matchingCandidateIDs_; }
  const std::string& groupKey() const { return groupKey_; }
  const std::optional<UUID>& groupID() const { return groupID_; }
  const PhotoComparisonFilterSpec& comparisonFilter() const { return comparisonFilter_; }
  bool didPrepare() const { return didPrepare_; }
  // True when the key is a saved comparison's (its photos become the comparison's participants).
  bool isComparison() const;

  // Loads the photos once (later calls do nothing until `reload`); a comparison records the photos
  // as its participants. A running culling opens `paused`.
  void prepare(Date now);
  // Loads again (photos arrived or left) and repairs the culling against them.
  void reload(Date now);

  // The photo ID list the engine works on: the screen's photos in order.
  PhotoIDList orderedIDs() const;
  std::optional<std::string> favoriteID() const;
  std::optional<std::string> challengerID() const;
  PhotoSelectionProgress progress() const;
  // Photos the culling has not seen yet (arrived after it began).
  PhotoIDList pendingNewIDs() const;

  // Culling operations. Each is a no-op outside the modes where it applies (see Mode).
  void start(Date now);  // ready or finished: a new culling of every photo
  void resume();         // paused: back to the comparison
  void pause();          // compare: leave the comparison, keep the culling
  void decide(PhotoSelectionDecisionKind kind, Date now);
  void undo(Date now);
  void beginNextRound(Date now);
  void includeNew(Date now);
  void focus(const std::string& favoriteID, Date now);
  void finish(Date now);
  void reset(Date now);

  // Image load bookkeeping. A large-image load takes a new token; its result counts only while that
  // token is the latest (an older result arriving late is dropped).
  std::int64_t beginLargeLoad() { return ++largeLoadToken_; }
  bool isCurrentLargeLoad(std::int64_t token) const { return token == largeLoadToken_; }
  // True when the thumbnail load may start now; otherwise the photo waits (once) in the queue.
  bool requestThumb(const std::string& photoID);
  // A thumbnail load ended; returns the waiting photo whose load should start next.
  std::optional<std::string> thumbLoadEnded();
  // True the first time a gallery thumbnail of the photo fails (retry it), false after that.
  bool shouldRetryGalleryThumb(const std::string& photoID);
  std::int64_t largeLoadToken() const { return largeLoadToken_; }
  std::int64_t thumbInflight() const { return thumbInflight_; }
  const std::deque<std::string>& thumbWait() const { return thumbWait_; }
  const std::set<std::string>& galleryThumbRetries() const { return galleryThumbRetries_; }

 protected:
  virtual void photosChanged() {}

 private:
  void load(Date now);
  void apply(PhotoSelectionWorkspace next, std::optional<Mode> wanted = std::nullopt);
  Mode derivedMode(std::optional<Mode> wanted) const;
  void changed();

  std::string groupKey_;
  std::optional<UUID> groupID_;
  PhotoComparisonFilterSpec comparisonFilter_;
  LoadPhotos loadPhotos_;
  SaveWorkspace saveWorkspace_;

  Mode mode_ = Mode::empty;
  PhotoSelectionWorkspace workspace_;
  std::vector<PhotoSelectionPhotoRef> photos_;
  std::int64_t excludedVideos_ = 0;
  std::vector<std::string> matchingCandidateIDs_;
  bool didPrepare_ = false;
  std::int64_t largeLoadToken_ = 0;
  std::int64_t thumbInflight_ = 0;
  std::deque<std::string> thumbWait_;
  std::set<std::string> galleryThumbRetries_;
};

// The culling screen's state with the images loaded so far, of the application's image type. Images of
// photos that left the screen are dropped when the photos are loaded again.
template <class Image>
class PhotoSelectionModel : public PhotoSelectionModelState {
 public:
  using PhotoSelectionModelState::PhotoSelectionModelState;

  const std::map<std::string, Image>& large() const { return large_; }
  const std::map<std::string, Image>& thumbs() const { return thumbs_; }

  // Keeps the image only when `token` is the latest large-image load and the photo is on the screen.
  bool storeLarge(std::int64_t token, const std::string& photoID, Image image) {
    if (!isCurrentLargeLoad(token) || !onScreen(photoID)) return false;
    large_.insert_or_assign(photoID, std::move(image));
    if (onChange) onChange();
    return true;
  }
  void storeThumb(const std::string& photoID, Image image) {
    if (!onScreen(photoID)) return;
    thumbs_.insert_or_assign(photoID, std::move(image));
    if (onChange) onChange();
  }

 protected:
  void photosChanged() override {
    std::erase_if(large_, [&](const auto& entry) { return !onScreen(entry.first); });
    std::erase_if(thumbs_, [&](const auto& entry) { return !onScreen(entry.first); });
  }

 private:
  bool onScreen(const std::string& photoID) const {
    for (const auto& photo : photos()) {
      if (photo.id == photoID) return true;
    }
    return false;
  }

  std::map<std::string, Image> large_;
  std::map<std::string, Image> thumbs_;
};

}  // namespace kelmora
