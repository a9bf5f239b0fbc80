#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Platform/Observation/PublishedBy.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"
#include "Shared/SaveToFolder/ShootingTransferRecords.hpp"
#include "Shared/Session/LiveShootingPhoto.hpp"
#include "Shared/Transfer/LiveOriginalArrival.hpp"
#include "Shared/Versions/ShootingReviewRecord.hpp"

namespace kelmora {

struct ShootingWorkspaceModelValues;
class ShootingWorkspaceFilters;
class ShootingWorkspaceParts;
class ShootingWorkspaceHistory;
class ShootingWorkspaceSelection;
struct ShootingReviewFlagsAccess;
struct ShootingTransferLedgerAccess;

// The intake of received photos: a save-to-folder receipt the ledger persisted, a session's receipts
// replayed when it starts again, and the live originals the store committed (one photo, or the photos
// of one commit at once). Each becomes a filmstrip item with its review marks, is counted, may take the
// selection by the follow-latest rules, and asks for its thumbnail.
//
// Threads: main queue only, except presentLiveOriginals, which any thread may call (off the main queue
// the photos are moved to a later main-queue turn, dropped if the model went). Lifetime: a member of the
// model; the values in its View and its Host are the model's and outlive it.
class ShootingWorkspaceIntake {
 public:
  // What the store holds of arriving photos: their records in the shooting's order, their capture
  // attributes and the shooting's attribute catalog.
  struct StoredArrivals {
    std::vector<LiveShootingPhoto> photos;
    std::map<std::string, LiveShootingPhotoAttributeMap> photoAttributes;
    std::optional<std::vector<LiveShootingAttribute>> attributes;
  };

  // What the intake asks of the model: the review records and moved-folder access of a photo, a new
  // item's defaults, the one read it makes of the shootings' store, the progress and the parked folder
  // filmstrip of a review.
  class Host {
   public:
    virtual ~Host() = default;
    virtual ShootingReviewRecord reviewRecord(const std::string& id, const std::string& path) const = 0;
    virtual void restoreMovedAccess(const std::string& id, const std::string& path,
                                    const std::optional<std::vector<std::uint8_t>>& bookmark) = 0;
    virtual ShootingFilmstripItem newIntakeItem(const std::string& id, const std::string& path) const = 0;
    virtual const ShootingDisplayImage& placeholderThumbnail() const = 0;
    // The stored records of `photoIDs` in the shooting `shootingID`, with its attribute catalog; none
    // when the store does not hold the shooting.
    virtual std::optional<StoredArrivals> storedArrivals(const UUID& shootingID,
                                                         const std::set<std::string>& photoIDs) const = 0;
    virtual std::int64_t intakeThumbGeneration() const = 0;
    // A folder receipt that arrived while a library shooting is reviewed: kept for the folder's
    // filmstrip, which comes back when the review ends.
    virtual void parkFolderReceipt(const ShootingTransferRecord& record) = 0;
    virtual void publishProgress(const std::optional<std::string>& commitIdentity) = 0;
    virtual bool alignAttributeBrowseForFollowLatest(const std::string& photoID) = 0;
    // The model's group and attribute browsing: the catalog of the shooting the photos arrive in, and
    // the group browse turned on for live photos shown outside a running session.
    virtual void showAttributeCatalog(std::vector<LiveShootingAttribute> catalog) = 0;
    virtual void enableLiveGroupBrowse() = 0;
    virtual void icbg(std::string_view line) const = 0;
    // The model, for work moved to a later main-queue turn to hold weakly.
    virtual std::shared_ptr<void> intakeOwner() = 0;
  };

  // What the intake reads. The strip and the selection are the selection's: an arrival is listed, and
  // takes the selection, by asking it; the attribute catalog and the group browse are the model's, the
  // reviewed shooting and the parked folder filmstrip the history's. `observed` is the model, told of
  // every change of the values below.
  struct View {
    ObservableObject& observed;
    const ShootingWorkspaceModelValues& model;
    const ShootingWorkspaceHistory& history;
    const bool& blocksFollowLatestNavigation;
    const ShootingReviewFlagsAccess& reviewFlags;
    const ShootingTransferLedgerAccess& ledger;
    const ShootingWorkspaceFilters& filters;
    ShootingWorkspaceSelection& selection;
    const std::shared_ptr<ShootingWorkspaceParts>& parts;
    Host& host;
  };

  explicit ShootingWorkspaceIntake(View view) : view_(view) {}

 private:
  // Before the published values, which are made over it.
  View view_;

 public:
  // ---- Published state (main queue; written here alone) ----
  // The photo received last (the target of follow-latest) and its preview file.
  PublishedBy<ShootingWorkspaceIntake, std::optional<std::string>> latestReceivedPhotoID{view_.observed};
  PublishedBy<ShootingWorkspaceIntake, std::optional<std::filesystem::path>> latestPreviewURL{view_.observed};
  // How many live originals the shown shooting lists.
  PublishedBy<ShootingWorkspaceIntake, std::int64_t> liveOriginalCount{view_.observed, 0};

  // A received record the ledger persisted: lists the photo under its filmstrip identity.
  void ingestCommittedReceipt(const ShootingTransferRecord& record, bool live, bool allowMissing,
                              bool updatesSelection);
  // Feeds a session's received receipts back into the filmstrip (a session starting again).
  void replayReceivedReceipts(const UUID& sessionID);
  // ---- What the others ask of the owner ----
  // The latest arrival is `id` with its preview `url` (a removal hands it on), or none.
  void noteLatest(const std::optional<std::string>& id, const std::optional<std::filesystem::path>& url);
  void forgetLatest() { noteLatest(std::nullopt, std::nullopt); }
  // A shooting opens with `count` live originals listed, or closes (none).
  void setLiveOriginalCount(std::int64_t count) { liveOriginalCount = count; }
  // The capture identity of a claim (a network receipt names its photo by its claim), kept by the
  // intake alone: the camera service notes one, a new session or an opened review forgets them all.
  const std::map<std::string, std::string>& captureIdentityByClaim() const { return captureIdentityByClaim_; }
  void noteCaptureIdentity(const std::string& claim, const std::string& captureID) {
    captureIdentityByClaim_[claim] = captureID;
  }
  void forgetCaptureIdentities() { captureIdentityByClaim_.clear(); }

  // The filmstrip ID under which a committed photo belongs; may remember the claim as an alias.
  std::string logicalFilmstripIdentity(const std::string& claim, const std::string& path);
  // A live original the store committed (or an import): a new item, counted, maybe selected.
  void presentLiveOriginal(const std::string& photoID, const std::filesystem::path& fileURL,
                           const std::string& filename, const std::optional<UUID>& groupID,
                           std::optional<bool> select, const std::string& sourceIdentity,
                           ShootingMediaType mediaType, std::optional<double> durationSeconds);
  // presentLiveOriginal for the photos of one commit (an import's batch): the filmstrip, its items and
  // the count change once for all of them, the selection at most once, and only these photos' records
  // are read from the store.
  void presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals);

 private:
  // The window's writes by name (ShootingWorkspaceKeyPaths): the value's own assignment.
  friend class ShootingWorkspaceKeyPathWrite;
  template <class T>
  static void assignByName(PublishedBy<ShootingWorkspaceIntake, T>& value, T given) {
    value = std::move(given);
  }

  void presentLiveOriginalsOnMain(std::vector<LiveOriginalArrival> arrivals);
  // Drops the photos already listed (or twice in the batch) and lists the new files.
  void listNewArrivals(std::vector<LiveOriginalArrival>& arrivals);
  // The new items, with what the store and the review flags hold of each photo.
  std::vector<ShootingFilmstripItem> arrivalItems(const std::vector<LiveOriginalArrival>& arrivals);
  // Which arrival, if any, takes the selection.
  std::optional<std::size_t> chosenArrival(const std::vector<LiveOriginalArrival>& arrivals) const;
  // The item takes the photo's review marks, and its moved folder's access comes back.
  void applyReview(ShootingFilmstripItem& item);

  std::map<std::string, std::string> captureIdentityByClaim_;  // claim -> capture identity
};

}  // namespace kelmora
