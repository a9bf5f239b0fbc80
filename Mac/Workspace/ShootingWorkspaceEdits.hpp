#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Depth/KelmoraDepthDisplaySurface.hpp"
#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/Workspace/ShootingEditsModelHost.hpp"
#include "Mac/Workspace/ShootingEditsThumbnailsHost.hpp"
#include "Mac/Workspace/ShootingEditsViewerHost.hpp"
#include "Mac/Workspace/ShootingExternalEditChange.hpp"
#include "Mac/Workspace/ShootingWorkspaceDepthRecords.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Depth/KelmoraDepthInteractionStatus.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingWhiteBalanceRefresh.hpp"
#include "Shared/Develop/ShootingWhiteBalanceThumbPlan.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

class LiveShootingStore;
class UndoManager;

// One white-balance change waiting to be written.
using PendingWhiteBalance = ShootingWhiteBalanceRefresh::AnyAction;

// The shooting's white balance when an edit gesture began, and the change that began it.
struct WhiteBalanceBaseline {
  ShootingWhiteBalanceRefresh::State state;
  PendingWhiteBalance gesture;
};

// The per-photo edits of the shooting workspace: crops, depth refocus with its status pill, white
// balance with its write timers and background thumbnail runs, and the intake of edits made outside.
// The workspace model owns one and reaches it through its `Providers`, which hand over what the model,
// the viewer and the thumbnails keep (filmstrip, selection, viewer bitmaps, caches, the store, the undo
// manager).
//
// Threads: everything is called on the main queue and changes its fields there, except the
// white-balance drain, which runs on a render thread of its own ("kelmora.wbThumbs") and reads only the
// fields behind `whiteBalanceThumbLock` (copies of the run and of the viewer facts it needs), and the
// depth work, which runs with copies: the file read on the viewer's inspection queue, the frame
// preparation on "<app>.mac.depth-prepare" (reading depthPrepareToken_ under depthPrepareLock_) and
// the renders on "<app>.mac.depth-render".
// Every posted or delayed closure holds the component weakly and does nothing once it is gone. Timers
// run on the main queue (MainQueueTestClock drives them in tests). Made with `make`, owned by shared_ptr.
class ShootingWorkspaceEdits : public std::enable_shared_from_this<ShootingWorkspaceEdits> {
 public:
  using Clock = DispatchQueue::Clock;

  // What the component asks of the workspace, one provider per part that answers: the model, the viewer
  // and the thumbnails. The assembly gives it a small provider over each; tests may hand one object that
  // answers all three. Every member of a provider is pure, so none can be left out. None is null.
  struct Providers {
    std::shared_ptr<ShootingEditsModelHost> model;
    std::shared_ptr<ShootingEditsViewerHost> viewer;
    std::shared_ptr<ShootingEditsThumbnailsHost> thumbnails;
  };

  // Subsystems not built yet, so their target varies: what a caller sets here is used. Absent, a
  // rendered photo's thumbnail is made without its correction, depth reads find nothing, and depth
  // renders never finish (the status watchdog fails them).
  struct Hooks {
    // ShootingRawDevelopment.corrected; any thread (the white-balance queue).
    std::function<ImageBitmapRef(const ImageBitmapRef& image, const ShootingRenderedWhiteBalance& balance,
                                 const std::string& fileIdentity,
                                 const std::optional<ShootingDevelopSettings>& develop)>
        corrected;
    std::function<KelmoraDepthFileRead(const std::string& path)> readDepth;  // the viewer's inspection queue
    // Makes the renderer's frame of the request's photo and preview: calls `onPyramid` once the blur
    // pyramid is stored (renders may start then) and gives up when `stillCurrent` answers false. Depth
    // prepare queue. Absent, nothing is prepared.
    std::function<void(const DepthRenderRequest& request, const std::function<bool()>& stillCurrent,
                       const std::function<void()>& onPyramid)>
        prepareDepth;
    // (pyramid, protection) of the renderer's frame of the photo for a preview of that size. Main queue.
    // Absent, every frame counts as complete and requests render at once.
    std::function<std::pair<bool, bool>(const std::string& photoID, int width, int height)> depthFrameStatus;
    // Empties the renderer's prepared frames, so that none of another photo survives. Main queue.
    std::function<void()> clearDepthFrames;
    std::function<DepthRenderResult(const DepthRenderRequest& request)> renderDepth;  // depth render queue
    // The display surface of the renderer behind `renderDepth`; absent, every frame is a bitmap.
    std::function<std::shared_ptr<KelmoraDepthDisplaySurface>()> depthDisplay;  // main queue
  };

  // Every provider must be set; `hooks` may be null (none of them). The hooks are read where they are
  // used, so a caller that keeps them may still change one before the component first needs it.
  static std::shared_ptr<ShootingWorkspaceEdits> make(Providers providers,
                                                      std::shared_ptr<const Hooks> hooks = nullptr);
  ShootingWorkspaceEdits(const ShootingWorkspaceEdits&) = delete;
  ShootingWorkspaceEdits& operator=(const ShootingWorkspaceEdits&) = delete;

  // ---- Published state (main queue) ----
  Published<std::map<std::string, PhotoCropGeometry>> photoCrops;  // stored form only
  Published<KelmoraDepthAvailability> depthAvailability{KelmoraDepthAvailability::noDepth};
  Published<std::optional<KelmoraDepthEdit>> depthEdit;
  Published<float> depthAperture{4.0f};
  Published<float> depthBlurStrengthScale{1.0f};
  Published<ImageBitmapRef> depthPreview;
  Published<std::optional<std::string>> depthPreviewID;
  Published<KelmoraDepthInteractionStatus> depthInteractionStatus;
  Published<bool> shootingPreviewActive{false};
  Published<std::optional<ShootingWhiteBalance>> shootingPreviewBalance;
  Published<bool> shootingPreviewCommitShowsBusy{false};
  Published<std::optional<double>> suggestedFileNeutralTemperature;
  Published<std::optional<double>> suggestedFileNeutralTint;
  Published<std::int64_t> whiteBalanceRevision{0};
  Published<std::optional<ShootingWhiteBalanceProgress>> whiteBalanceProgress;
  Published<bool> whiteBalanceProgressShown{false};
  Published<std::optional<std::string>> whiteBalanceProgressNotice;
  // Raised whenever the develop settings on screen change, draft or commit.
  Published<std::int64_t> developDisplayRevision{0};

  // True while an undo or redo step of this component applies a value.
  bool applyingUndo() const { return applyingUndo_; }

  // ---- Presentation (Mac/Workspace/ShootingWorkspaceEdits.cpp) ----
  // A shooting was presented: its crops (stored form) and depth edits become the workspace's.
  void adoptShootingEdits(std::map<std::string, PhotoCropGeometry> crops,
                          std::map<std::string, KelmoraDepthEdit> depthEdits);
  // The presented shooting was dismissed: crops and depth edits are forgotten, timers stopped.
  void dismissShootingEdits();

  // ---- Crop (ShootingWorkspaceEditsCrop.cpp) ----
  // Keeps, persists and offers to undo the photo's crop; none or a full-frame crop removes it.
  void rememberCrop(const std::optional<PhotoCropGeometry>& crop, const std::string& photoID);

  // ---- External edits (ShootingWorkspaceEditsExternal.cpp) ----
  // The file of a filmstrip photo changed outside: forget its pictures, show the placeholder, ask for
  // a new thumbnail and reload the viewer when it shows the photo. A photo not in the filmstrip is
  // ignored.
  void applyExternalEdit(const ShootingExternalEditChange& change);

  // ---- Depth (ShootingWorkspaceEditsDepth.cpp) ----
  const std::map<std::string, KelmoraDepthEdit>& depthEdits() const { return depthEdits_; }
  // Where refocused frames are shown over the viewer's canvas; none without one. The first call
  // installs the frame-presented handler.
  std::shared_ptr<KelmoraDepthDisplaySurface> depthDisplaySurface();
  void startDepthLoad(const std::string& photoID, const std::string& path, std::int64_t generation,
                      bool startRead);
  void pumpDepthLoad();
  // Playback of the photo began: its queued depth load is dropped and a running preparation made stale.
  void invalidateDepthForPlayback(const std::string& photoID);
  void scheduleDepthRender(KelmoraDepthRenderReason reason, Clock::time_point event,
                           std::optional<KelmoraDepthStatusAction> statusAction);
  void setDepthFocus(DepthPoint normalized);
  void setDepthAperture(float aperture);
  void setDepthBlurStrength(float scale);
  void resetDepthEdit();
  void rememberDepthEdit(const std::optional<KelmoraDepthEdit>& edit, const std::string& photoID);

  // ---- Depth undo (ShootingWorkspaceEditsDepthUndo.cpp) ----
  // Focus clicks, aperture and blur changes and resets each register one undo step ("undo.depth") that
  // puts the photo's earlier edit back; between begin and end (a slider held) all changes are one step,
  // registered at the end. A begin while a gesture is open ends that one first.
  void beginDepthGesture();
  void endDepthGesture();
  // The photo's remembered edit; none without one.
  std::optional<KelmoraDepthEdit> depthEditOf(const std::string& photoID) const;

  // ---- Depth interaction status (ShootingWorkspaceEditsDepthStatus.cpp) ----
  void trackDepthInteraction(KelmoraDepthStatusAction action, const std::string& photoID,
                             std::int64_t generation);
  void noteDepthPresenting(const std::string& photoID, std::int64_t generation);
  void rejectDepthInteraction(KelmoraDepthStatusAction action, const std::string& photoID);
  void failDepthInteraction(std::int64_t generation, const std::string& photoID);
  // Also the depth display surface's frame-presented handler.
  void noteDepthFramePresented(const std::string& photoID, std::int64_t generation);
  void clearDepthInteractionStatus();

  // ---- Develop drafts (ShootingWorkspaceEditsDevelop.cpp) ----
  // A develop edit of the photo under review: `draft` while a slider moves (previewed 0.05 s after the
  // last change, never stored), else committed to the store with undo. Nothing without a shooting
  // under review or while a stored version of the photo is on screen.
  void updateDevelopSettings(const std::string& photoID, const ShootingDevelopSettings& settings, bool draft);
  // The draft's settings when it belongs to the photo.
  std::optional<ShootingDevelopSettings> developDraftSettings(const std::string& photoID) const;
  // The photo's record as the shooting under review stores it, normalised; none without one.
  std::optional<ShootingDevelopSettings> storedDevelopSettings(const std::string& photoID) const;
  const std::optional<std::pair<std::string, ShootingDevelopSettings>>& developDraft() const {
    return developDraft_;
  }
  // The undeveloped, white-balanced image develop analysis reads: of `photoID`, else the selected photo.
  ImageBitmapRef developAnalysisBaseImage(const std::optional<std::string>& photoID);
  // A new viewer selection: the draft and its pending preview go, and the base of the last photo.
  void clearDevelopDraft();
  // Viewer resources released: the same, and pending previews are stale.
  void releaseDevelopPreview();
  std::int64_t developPreviewGeneration() const { return developPreviewGeneration_; }
  // Why the last commit could not be stored, for the inspector to show; none after a stored one.
  Published<std::optional<std::string>> developCommitFailure;

  // ---- White balance (ShootingWorkspaceEditsWhiteBalance.cpp) ----
  void previewShootingWhiteBalance(const std::optional<ShootingWhiteBalance>& balance, bool committed);
  void refreshShootingPreview();
  void discardShootingWhiteBalancePreview();
  bool shootingPreviewApplies(const std::string& photoID) const;
  // `draft` while a slider moves; only the final (non-draft) change registers undo.
  void updatePhotoWhiteBalance(const std::string& photoID, const std::optional<ShootingWhiteBalance>& balance,
                               bool draft);
  void updatePhotoRenderedWhiteBalance(const std::string& photoID,
                                       const std::optional<ShootingRenderedWhiteBalance>& balance,
                                       bool draft);
  std::optional<ShootingWhiteBalance> committedPhotoWhiteBalance(const std::string& photoID) const;
  std::optional<ShootingRenderedWhiteBalance> committedPhotoRenderedWhiteBalance(
      const std::string& photoID) const;
  void applyShootingWhiteBalanceToAllPhotos();
  ShootingWhiteBalance manualWhiteBalanceSeed(const std::optional<ShootingWhiteBalance>& current) const;
  // A new viewer selection: file neutrals read for the photo shown before are dropped, whether or not the
  // new one reads its own.
  void advanceFileNeutralGeneration() { ++fileNeutralGeneration_; }
  // Reads the file's neutral under the generation the selection set (advanceFileNeutralGeneration).
  void refreshFileNeutral(const std::string& photoID, const std::string& path);
  // Runs `done` on the reads' thread once the file-neutral reads submitted before it have run; what
  // they publish is then queued on the main queue.
  static void afterFileNeutralReads(std::function<void()> done);
  void queueWhiteBalance(const PendingWhiteBalance& change, bool draft);
  // Reloads the open photo from its file so that a new white balance shows.
  void refreshCommittedViewer(const std::optional<std::string>& photoID);
  // A white-balance gesture is still a draft (its slider moves).
  bool whiteBalanceDraftActive() const { return whiteBalanceDraft_; }
  // A new viewer selection: the pending shooting-wide preview refresh does not run.
  void cancelShootingPreviewWork() { cancelWork(shootingPreviewWork_); }
  // The store write of one change; true when the shooting changed. applyAll writes nothing.
  bool writeWhiteBalance(const PendingWhiteBalance& change, const UUID& sessionID);

  // ---- White-balance thumbnails (ShootingWorkspaceEditsWhiteBalanceThumbs.cpp) ----
  void startWhiteBalanceThumbJob(const std::set<std::string>& affected, std::string_view reason,
                                 bool forceSelectedViewer);
  void beginWhiteBalanceThumbRefresh(const ShootingWhiteBalanceThumbPlan& plan, std::int64_t generation,
                                     bool revealProgress);
  void kickWhiteBalanceThumbDrain();
  // Settles one photo of the current run; the regular thumbnail pipeline passes no generation or ticket.
  void finishWhiteBalanceThumb(const std::string& photoID, bool missing, bool failed,
                               const std::optional<ShootingDisplayImage>& image,
                               std::optional<std::int64_t> generation, std::optional<std::int64_t> ticket);
  bool whiteBalanceThumbIsRaw(const std::string& photoID) const;
  bool whiteBalanceThumbMissing(const std::string& photoID) const;
  // Whether the current white-balance run still owes the photo its thumbnail. Any thread.
  bool whiteBalanceThumbOutstanding(const std::string& photoID) const;
  // Puts the visible waiting photos first and kicks the drain (keyboard stepping moved the window).
  // The on-screen photos first, in their order, then the rest in filmstrip order; drains when the
  // queue still waits. Without lists, the host's visible window and filmstrip order.
  void reprioritizeWhiteBalanceQueue();
  void reprioritizeWhiteBalanceQueue(const std::vector<std::string>& onScreen,
                                     const std::vector<std::string>& ordered);
  // The selection or the large preview changed: refreshes the copy the drain reads.
  void noteViewerStateChanged();
  // The IDs whose filmstrip cells the next reconcile reloads; taking them clears them.
  std::optional<std::set<std::string>> takeWhiteBalanceReloadIDs();

 private:
  ShootingWorkspaceEdits(Providers providers, std::shared_ptr<const Hooks> hooks);

  enum class DepthPreparePhase { idle, preparing, prepared, failed };
  enum class WhiteBalanceOutcomeKind { image, missing, failed, viewerOwned };
  struct WhiteBalanceBackgroundOutcome {
    WhiteBalanceOutcomeKind kind = WhiteBalanceOutcomeKind::failed;
    ImageBitmapRef image;
  };
  struct DepthLoad {
    std::string id;
    std::string path;
    std::int64_t generation = 0;
  };
  // The viewer facts the drain needs, copied on the main queue (whiteBalanceThumbLock).
  struct WhiteBalanceViewerMirror {
    std::optional<std::string> selectedPhotoID;
    std::string largePreviewToken;
    bool hasLargePreview = false;
  };

  std::optional<UUID> persistTarget(const std::string& photoID) const;
  // Copies `developDraft_` for the white-balance drain; after every change of it (main queue).
  void mirrorDevelopDraft();
  void armDepthStatusTimers();
  void armDepthStatusHide(double seconds);
  void depthStatusWatchdog(std::uint64_t operationID);
  void cancelDepthStatusWork(bool includingHide);
  // The photo's edit was `before` until the change just made: registers its undo step now, or at the
  // end of the open gesture.
  void noteDepthEditChange(const std::string& photoID, const std::optional<KelmoraDepthEdit>& before);
  void registerDepthUndo(const std::string& photoID, const std::optional<KelmoraDepthEdit>& before);
  // An undo or redo step: remembers the edit and, for the selected photo, shows it.
  void restoreDepthEdit(const std::string& photoID, const std::optional<KelmoraDepthEdit>& edit);
  // Prepares the request's frame on the depth prepare queue; the newest request of the photo renders
  // once the pyramid is ready and again when the frame is complete.
  void beginDepthPrepare(const DepthRenderRequest& request);
  void finishDepthPrepare(std::int64_t token, const DepthRenderRequest& request);
  bool depthPrepareTokenIs(std::int64_t token) const;
  void enqueueDepthInteractive(DepthRenderRequest request);
  void startDepthRender(DepthRenderRequest request);
  // `completedAt`: seconds since the epoch when the render returned on its queue.
  void finishDepthRender(const DepthRenderRequest& request, DepthRenderResult result, double completedAt);
  KelmoraDepthFrameInfo depthFrameInfo(const DepthRenderRequest& request, const DepthRenderResult& result,
                                       double completedAt) const;
  void updatePhotoBalance(const PendingWhiteBalance& change, bool draft,
                          const std::function<PendingWhiteBalance()>& before);
  void rememberWhiteBalanceBaseline(const PendingWhiteBalance& change);
  void scheduleWhiteBalanceRefresh(bool immediate);
  void applyWhiteBalanceRefresh();
  std::set<std::string> whiteBalanceRefreshTargets(const std::optional<PendingWhiteBalance>& change) const;
  void refreshDraftViewer(const std::set<std::string>& photoIDs);
  void drainWhiteBalanceThumbs();
  WhiteBalanceBackgroundOutcome renderWhiteBalanceBackgroundThumb(const std::string& photoID,
                                                                  const std::optional<std::string>& path,
                                                                  std::int64_t generation,
                                                                  std::int64_t ticket);
  bool whiteBalanceRunCurrent(std::int64_t generation, std::int64_t ticket) const;
  WhiteBalanceViewerMirror viewerMirror() const;
  void cancelWork(DispatchWorkItem& item);
  void afterMain(DispatchWorkItem& slot, Clock::duration delay,
                 std::function<void(ShootingWorkspaceEdits&)> work);

  void scheduleDevelopDraftPreview(const std::string& photoID, const ShootingDevelopSettings& settings);
  void publishDevelopDraftPreview(const std::string& photoID, const ShootingDevelopSettings& settings,
                                  std::int64_t generation);
  ImageBitmapRef ensureDevelopPreviewBase(const std::string& photoID, const std::string& path);
  void publishStampedDevelopPreview(const std::string& photoID, const ImageBitmapRef& image);
  void scheduleDevelopAwareFilmstripThumbRefresh(const std::string& photoID);
  // A develop commit the store did not keep: reported, and the screen back on the stored settings.
  void showDevelopCommitFailed(const std::string& photoID);
  void registerDevelopUndo(const std::string& photoID, const ShootingDevelopSettings& previous);
  // The selected photo shown with its committed settings: from the preview base when it has one,
  // else from a new large preview.
  void showCommittedDevelop(const std::string& photoID, const ShootingDevelopSettings& normalized);
  const ShootingFilmstripItem* filmstripItem(const std::string& photoID) const;

  const std::shared_ptr<ShootingEditsModelHost> model_;
  const std::shared_ptr<ShootingEditsViewerHost> viewer_;
  const std::shared_ptr<ShootingEditsThumbnailsHost> thumbnails_;
  const std::shared_ptr<const Hooks> hooks_;
  bool applyingUndo_ = false;

  // Develop drafts (main queue).
  std::optional<std::pair<std::string, ShootingDevelopSettings>> developDraft_;
  std::int64_t developPreviewGeneration_ = 0;
  DispatchWorkItem developPreviewWork_;
  std::optional<std::pair<std::string, ImageBitmapRef>> developPreviewBase_;
  DispatchWorkItem developFilmstripThumbWork_;

  // Depth (main queue, except depthPrepareToken_).
  std::map<std::string, KelmoraDepthEdit> depthEdits_;
  std::optional<KelmoraDisparityMap> depthMap_;
  KelmoraMatteSet depthMattes_;
  std::int64_t depthLoadDepthMs_ = 0;
  std::int64_t depthLoadMattesMs_ = 0;
  std::optional<DepthLoad> depthLoadQueued_;
  bool depthLoadInFlight_ = false;
  DepthPreparePhase depthPreparePhase_ = DepthPreparePhase::idle;
  std::optional<std::string> depthPreparePhotoID_;
  mutable std::mutex depthPrepareLock_;
  std::int64_t depthPrepareToken_ = 0;  // depthPrepareLock_
  std::optional<DepthRenderRequest> depthLatestRequest_;
  std::optional<DepthRenderRequest> depthRenderPending_;
  bool depthRenderActive_ = false;
  bool depthDisplayWired_ = false;
  std::int64_t depthRenderGeneration_ = 0;
  DispatchQueue depthPrepareQueue_;
  DispatchQueue depthRenderQueue_;
  std::uint64_t depthStatusOperationID_ = 0;
  Clock::time_point depthStatusStarted_{};
  DispatchWorkItem depthStatusSlowWork_;
  DispatchWorkItem depthStatusFailWork_;
  DispatchWorkItem depthStatusHideWork_;
  bool depthGestureOpen_ = false;
  // The photo and its edit before the open gesture's first change.
  std::optional<std::pair<std::string, std::optional<KelmoraDepthEdit>>> depthGestureStart_;

  // White balance (main queue).
  DispatchWorkItem shootingPreviewWork_;
  std::atomic<std::int64_t> fileNeutralGeneration_{0};  // read by the as-shot probe's thread
  std::optional<PendingWhiteBalance> pendingWhiteBalance_;
  bool whiteBalanceDraft_ = false;
  std::optional<WhiteBalanceBaseline> whiteBalanceBaseline_;
  bool whiteBalanceGestureChanged_ = false;
  DispatchWorkItem whiteBalanceCommit_;
  DispatchWorkItem whiteBalanceRefresh_;
  DispatchWorkItem whiteBalanceProgressReveal_;
  DispatchWorkItem whiteBalanceProgressHide_;
  std::optional<std::set<std::string>> whiteBalanceReloadIDs_;

  // The drain's state, behind whiteBalanceThumbLock_ (never held while rendering).
  mutable std::mutex whiteBalanceThumbLock_;
  ShootingWhiteBalanceThumbQueue whiteBalanceThumbState_;
  std::map<std::string, std::string> whiteBalanceThumbPaths_;
  std::int64_t whiteBalanceThumbGeneration_ = 0;
  bool whiteBalanceThumbDraining_ = false;
  Clock::time_point whiteBalanceJobStarted_{};
  std::optional<UUID> whiteBalanceThumbSessionID_;
  LiveShootingStore* whiteBalanceThumbStore_ = nullptr;
  WhiteBalanceViewerMirror whiteBalanceViewer_;
  // `developDraft_` as the drain reads it: a photo's thumbnail shows the develop settings being dragged.
  std::optional<std::pair<std::string, ShootingDevelopSettings>> whiteBalanceDevelopDraft_;
};

}  // namespace kelmora
