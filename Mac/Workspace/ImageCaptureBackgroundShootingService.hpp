#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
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
#include "Mac/Workspace/ShootingWorkspaceComponents.hpp"
#include "Mac/Workspace/ShootingWorkspaceEnvironment.hpp"
#include "Mac/Workspace/ShootingWorkspaceFilters.hpp"
#include "Mac/Workspace/ShootingWorkspaceHistory.hpp"
#include "Mac/Workspace/ShootingWorkspaceIntake.hpp"
#include "Mac/Workspace/ShootingWorkspaceMachine.hpp"
#include "Mac/Workspace/ShootingWorkspaceMarks.hpp"
#include "Mac/Workspace/ShootingWorkspaceModelValues.hpp"
#include "Mac/Workspace/ShootingWorkspaceOrder.hpp"
#include "Mac/Workspace/ShootingWorkspaceParts.hpp"
#include "Mac/Workspace/ShootingWorkspaceSelection.hpp"
#include "Mac/Workspace/ShootingWorkspaceTopics.hpp"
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
class ShootingPhotoEdits;
class ShootingDeletionTombstone;
class ShootingPhotoEdits;
class ShootingSessionIndex;
class UndoManager;

// The workspace model (also named ShootingWorkspaceModel, Mac/Workspace/ShootingWorkspaceModel.hpp): the
// one observable model behind the shooting workspace: the photos shown (`selection().filmstripItems`,
// stored order), the selection (`selection().selectedPhotoIDs`, primary `selectedPhotoID`, anchor),
// review and selection filters, group and attribute browsing, sort and grouping, the manual order, and
// which shooting is shown (the running save-to-folder `session`, a library shooting under review, or a
// completed session).
//
// Threads: every member and every published value is used on the main queue only. Background work of
// the components (thumbnails, viewer, edits, removal) returns to the main queue before it touches the
// model and is dropped when `workspaceGeneration` or `thumbGeneration` moved on.
//
// Lifetime: made once by the receiver (make()), kept for the life of the process. Handlers it installs
// elsewhere (the ledger's receipt handler) hold it weakly and do nothing once it is gone. It owns its
// presentation mirror and workspace machine; the store, review flags, ledger and session index are the
// owner's, reached through `Environment`. The store is the model's to work with: the others read it by
// the named calls below.
//
// Components: the viewer, thumbnail, edit and removal components are separate objects the owner joins
// through `Parts` (setParts); the camera service and the filmstrip view set the `Components` callbacks
// by name, each skipped while unset.
//
// Topics: the filters, the selection, the marks, the manual order, the history of shootings and the
// intake of received photos are types of their own, made with the model. Everyone reads them on the
// model by name (`model.selection().selectedPhotoIDs`); their writes go through the handle the model's
// maker holds (ShootingWorkspaceTopics: `topics.selection()->selectOnlyPhoto(…)`), which the workspace
// assembly hands to the parts that write. The model answers the topics' few questions (review records,
// store, undo) through the private hosts below; the presentation and the group browsing stay here.
//
// One writer per published value: each is declared once, as a PublishedBy of the part that writes it —
// the model's own in ShootingWorkspaceModelValues (read on the model: `model.session`), a topic's in that
// topic (`model.history().reviewingLiveSessionID`). Everyone reads it there; a write from anywhere but
// its owner does not compile, so the others ask the owner by a named call, and the window's writes by name
// (ShootingWorkspaceKeyPaths) go through the one door the owners open to them.
class ImageCaptureBackgroundShootingService final
    : public ObservableObject,
      public ShootingWorkspaceModelValues,
      public std::enable_shared_from_this<ImageCaptureBackgroundShootingService>,
      private ShootingWorkspaceHistory::Host,
      private ShootingWorkspaceIntake::Host,
      private ShootingWorkspaceMarks::Host,
      private ShootingWorkspaceOrder::Host {
 public:
  using Environment = ShootingWorkspaceEnvironment;
  using Parts = ShootingWorkspaceParts;
  using Components = ShootingWorkspaceComponents;
  using OriginalLocator = ShootingWorkspaceHistory::OriginalLocator;

  // A model and the one handle to its topics' writes, which the maker keeps and hands to the parts
  // that write a topic.
  struct Made {
    std::shared_ptr<ImageCaptureBackgroundShootingService> model;
    ShootingWorkspaceTopics topics;
  };
  static Made makeWithTopics(Environment environment);
  // A model whose topics nobody writes but the model itself (a model read for display).
  static std::shared_ptr<ImageCaptureBackgroundShootingService> make(Environment environment) {
    return makeWithTopics(std::move(environment)).model;
  }
  static std::shared_ptr<ImageCaptureBackgroundShootingService> make() { return make(Environment()); }
  ~ImageCaptureBackgroundShootingService() override;
  ImageCaptureBackgroundShootingService(const ImageCaptureBackgroundShootingService&) = delete;
  ImageCaptureBackgroundShootingService& operator=(const ImageCaptureBackgroundShootingService&) = delete;

  // ---- What the others ask of the model for its own values ----
  // The session shown: the camera's or the receiver's, a completed one opened, or none.
  void showSession(std::optional<ShootingSessionWire> shown) override { session = std::move(shown); }
  // The counts the camera transfer service reports; each is published only when it changed.
  void noteTransferProgress(const ShootingSessionProgress& progress);
  // The camera path as the camera transfer service reports it; each is published only when it changed.
  void noteCameraStatus(const ImageCaptureAvailability& shown, bool relayConnected, std::int64_t fileCount,
                        const std::string& statusTitle);
  // The session's destination as the camera service or a completed review names it; published only
  // when it changed.
  void noteDestinationLabel(const std::string& label);
  // A new camera session's photos carry no group or attribute yet: the browse filters a shooting
  // reviewed before left on go off, and its catalog goes, so they are not hidden.
  void clearLiveBrowseForSession();
  // The session's progress for the header and the main window: "shooting.mac.received" with the
  // received count while no total is known, else "shooting.progress.fraction" (received of total).
  std::string transferredLabel() const;

  // Sets advanceAfterRating and writes it back to its user default.
  void setAdvanceAfterRating(bool value);

  // ---- Plain state the components read ----
  // While the viewer compares photos, an arrival never moves the selection (follow-latest waits).
  bool blocksFollowLatestNavigation() const { return blocksFollowLatestNavigation_; }
  void setBlocksFollowLatestNavigation(bool blocks) { blocksFollowLatestNavigation_ = blocks; }
  bool applyingUndo() const { return applyingUndo_; }
  std::int64_t workspaceGeneration() const { return workspaceGeneration_; }
  // The thumbnail generation: the thumbnails component's when it is wired (one counter for the
  // workspace), else the model's own, advanced when a shooting opens.
  std::int64_t thumbGeneration() const { return parts_->thumbGeneration().value_or(thumbGeneration_); }
  // The camera transfer's transport as its service last reported it.
  ShootingTransportState transportState() const { return transportState_; }
  void noteTransportState(ShootingTransportState state) { transportState_ = state; }
  const ShootingWorkspaceMachine& workspaceMachine() const { return workspaceMachine_; }
  // The presentation window's state, read only; it changes by the model's calls below.
  const ShootingPresentationMirror& presentationMirror() const { return presentationMirror_; }
  // ---- What the others ask of the presentation mirror (ShootingPresentationMirror) ----
  // The presentation views' window actions (each may be empty): open the scene, whether a window is
  // open, bring it forward, close it.
  void installPresentationWindowActions(std::function<void()> open, std::function<bool()> existing,
                                        std::function<void()> focus, std::function<void()> close) {
    presentationMirror_.openWindowAction = std::move(open);
    presentationMirror_.existingWindowAction = std::move(existing);
    presentationMirror_.focusWindowAction = std::move(focus);
    presentationMirror_.closeWindowAction = std::move(close);
  }
  void openOrFocusPresentation() { presentationMirror_.openOrFocus(); }
  bool publishPresentation(ShootingPresentationMirror::Candidate candidate) {
    return presentationMirror_.publish(std::move(candidate));
  }
  bool refreshPresentationAttributesOnly(const std::string& photoID, int orientation,
                                         const std::string& editRevision,
                                         std::vector<ShootingPresentationMirror::AttributeRow> rows) {
    return presentationMirror_.refreshAttributesOnly(photoID, orientation, editRevision, std::move(rows));
  }
  void notePresentationWindowOpened() { presentationMirror_.noteWindowOpened(); }
  void notePresentationWindowClosed() { presentationMirror_.noteWindowClosed(); }
  void closePresentationForShootingExit() { presentationMirror_.closeForShootingExit(); }
  // Folder access kept for photos moved elsewhere, by filmstrip ID; only ever added to.
  const std::map<std::string, std::shared_ptr<SecurityScopedFolderAccess>>& movedFolderAccess() const {
    return movedFolderAccess_;
  }
  // Kept by the destination label of a completed review; run and cleared when the review ends.
  void setReviewFolderRelease(std::function<void()> release);

  // The model's topics, each a type of its own (see the table above), read only: their writes are the
  // maker's to hand out (ShootingWorkspaceTopics).
  const ShootingWorkspaceFilters& filters() const { return filters_; }
  const ShootingWorkspaceSelection& selection() const { return selection_; }
  const ShootingWorkspaceMarks& marks() const { return marks_; }
  const ShootingWorkspaceOrder& order() const { return order_; }
  const ShootingWorkspaceHistory& history() const { return history_; }
  // The intake of received photos; presentLiveOriginals may be called from any thread.
  const ShootingWorkspaceIntake& intake() const { return intake_; }

  // ---- What the others read of the shootings' store (the store locks itself) ----
  // The stored record of the shooting; none when the store does not hold it.
  std::optional<LiveShootingSession> storedShooting(const UUID& shootingID) const;
  // Reads the stored record where it is, without a copy (a shooting of 10,000 photos costs milliseconds
  // to copy); false, `read` not called, when the store does not hold it.
  bool readStoredShooting(const UUID& shootingID,
                          const std::function<void(const LiveShootingSession&)>& read) const;
  // The develop settings, white balances and corrections the store keeps of the photos, read only.
  const ShootingPhotoEdits& storedEdits() const;
  // The library folder the store keeps the shootings in.
  std::filesystem::path libraryRoot() const;

  // ---- Owner wiring ----
  // The callbacks whose target varies (ShootingWorkspaceComponents), each set by the one who provides it:
  // the camera service its counters, the filmstrip view its scroll probe.
  const Components& components() const { return components_; }
  void setProgressPublisher(decltype(Components::publishProgress) publish) {
    components_.publishProgress = std::move(publish);
  }
  void setQueueCountRefresh(decltype(Components::refreshQueueCounts) refresh) {
    components_.refreshQueueCounts = std::move(refresh);
  }
  void setScrollProbe(decltype(Components::readScrollProbe) probe) {
    components_.readScrollProbe = std::move(probe);
  }
  // Null puts back the parts that do nothing.
  void setParts(std::shared_ptr<Parts> parts) {
    parts_ = parts ? std::move(parts) : std::make_shared<ShootingWorkspaceNoParts>();
  }
  // Another shooting opens: the viewer drops its caches and preview, then the thumbnails theirs.
  void resetComponentsForShootingOpen() {
    parts_->resetViewerForShootingOpen();
    parts_->resetThumbnails();
  }
  // The shooting-wide white balance the edits preview, when it applies to the photo; none otherwise.
  std::optional<ShootingWhiteBalance> shootingPreviewBalanceFor(const std::string& id) {
    return parts_->shootingPreviewBalanceFor(id);
  }
  const ShootingReviewFlagsAccess& reviewFlags() const { return *environment_.reviewFlags; }
  const ShootingTransferLedgerAccess& ledger() const { return *environment_.ledger; }
  // The window's undo manager, held weakly; none: nothing is registered.
  void setUndoManager(std::weak_ptr<UndoManager> manager) { undoManager_ = std::move(manager); }
  std::shared_ptr<UndoManager> undoManager() const { return undoManager_.lock(); }
  // Who hears of the workspace's status changing, of a shooting refused while a camera session runs,
  // and of live photo records changed by a removal; each skipped while unset.
  void setOnStatusChanged(std::function<void()> changed) { onStatusChanged_ = std::move(changed); }
  void setOnHistoryOpenBlocked(std::function<void()> blocked) { onHistoryOpenBlocked_ = std::move(blocked); }
  void setOnLivePhotoRecordsChanged(std::function<void()> changed) {
    onLivePhotoRecordsChanged_ = std::move(changed);
  }
  void noteLivePhotoRecordsChanged() const {
    if (onLivePhotoRecordsChanged_) onLivePhotoRecordsChanged_();
  }
  const Logger& log() const { return log_; }
  // One public info line on the "ICBG" logger.
  void icbg(std::string_view line) const override;

  // The shared placeholder thumbnail of new items.
  static const ShootingDisplayImage& placeholderThumb();

  // ---- Presentation and review records (...Presentation.cpp) ----
  void suppressWorkspace();
  void presentWorkspace();
  // A session that began asking to be shown: the workspace opens on it with the live capture's photo
  // (the newest when following the latest, else the first) selected and in the viewer.
  void presentBegunSession();
  bool historyOpenBlocked() const override;
  bool isCompletedReview() const override;
  // The keys under which the photo's marks may be stored, in fixed priority: the ID, its capture
  // identity, the claim that maps to it, the ledger's identity for the path.
  std::vector<std::string> reviewAliases(const std::string& id, const std::string& path) const override;
  ShootingReviewRecord reviewRecord(const std::string& id, const std::string& path) const override;
  void restoreMovedAccess(const std::string& id, const std::string& path,
                          const std::optional<std::vector<std::uint8_t>>& bookmark) override;
  // Also stamps contentModifiedAt when given, in the same single publish of the item array.
  void refreshReviews(const std::set<std::string>& ids,
                      std::optional<Date> contentModifiedAt = std::nullopt) override;

  // Registers an undo step on the window's undo manager under the localized `nameKey`: replaying it
  // applies `before` with applyingUndo set and registers the captured state as the opposite step.
  // Nothing while applyingUndo or without an undo manager.
  // `capture` is called as S(model&), `apply` as void(model&, const S&).
  template <class S, class Capture, class Apply>
  void registerUndo(const std::string& nameKey, S before, Capture capture, Apply apply);

  // ---- Groups and attribute browsing (...Groups.cpp) ----
  void syncLiveAttributes(const LiveShootingSession& shooting);
  void setAttributeBrowse(LiveShootingAttributeBrowseFilter filter);
  void setLiveGroupBrowse(const LiveGroupBrowseFilter& filter);
  void applyLiveGroupAssignment(const std::set<std::string>& ids, const std::optional<UUID>& groupID);
  void applyAttributeAssignments(const std::map<std::string, LiveShootingPhotoAttributeMap>& assignments);
  bool alignAttributeBrowseForFollowLatest(const std::string& photoID) override;

 private:
  // The window's writes by name (ShootingWorkspaceKeyPaths) of the model's own values: the value's own
  // assignment.
  friend class ShootingWorkspaceKeyPathWrite;
  // The topics' writes, handed to the maker only.
  friend class ShootingWorkspaceTopics;
  template <class T>
  static void assignByName(Value<T>& value, T given) {
    value = std::move(given);
  }

  explicit ImageCaptureBackgroundShootingService(Environment environment);
  void installHandlers();
  Defaults& defaults() const;
  // The shootings' store, for the topics' own store work; the others read it by the named calls above.
  LiveShootingStore& store() const override;
  ShootingFilmstripItem newIntakeItem(const std::string& id, const std::string& path) const override;
  const ShootingDisplayImage& placeholderThumbnail() const override { return placeholderThumb(); }
  void parkFolderReceipt(const ShootingTransferRecord& record) override {
    history_.parkFolderReceipt(record);
  }
  void publishProgress(const std::optional<std::string>& commitIdentity) override;
  std::optional<ShootingWorkspaceIntake::StoredArrivals> storedArrivals(
      const UUID& shootingID, const std::set<std::string>& photoIDs) const override;
  std::int64_t intakeThumbGeneration() const override { return thumbGeneration(); }
  void showAttributeCatalog(std::vector<LiveShootingAttribute> catalog) override {
    liveAttributeCatalog = std::move(catalog);
  }
  void enableLiveGroupBrowse() override { liveGroupBrowseEnabled = true; }
  void showDestinationLabel(std::string label) override { destinationLabel = std::move(label); }
  void noteWorkspaceSuppressed() override { workspaceSuppressed = true; }
  void advanceWorkspaceGeneration() override { ++workspaceGeneration_; }
  void advanceThumbGeneration() override { ++thumbGeneration_; }
  void openLiveBrowse(std::vector<LiveShootingAttribute> catalog) override;
  void closeLiveBrowse() override;
  std::shared_ptr<void> intakeOwner() override { return shared_from_this(); }
  void runReviewFolderRelease() override;
  void syncGroupBrowseFromAttributeFilter();
  const LiveShootingAttribute* legacyGroupAttribute() const;
  void registerReviewUndo(const std::string& nameKey,
                          std::vector<ShootingWorkspaceMarks::ReviewUndoState> before,
                          const std::set<std::string>& ids) override;
  void registerOrderUndo(ShootingWorkspaceOrder::FilmstripOrderUndoState before,
                         const UUID& sessionID) override;
  // The history's and the intake's views of the values above, made for the constructor.
  ShootingWorkspaceHistory::View historyView();
  ShootingWorkspaceIntake::View intakeView();

  Environment environment_;
  Components components_;
  std::shared_ptr<Parts> parts_ = std::make_shared<ShootingWorkspaceNoParts>();
  std::weak_ptr<UndoManager> undoManager_;
  bool blocksFollowLatestNavigation_ = false;
  ShootingTransportState transportState_ = ShootingTransportState::unavailable;
  std::function<void()> onStatusChanged_;
  std::function<void()> onHistoryOpenBlocked_;
  std::function<void()> onLivePhotoRecordsChanged_;
  bool applyingUndo_ = false;
  std::int64_t workspaceGeneration_ = 0;
  std::int64_t thumbGeneration_ = 0;
  ShootingWorkspaceMachine workspaceMachine_;
  ShootingPresentationMirror presentationMirror_;
  std::map<std::string, std::shared_ptr<SecurityScopedFolderAccess>> movedFolderAccess_;
  std::function<void()> reviewFolderRelease_;
  std::optional<ShootingSessionProgress> lastLoggedProgress_;
  Logger log_;
  Logger icbgLog_;
  // Made in this order by the constructor; each holds references to the values above, and the
  // filters and the selection to each other.
  ShootingWorkspaceFilters filters_;
  ShootingWorkspaceSelection selection_;
  ShootingWorkspaceMarks marks_;
  ShootingWorkspaceOrder order_;
  ShootingWorkspaceHistory history_;
  ShootingWorkspaceIntake intake_;
};

template <class S, class Capture, class Apply>
void ImageCaptureBackgroundShootingService::registerUndo(const std::string& nameKey, S before,
                                                         Capture capture, Apply apply) {
  if (applyingUndo_) return;
  auto manager = undoManager_.lock();
  if (!manager) return;
  using Model = ImageCaptureBackgroundShootingService;
  auto replay = [apply = std::move(apply)](Model& model, const S& state) {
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
