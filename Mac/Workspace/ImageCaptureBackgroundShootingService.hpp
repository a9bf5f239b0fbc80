#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mac/CameraTransfer/ImageCaptureAvailability.hpp"
#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/ShootingSessionRecord.hpp"
#include "Mac/Store/StandardizationReferenceLibrary.hpp"
#include "Mac/Workspace/ShootingPresentationMirror.hpp"
#include "Mac/Workspace/ShootingReviewFlagsAccess.hpp"
#include "Mac/Workspace/ShootingTransferLedgerAccess.hpp"
#include "Mac/Workspace/ShootingWorkspaceMachine.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Platform/Undo/UndoableChange.hpp"
#include "Shared/Attributes/LiveGroupBrowse.hpp"
#include "Shared/Attributes/LiveShootingAttributeBrowseFilter.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Depth/KelmoraDepthEdit.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"
#include "Shared/Filmstrip/FilmstripAttributeGrouping.hpp"
#include "Shared/Filmstrip/FilmstripGroupingMode.hpp"
#include "Shared/Filmstrip/FilmstripMinimalScrollPolicy.hpp"
#include "Shared/Filmstrip/FilmstripSelectionOrigin.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSelection.hpp"
#include "Shared/Filmstrip/ShootingFilmstripSort.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"
#include "Shared/SaveToFolder/ShootingTransferRecords.hpp"
#include "Shared/Selection/PhotoSelectionSlice.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Transfer/LiveOriginalArrival.hpp"
#include "Shared/Versions/ShootingColorTag.hpp"

namespace kelmora {

class Defaults;
class LiveShootingStore;
class SecurityScopedFolderAccess;
class ShootingDeletionTombstone;
class ShootingSessionIndex;
class UndoManager;

// The one observable model behind the shooting workspace: the photos shown (`filmstripItems`, stored
// order), the selection (`selectedPhotoIDs`, primary `selectedPhotoID`, anchor), review and selection
// filters, group and attribute browsing, sort and grouping, the manual order, and which shooting is shown
// (the running save-to-folder `session`, a library shooting under review, or a completed session).
//
// Threads: every member and every published value is used on the main queue only. Background work of
// the components (thumbnails, viewer, edits, removal) returns to the main queue before it touches the
// model and is dropped when `workspaceGeneration` or `thumbGeneration` moved on.
//
// Lifetime: made once by the receiver (make()), kept for the life of the process. Handlers it installs
// elsewhere (the ledger's receipt handler) hold it weakly and do nothing once it is gone. It owns its
// presentation mirror and workspace machine; the store, review flags, ledger and session index are the
// owner's, reached through `Environment`.
//
// Components: the viewer, thumbnail, edit and removal components are separate objects the owner joins
// through `Parts` (setParts); the camera service and the filmstrip view set the `Components` callbacks,
// each skipped while unset.
class ImageCaptureBackgroundShootingService final
    : public ObservableObject,
      public std::enable_shared_from_this<ImageCaptureBackgroundShootingService> {
 public:
  // Where the model's collaborators are. Null pointers and unset calls fall back to the process-wide
  // instances (store, standard user defaults, session index, tombstones) or read as empty.
  struct Environment {
    LiveShootingStore* store = nullptr;
    std::shared_ptr<Defaults> defaults;
    ShootingReviewFlagsAccess reviewFlags;
    ShootingTransferLedgerAccess ledger;
    ShootingSessionIndex* sessionIndex = nullptr;
    ShootingDeletionTombstone* tombstone = nullptr;
    // The camera session snapshot (usb-shooting-session.json), deleted with its session.
    std::optional<std::filesystem::path> cameraSessionSnapshot;
  };

  // The workspace's other parts as the model calls them at the points its operations name: the viewer's
  // bitmaps, the thumbnails, the edits' white-balance queue, the outside edit monitor and the review's
  // destination folder. The assembly implements it over its components; until one is set (NoParts) a call
  // does nothing. Main queue.
  class Parts {
   public:
    virtual ~Parts() = default;
    // The viewer begins showing the photo (selectedPhotoID is already set when it is called).
    virtual void beginViewerSelection(const std::string& id, const std::string& path) = 0;
    // The selection was cleared: the viewer drops inspectedURL, largePreview and the inspection bitmap.
    virtual void clearViewerSelection() = 0;
    // All viewer resources are released (the reason is for the log).
    virtual void releaseViewerResources(const std::string& reason) = 0;
    // Another shooting opens: the viewer drops its bitmap caches, preview and fit prefetch state.
    virtual void resetViewerForShootingOpen() = 0;
    virtual void pumpFitPrefetch() = 0;
    // Thumbnail of a photo from its original; `generation` is the thumbGeneration it must still match.
    virtual void requestThumbnail(const std::string& id, const std::filesystem::path& original, bool urgent,
                                  std::int64_t generation) = 0;
    // The thumbnails component's generation, read wherever the model tags a request; none: the
    // model's own.
    virtual std::optional<std::int64_t> thumbGeneration() = 0;
    // Another shooting opens: thumbnail flights, scheduler, bitmap cache, handlers, staged thumbnails.
    virtual void resetThumbnails() = 0;
    // Reconcile the thumbnail window after `delaySeconds` (a pending reconcile is replaced).
    virtual void scheduleThumbReconcile(double delaySeconds) = 0;
    virtual void scheduleColdFilmstripThumbWarmup(int limit) = 0;
    virtual void scheduleFilmstripPixelMetaHydration(
        const std::vector<std::pair<std::string, std::filesystem::path>>& files) = 0;
    virtual void scheduleCroppedFilmstripThumb(const std::string& photoID) = 0;
    // On-screen IDs first, then the rest in filmstrip order, in the white-balance thumbnail queue.
    virtual void reprioritizeWhiteBalanceQueue(const std::vector<std::string>& onScreen,
                                               const std::vector<std::string>& ordered) = 0;
    // External edit watching stops.
    virtual void stopExternalEdits() = 0;
    // Opens the destination folder of a completed review; its release goes to setReviewFolderRelease.
    virtual void refreshDestinationLabel() = 0;
    // The shooting-wide white balance being previewed, when the preview applies to this photo (as shot
    // when the preview has no balance); none otherwise.
    virtual std::optional<ShootingWhiteBalance> shootingPreviewBalanceFor(const std::string& id) = 0;
  };

  // The parts of a model no assembly has joined (a model built alone, in a test or a bench): each call
  // does nothing and each question has the model's own answer.
  class NoParts final : public Parts {
   public:
    void beginViewerSelection(const std::string& /*id*/, const std::string& /*path*/) override {}
    void clearViewerSelection() override {}
    void releaseViewerResources(const std::string& /*reason*/) override {}
    void resetViewerForShootingOpen() override {}
    void pumpFitPrefetch() override {}
    void requestThumbnail(const std::string& /*id*/, const std::filesystem::path& /*original*/,
                          bool /*urgent*/, std::int64_t /*generation*/) override {}
    std::optional<std::int64_t> thumbGeneration() override { return std::nullopt; }
    void resetThumbnails() override {}
    void scheduleThumbReconcile(double /*delaySeconds*/) override {}
    void scheduleColdFilmstripThumbWarmup(int /*limit*/) override {}
    void scheduleFilmstripPixelMetaHydration(
        const std::vector<std::pair<std::string, std::filesystem::path>>& /*files*/) override {}
    void scheduleCroppedFilmstripThumb(const std::string& /*photoID*/) override {}
    void reprioritizeWhiteBalanceQueue(const std::vector<std::string>& /*onScreen*/,
                                       const std::vector<std::string>& /*ordered*/) override {}
    void stopExternalEdits() override {}
    void refreshDestinationLabel() override {}
    std::optional<ShootingWhiteBalance> shootingPreviewBalanceFor(const std::string& /*id*/) override {
      return std::nullopt;
    }
  };

  // The callbacks whose target varies with who joins the model: the camera service's counters and
  // queue, the filmstrip view's scroll position. An unset one is skipped.
  struct Components {
    // Recomputes and publishes the session counters; without it the model counts the ledger's rows.
    std::function<void(const std::optional<std::string>& commitIdentity)> publishProgress;
    // The camera service recounts its queue; the viewer's large previews in preparation go with it.
    std::function<void(std::int64_t previewsPending)> refreshQueueCounts;
    // The filmstrip's scroll view: its offset along the strip and its row stride; none when it is gone.
    struct ScrollProbe {
      double offset = 0;
      double rowStride = 0;
    };
    std::function<std::optional<ScrollProbe>()> readScrollProbe;
  };

  // Before-state of one photo's review marks (undo of pick and reject).
  struct ReviewUndoState {
    std::string id;
    std::string path;
    bool pick = false;
    bool reject = false;
    std::int64_t rating = 0;
    std::optional<ShootingColorTag> color;
    friend bool operator==(const ReviewUndoState&, const ReviewUndoState&) = default;
  };
  // Before-state of a manual reorder: the stored photo order and the filmstrip order.
  struct FilmstripOrderUndoState {
    std::vector<std::string> photos;
    std::vector<std::string> strip;
  };
  struct VisibleLayout {
    std::vector<ShootingFilmstripItem> items;
    std::optional<FilmstripAttributeGroupingResult> grouping;
  };
  // The visible photos as pointers into `filmstripItems`, valid until the array is next set.
  struct VisibleOrder {
    std::vector<const ShootingFilmstripItem*> items;
    std::optional<FilmstripAttributeGroupingResult> grouping;
  };
  struct ExportSourceResource {
    std::string committedName;
    std::filesystem::path sourceURL;
  };
  struct ExportSourceItem {
    std::string photoID;
    std::optional<LiveShootingPhotoAttributeMap> attributeMap;
    std::vector<ExportSourceResource> resources;  // empty: a missing original
  };
  struct ExportSources {
    UUID sessionID;
    std::vector<LiveShootingAttribute> catalog;
    std::vector<ExportSourceItem> items;
  };
  using OriginalLocator = std::function<std::optional<std::filesystem::path>(const LiveShootingPhoto&)>;

  static std::shared_ptr<ImageCaptureBackgroundShootingService> make(Environment environment);
  static std::shared_ptr<ImageCaptureBackgroundShootingService> make() { return make(Environment()); }
  ~ImageCaptureBackgroundShootingService() override;
  ImageCaptureBackgroundShootingService(const ImageCaptureBackgroundShootingService&) = delete;
  ImageCaptureBackgroundShootingService& operator=(const ImageCaptureBackgroundShootingService&) = delete;

  // ---- Published state (main queue; set() publishes) ----
  Published<std::optional<ShootingSessionWire>> session{*this};
  // The USB camera path as the camera transfer service last reported it: what it can do, whether the
  // companion's relay is up, and how many files the camera's last complete catalog held.
  Published<ImageCaptureAvailability> availability{*this};
  Published<bool> sourceRelayConnected{*this, false};
  Published<std::int64_t> diagnosticFileCount{*this, 0};
  Published<std::int64_t> receivedCount{*this, 0};
  Published<std::int64_t> transferringCount{*this, 0};
  Published<std::int64_t> errorCount{*this, 0};
  Published<std::int64_t> sessionTotal{*this, 0};
  Published<std::int64_t> sessionQueued{*this, 0};
  Published<std::int64_t> sessionRemaining{*this, 0};
  Published<ShootingReviewFilter> reviewFilter{*this, ShootingReviewFilter::all};
  Published<PhotoSelectionSlice> selectionFilter{*this, PhotoSelectionSlice::all};
  Published<PhotoSelectionMap> liveSelections{*this};
  Published<std::map<std::string, PhotoSelectionCursor>> liveSelectionCursors{*this};
  Published<std::map<std::string, PhotoComparisonDefinition>> liveSelectionComparisons{*this};
  Published<std::optional<std::filesystem::path>> latestPreviewURL{*this};
  Published<std::vector<std::filesystem::path>> filmstrip{*this};
  Published<std::vector<ShootingFilmstripItem>> filmstripItems{*this};
  Published<std::int64_t> comparisonExcludedVideos{*this, 0};
  Published<std::int64_t> liveOriginalCount{*this, 0};
  Published<LiveGroupBrowseFilter> liveGroupBrowse{*this, LiveGroupBrowseFilter::all()};
  Published<ShootingFilmstripSort> filmstripSort{*this, ShootingFilmstripSort::manual};
  Published<bool> liveGroupBrowseEnabled{*this, false};
  Published<LiveShootingAttributeBrowseFilter> attributeBrowse{*this};
  Published<std::vector<LiveShootingAttribute>> liveAttributeCatalog{*this};
  Published<std::optional<UUID>> reviewingLiveSessionID{*this};
  Published<std::map<std::string, std::string>> filmstripGroupingModes{*this};
  Published<std::optional<std::string>> liveReviewTitle{*this};
  Published<std::map<std::string, PhotoCropGeometry>> photoCrops{*this};
  Published<std::vector<StandardizationReference>> referenceCatalog{*this};
  Published<std::vector<UUID>> selectedReferenceIDs{*this};
  Published<std::optional<UUID>> activeReferenceID{*this};
  Published<std::string> destinationLabel{*this};
  // The camera transfer's status line ("USB connected", ...), localized; empty when none shows.
  Published<std::string> cameraStatusTitle{*this};
  Published<std::optional<std::string>> selectedPhotoID{*this};
  Published<std::set<std::string>> selectedPhotoIDs{*this};
  Published<std::optional<std::string>> latestReceivedPhotoID{*this};
  Published<bool> followLatest{*this, true};
  Published<bool> workspaceSuppressed{*this, false};

  // The session's progress for the header and the main window: "shooting.mac.received" with the
  // received count while no total is known, else "shooting.progress.fraction" (received of total).
  std::string transferredLabel() const;

  // Written back to the user default "shooting.review.advanceAfterRating" by its setter.
  const Published<bool>& advanceAfterRating() const { return advanceAfterRating_; }
  void setAdvanceAfterRating(bool value);

  // ---- Plain state the components read ----
  std::optional<std::string> selectionAnchorID;
  bool blocksFollowLatestNavigation = false;
  bool applyingUndo() const { return applyingUndo_; }
  std::int64_t workspaceGeneration() const { return workspaceGeneration_; }
  // The thumbnail generation: the thumbnails component's when it is wired (one counter for the
  // workspace), else the model's own, advanced when a shooting opens.
  std::int64_t thumbGeneration() const { return parts_->thumbGeneration().value_or(thumbGeneration_); }
  std::map<std::string, KelmoraDepthEdit> depthEdits;
  std::map<std::string, bool> fileExistsCache;
  std::set<std::string> cameraMetadataHydratedIDs;
  std::map<std::string, std::string> captureIdentityByClaim;  // claim -> capture identity
  ShootingTransportState transportState = ShootingTransportState::unavailable;
  std::optional<std::vector<ShootingFilmstripItem>> parkedFolderFilmstrip;
  const ShootingWorkspaceMachine& workspaceMachine() const { return workspaceMachine_; }
  ShootingPresentationMirror& presentationMirror() { return presentationMirror_; }
  // Folder access kept for photos moved elsewhere, by filmstrip ID; only ever added to.
  const std::map<std::string, std::shared_ptr<SecurityScopedFolderAccess>>& movedFolderAccess() const {
    return movedFolderAccess_;
  }
  // Kept by the destination label of a completed review; run and cleared when the review ends.
  void setReviewFolderRelease(std::function<void()> release);
  // Viewport over the visible filmstrip.
  std::int64_t viewportFirst() const { return viewportFirst_; }
  std::int64_t viewportCount() const { return viewportCount_; }
  bool filmstripScrollViewportTrusted() const { return filmstripScrollViewportTrusted_; }
  std::int64_t lastFilmstripNavDelta() const { return lastFilmstripNavDelta_; }
  FilmstripSelectionOrigin filmstripSelectionOrigin() const { return filmstripSelectionOrigin_; }
  std::int64_t filmstripEnsureVisibleGeneration() const { return filmstripEnsureVisibleGeneration_; }
  std::optional<std::int64_t> filmstripEnsureVisiblePendingGeneration() const {
    return filmstripEnsureVisiblePendingGeneration_;
  }
  // The filmstrip answered the reveal asked for by the current generation (it scrolled, or had nothing to
  // do); a reveal of an older generation is left to its own answer.
  void clearFilmstripEnsureVisiblePending() {
    if (filmstripEnsureVisiblePendingGeneration_ == filmstripEnsureVisibleGeneration_) {
      filmstripEnsureVisiblePendingGeneration_.reset();
    }
  }
  // A click in the filmstrip that changes no selection (it fills a compare pane): it still counts as the
  // user's click, and it withdraws any reveal still pending.
  void noteFilmstripClickWithoutSelection() {
    selectionPrologue(FilmstripSelectionOrigin::thumbnailClick, false);
  }

  // ---- Owner wiring ----
  LiveShootingStore& store() const;
  Components& components() { return components_; }
  // Null puts back the parts that do nothing.
  void setParts(std::shared_ptr<Parts> parts) {
    parts_ = parts ? std::move(parts) : std::make_shared<NoParts>();
  }
  Parts& parts() { return *parts_; }
  const ShootingReviewFlagsAccess& reviewFlags() const { return environment_.reviewFlags; }
  const ShootingTransferLedgerAccess& ledger() const { return environment_.ledger; }
  // The window's undo manager, held weakly; none: nothing is registered.
  void setUndoManager(std::weak_ptr<UndoManager> manager) { undoManager_ = std::move(manager); }
  std::shared_ptr<UndoManager> undoManager() const { return undoManager_.lock(); }
  std::function<void()> onStatusChanged;
  std::function<void()> onHistoryOpenBlocked;
  std::function<void()> onLivePhotoRecordsChanged;
  const Logger& log() const { return log_; }
  // One public info line on the "ICBG" logger.
  void icbg(std::string_view line) const;

  // ---- Intake (ImageCaptureBackgroundShootingServiceIntake.cpp) ----
  // A received record the ledger persisted: lists the photo under its filmstrip identity.
  void ingestCommittedReceipt(const ShootingTransferRecord& record, bool live, bool allowMissing,
                              bool updatesSelection);
  // Feeds a session's received receipts back into the filmstrip (a session starting again).
  void replayReceivedReceipts(const UUID& sessionID);
  // The filmstrip ID under which a committed photo belongs; may remember the claim as an alias.
  std::string logicalFilmstripIdentity(const std::string& claim, const std::string& path);
  // A live original the store committed (or an import): a new item, counted, maybe selected. Any
  // thread: off the main queue the arguments are copied and the body runs later on the main queue.
  void presentLiveOriginal(const std::string& photoID, const std::filesystem::path& fileURL,
                           const std::string& filename, const std::optional<UUID>& groupID,
                           std::optional<bool> select, const std::string& sourceIdentity,
                           ShootingMediaType mediaType, std::optional<double> durationSeconds);
  // presentLiveOriginal for the photos of one commit (an import's batch): the filmstrip, its items and
  // the count change once for all of them, the selection at most once, and only these photos' records
  // are read from the store.
  void presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals);
  // Makes the photo the only selection and the viewer's photo.
  void inspectFilmstrip(const std::string& id, const std::string& path, FilmstripSelectionOrigin origin);
  // The shared placeholder thumbnail of new items.
  static const ShootingDisplayImage& placeholderThumb();

  // ---- Presentation and review records (...Presentation.cpp) ----
  void suppressWorkspace();
  void presentWorkspace();
  // A session that began asking to be shown: the workspace opens on it with the live capture's photo
  // (the newest when following the latest, else the first) selected and in the viewer.
  void presentBegunSession();
  bool historyOpenBlocked() const;
  bool isCompletedReview() const;
  // The keys under which the photo's marks may be stored, in fixed priority: the ID, its capture
  // identity, the claim that maps to it, the ledger's identity for the path.
  std::vector<std::string> reviewAliases(const std::string& id, const std::string& path) const;
  ShootingReviewRecord reviewRecord(const std::string& id, const std::string& path) const;
  void restoreMovedAccess(const std::string& id, const std::string& path,
                          const std::optional<std::vector<std::uint8_t>>& bookmark);
  // Also stamps contentModifiedAt when given, in the same single publish of the item array.
  void refreshReviews(const std::set<std::string>& ids, std::optional<Date> contentModifiedAt = std::nullopt);

  // ---- Opening past and completed shootings (...History.cpp) ----
  bool presentLiveHistory(const LiveShootingSession& shooting, const OriginalLocator& fileURL);
  void dismissLiveHistory();
  bool presentCompletedSession(const ShootingSessionRecord& record);
  void dismissCompletedReview();
  bool canDeleteSession(const ShootingSessionRecord& record) const;
  void removeSessionsFromHistory(const std::set<UUID>& sessionIDs);
  PhotoSelectionWorkspace liveSelectionWorkspace() const;
  void reloadReferenceSelection(const std::optional<UUID>& sessionID);

  // ---- Filters and the visible filmstrip (...Filters.cpp) ----
  // Recomputed on every call from filmstripItems, O(n log n).
  VisibleLayout visibleFilmstripLayout() const;
  VisibleOrder visibleFilmstripOrder() const;
  std::vector<std::string> visiblePhotoIDs() const;
  bool passesFilmstripFilters(const ShootingFilmstripItem* item,
                              const std::optional<std::set<std::string>>& completedFavorites) const;
  std::vector<ShootingFilmstripItem> sortedFilmstripItems(
      const std::vector<ShootingFilmstripItem>& items) const;
  std::vector<std::string> sortedFilmstripIDs() const;
  std::set<std::string> completedSelectionUnionIDs() const;
  std::optional<FilmstripAttributeGroupingResult> filmstripGrouping(
      const std::vector<ShootingFilmstripItem>& items) const;
  FilmstripGroupingMode filmstripGroupingMode() const;
  void setFilmstripGroupingMode(const FilmstripGroupingMode& mode);
  void updateReviewFilter(ShootingReviewFilter filter);
  void updateSelectionFilter(PhotoSelectionSlice slice);
  void clearReviewAndSelectionFilters();
  void reconcileSelection(const std::vector<std::string>& previousVisible);
  void replaceLiveSelectionWorkspace(const PhotoSelectionWorkspace& workspace);
  std::int64_t selectionCount(PhotoSelectionSlice slice) const;
  std::set<std::string> favoritePhotoIDs() const;
  std::vector<ShootingFilmstripItem> groupScopedFilmstripItems() const;
  std::optional<UUID> displayedLiveGroupID(const std::string& photoID) const;

  // ---- Review marks with undo (...Marks.cpp) ----
  void applyPick(const std::set<std::string>& ids);
  void applyReject(const std::set<std::string>& ids);
  void noteContentModified(const std::set<std::string>& ids, Date at);
  std::vector<ReviewUndoState> reviewUndoStates(const std::set<std::string>& ids) const;
  void restoreReviewUndoStates(const std::vector<ReviewUndoState>& states);
  // Registers an undo step on the window's undo manager under the localized `nameKey`: replaying it
  // applies `before` with applyingUndo set and registers the captured state as the opposite step.
  // Nothing while applyingUndo or without an undo manager.
  template <class S>
  void registerUndo(const std::string& nameKey, S before,
                    std::function<S(ImageCaptureBackgroundShootingService&)> capture,
                    std::function<void(ImageCaptureBackgroundShootingService&, const S&)> apply);
  // The photo to select after acting on `acted`: first still-visible unacted photo after the range,
  // else before it, else the last acted photo still visible.
  static std::optional<std::string> selectionAfterRange(const std::vector<std::string>& previousVisible,
                                                        const std::set<std::string>& acted,
                                                        const std::set<std::string>& stillVisible);

  // ---- Selection (...Selection.cpp) ----
  void selectOnlyPhoto(const std::string& id, FilmstripSelectionOrigin origin,
                       std::optional<bool> ensureVisible = std::nullopt);
  void togglePhotoSelection(const std::string& id, FilmstripSelectionOrigin origin);
  void selectPhotoRange(const std::string& id, bool adding, FilmstripSelectionOrigin origin);
  void prepareContextSelection(const std::string& id);
  void extendVisibleSelection(std::int64_t step);
  void selectAllVisiblePhotos();
  void clearPhotoSelection();
  void focusPrimary(const std::string& id);
  void applyFilmstripSelection(const ShootingFilmstripSelection& selection);
  void applyRemovalSelection(const std::vector<std::string>& previousVisible,
                             const std::set<std::string>& removed);
  std::vector<ShootingFilmstripItem> selectionTargets(const std::set<std::string>& ids) const;
  // The same over a visible order already taken from the current filmstripItems.
  std::vector<ShootingFilmstripItem> selectionTargets(const std::set<std::string>& ids,
                                                      const VisibleOrder& visible) const;
  void noteFilmstripViewportAroundSelection(std::int64_t visibleCount);
  void noteFilmstripViewport(std::int64_t firstIndex, std::int64_t visibleCount, bool fromScrollProbe);
  void syncFilmstripViewportFromScrollOffset();
  FilmstripMinimalScrollPolicy::Decision filmstripMinimalScrollDecision(const std::string& photoID) const;
  void selectRelative(std::int64_t step);
  // The on-screen IDs of `orderedIDs` go first in the white-balance thumbnail queue.
  void reprioritizeWhiteBalanceQueue(const std::vector<std::string>& orderedIDs);
  void resumeFollowLatest();
  // Sets selectedPhotoID and hands the photo to the viewer component.
  void beginViewerSelection(const std::string& id, const std::string& path);

  // ---- Groups and attribute browsing (...Groups.cpp) ----
  void syncLiveAttributes(const LiveShootingSession& shooting);
  void setAttributeBrowse(LiveShootingAttributeBrowseFilter filter);
  void setLiveGroupBrowse(const LiveGroupBrowseFilter& filter);
  void applyLiveGroupAssignment(const std::set<std::string>& ids, const std::optional<UUID>& groupID);
  void applyAttributeAssignments(const std::map<std::string, LiveShootingPhotoAttributeMap>& assignments);
  bool alignAttributeBrowseForFollowLatest(const std::string& photoID);

  // ---- Manual order and export sources (...Order.cpp) ----
  void reorderVisibleFilmstrip(const std::vector<std::string>& moving,
                               const std::optional<std::string>& before);
  void restoreFilmstripOrder(const FilmstripOrderUndoState& state, const UUID& sessionID);
  static bool dropStaysInOneGroup(const std::vector<std::string>& moved,
                                  const std::optional<std::string>& before,
                                  const FilmstripAttributeGroupingResult& grouping,
                                  const std::vector<std::string>& visible);
  std::vector<std::string> orderedSelectedPhotoIDsForExport(const std::set<std::string>& ids) const;
  std::optional<ExportSources> originalExportSources(const std::set<std::string>& ids) const;

 private:
  explicit ImageCaptureBackgroundShootingService(Environment environment);
  void installHandlers();
  Defaults& defaults() const;
  const ShootingFilmstripItem* item(const std::string& id) const;
  ShootingFilmstripItem newIntakeItem(const std::string& id, const std::string& path) const;
  void presentLiveOriginalsOnMain(std::vector<LiveOriginalArrival> arrivals);
  void parkFolderReceipt(const ShootingTransferRecord& record);
  void publishProgress(const std::optional<std::string>& commitIdentity);
  void resetViewerForShooting(bool liveHistory);
  void selectFirstVisiblePhoto(bool liveHistory);
  void runReviewFolderRelease();
  void applyMark(const std::set<std::string>& ids, bool reject);
  void finishReviewNavigation(const std::vector<std::string>& previousVisible,
                              const std::set<std::string>& acted, bool advance);
  // The photo a keyboard step reaches from the place a mark hid the primary photo at; none when the
  // step starts from the primary's own place. Forgets the place either way.
  std::optional<ShootingFilmstripItem> stepFromHiddenMarkPlace(const VisibleOrder& layout, std::int64_t step);
  void selectionPrologue(FilmstripSelectionOrigin origin, bool ensureVisible);
  void syncGroupBrowseFromAttributeFilter();
  const LiveShootingAttribute* legacyGroupAttribute() const;
  ShootingFilmstripSelection currentSelection() const;
  void setApplyingUndo(bool value) { applyingUndo_ = value; }

  Environment environment_;
  Components components_;
  std::shared_ptr<Parts> parts_ = std::make_shared<NoParts>();
  Published<bool> advanceAfterRating_{*this, false};
  std::weak_ptr<UndoManager> undoManager_;
  bool applyingUndo_ = false;
  std::int64_t workspaceGeneration_ = 0;
  std::int64_t thumbGeneration_ = 0;
  ShootingWorkspaceMachine workspaceMachine_;
  ShootingPresentationMirror presentationMirror_;
  std::map<std::string, std::shared_ptr<SecurityScopedFolderAccess>> movedFolderAccess_;
  std::function<void()> reviewFolderRelease_;
  std::int64_t viewportFirst_ = 0;
  std::int64_t viewportCount_ = 8;
  bool filmstripScrollViewportTrusted_ = false;
  std::int64_t lastFilmstripNavDelta_ = 0;
  // Where the primary photo stood when a mark without advance hid it from the strip: it stays selected
  // and shown, and the next keyboard step moves on from that place, so no photo next to it is skipped.
  struct HiddenMarkPlace {
    std::string id;
    std::vector<std::string> previousVisible;
  };
  std::optional<HiddenMarkPlace> hiddenMarkPlace_;
  FilmstripSelectionOrigin filmstripSelectionOrigin_ = FilmstripSelectionOrigin::programmatic;
  std::int64_t filmstripEnsureVisibleGeneration_ = 0;
  std::optional<std::int64_t> filmstripEnsureVisiblePendingGeneration_;
  std::optional<ShootingSessionProgress> lastLoggedProgress_;
  Logger log_;
  Logger icbgLog_;
};

template <class S>
void ImageCaptureBackgroundShootingService::registerUndo(
    const std::string& nameKey, S before, std::function<S(ImageCaptureBackgroundShootingService&)> capture,
    std::function<void(ImageCaptureBackgroundShootingService&, const S&)> apply) {
  if (applyingUndo_) return;
  auto manager = undoManager_.lock();
  if (!manager) return;
  using Model = ImageCaptureBackgroundShootingService;
  std::function<void(Model&, const S&)> replay = [apply = std::move(apply)](Model& model, const S& state) {
    // Cleared however the step ends, so a failed replay never silences later registrations.
    struct Applying {
      Model& model;
      explicit Applying(Model& m) : model(m) { model.applyingUndo_ = true; }
      ~Applying() { model.applyingUndo_ = false; }
    } applying(model);
    apply(model, state);
  };
  UndoableChange::registerChange<Model, S>(manager.get(), shared_from_this(), L::text(nameKey),
                                           std::move(before), std::move(capture), std::move(replay));
}

}  // namespace kelmora
