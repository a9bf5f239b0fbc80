/*
 * Builds the workspace's viewer and joins it to the model, the edits, the thumbnails and the
 * removal component through four small adapters. An adapter holds the shared assembly state and
 * typically locks the weak reference to its part for the length of one call, forwards the request
 * and lets go. When the part is gone, the call answers none, false, zero or an empty list, or does
 * nothing. The factory at the end makes the adapters, hands them to the viewer and records the
 * viewer in the same state, where the queue count finds it again.
 */
#include "Mac/Workspace/ShootingWorkspaceAssemblyState.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingPhotoVersions.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

namespace {

// `filmstripItems` answers by reference, so its fallback has to outlive the call. A function-local
// static does; a temporary empty vector would leave the caller with a dangling reference.
const std::vector<ShootingFilmstripItem>& noItems() {
  static const std::vector<ShootingFilmstripItem> empty;
  return empty;
}

// The viewer's providers, one per part that answers, each over the assembly's state. Main queue, except
// `workspaceGeneration`, which reads the assembly's atomic copy.

// The model's filmstrip, selection and shooting.
class ViewerModelProvider final : public ShootingViewerModelHost {
 public:
  explicit ViewerModelProvider(AssemblyState state) : s_(std::move(state)) {}

  const std::vector<ShootingFilmstripItem>& filmstripItems() override {
    // The lock ends with this call, but the reference it returns goes on pointing into the model.
    // Use it at once, while the model has another owner, and copy what must survive a change of
    // the filmstrip.
    auto m = s_->model.lock();
    return m ? m->selection().filmstripItems.value() : noItems();
  }
  void updateFilmstripItem(const std::string& id,
                           const std::function<void(ShootingFilmstripItem&)>& change) override {
    // Without a selection `change` is not called at all, so a caller must not rely on values it
    // would have set.
    if (auto selection = s_->topics.selection())
      ShootingWorkspaceAssemblyState::updateItem(*selection, id, change);
  }
  std::vector<std::string> visibleFilmstripIDs() override {
    auto m = s_->model.lock();
    return m ? m->filters().visiblePhotoIDs() : std::vector<std::string>{};
  }
  std::optional<std::string> selectedPhotoID() override {
    auto m = s_->model.lock();
    // No selected photo and no model both come back as none; the viewer can't tell them apart
    // here.
    return m ? m->selection().selectedPhotoID.value() : std::nullopt;
  }
  void setSelectedPhotoID(const std::string& id) override {
    // The selection is told which photo is shown instead of having `selectedPhotoID` assigned from
    // here, so the recording of it stays with the selection.
    if (auto selection = s_->topics.selection()) selection->notePrimaryShown(id);
  }
  std::optional<UUID> reviewingLiveSessionID() override {
    auto m = s_->model.lock();
    return m ? m->history().reviewingLiveSessionID.value() : std::nullopt;
  }
  std::optional<UUID> sessionID() override {
    auto m = s_->model.lock();
    // Two cases end here: the model is gone, or it has no session. The second test must come
    // before the next line, which dereferences the optional.
    if (!m || !m->session.value()) return std::nullopt;
    return m->session.value()->sessionID;
  }
  const LiveShootingSession* reviewedShooting() override { return s_->reviewedShooting(s_); }
  std::optional<std::filesystem::path> libraryRoot() override {
    // The lock serves as a guard here and in the store queries below: the store is reached through
    // the state, but it is asked only while the model lives, and `m` keeps the model alive until
    // the call returns.
    auto m = s_->model.lock();
    return m ? std::optional(s_->store().root()) : std::nullopt;
  }
  std::optional<ShootingRenderedWhiteBalance> renderedCorrection(
      const std::string& photoID, const std::string& fileName, const std::optional<UUID>& session) override {
    auto m = s_->model.lock();
    return m ? s_->store().edits().renderedCorrection(photoID, fileName, session) : std::nullopt;
  }
  std::optional<ShootingDevelopSettings> storedDevelopSettings(const UUID& session,
                                                               const std::string& photoID) override {
    auto m = s_->model.lock();
    return m ? s_->store().edits().developSettings(session, photoID) : std::nullopt;
  }
  std::optional<ShootingVersionDisplaySource> versionDisplaySource(
      const UUID& session, const ShootingPhotoVersion& version) override {
    auto m = s_->model.lock();
    if (!m) return std::nullopt;
    return s_->store().versions().displaySourceForPhotoVersion(session, version);
  }
  std::optional<std::filesystem::path> versionFileURL(const UUID& session,
                                                      const std::string& relativePath) override {
    auto m = s_->model.lock();
    return m ? s_->store().versions().absoluteURLForPhotoVersion(session, relativePath) : std::nullopt;
  }
  std::optional<LiveShootingSession> storedShooting(const UUID& session) override {
    auto m = s_->model.lock();
    return m ? s_->store().session(session) : std::nullopt;
  }
  std::optional<std::filesystem::path> originalURL(const UUID& session,
                                                   const std::string& committedName) override {
    auto m = s_->model.lock();
    return m ? s_->store().places().originalURL(session, committedName) : std::nullopt;
  }
  std::optional<LiveShootingPhoto> ensureCameraMetadata(const UUID& session, const std::string& photoID,
                                                        const std::filesystem::path& path) override {
    auto m = s_->model.lock();
    return m ? s_->store().intake().ensureCameraMetadata(session, photoID, path) : std::nullopt;
  }
  std::int64_t workspaceGeneration() override { return s_->workspaceGeneration.load(); }
  // The camera service, once one is joined to the model, counts the previews with its queue.
  void refreshQueueCounts() override {
    auto m = s_->model.lock();
    auto v = s_->viewer.lock();
    // All three are needed: the model for its callback, the viewer for the pending count, and a
    // callback that is set, since calling an empty `std::function` throws.
    if (m && v && m->components().refreshQueueCounts) {
      m->components().refreshQueueCounts(v->usbPreviewPending.value());
    }
  }
  void log(const std::string& line) override {
    if (auto m = s_->model.lock()) m->icbg(line);
  }

 private:
  // Only the handle is const. The state behind it is shared with the other adapters, and its parts
  // can be changed through it.
  const AssemblyState s_;
};

// The edits' drafts, previews and depth.
class ViewerEditsProvider final : public ShootingViewerEditsHost {
 public:
  explicit ViewerEditsProvider(AssemblyState state) : s_(std::move(state)) {}

  std::optional<PhotoCropGeometry> photoCrops(const std::string& id) override {
    auto e = s_->edits.lock();
    if (!e) return std::nullopt;
    // `crops` refers into the edits, which `e` keeps alive until the return; the crop itself is
    // handed out as a copy, so it stays valid after a later edit.
    const auto& crops = e->photoCrops.value();
    const auto found = crops.find(id);
    return found == crops.end() ? std::nullopt : std::optional<PhotoCropGeometry>(found->second);
  }
  std::optional<ShootingDevelopSettings> developDraft(const std::string& id) override {
    auto e = s_->edits.lock();
    return e ? e->developDraftSettings(id) : std::nullopt;
  }
  void clearDevelopDraft() override {
    if (auto e = s_->edits.lock()) e->clearDevelopDraft();
  }
  void releaseDevelopPreview() override {
    if (auto e = s_->edits.lock()) e->releaseDevelopPreview();
  }
  void cancelShootingPreviewWork() override {
    if (auto e = s_->edits.lock()) e->cancelShootingPreviewWork();
  }
  bool whiteBalanceDraft() override {
    auto e = s_->edits.lock();
    // Missing edits read as "no draft". The other yes-or-no questions to the edits below follow
    // the same pattern.
    return e && e->whiteBalanceDraftActive();
  }
  bool shootingPreviewActive() override {
    auto e = s_->edits.lock();
    return e && e->shootingPreviewActive.value();
  }
  std::optional<ShootingWhiteBalance> shootingPreviewBalance() override {
    auto e = s_->edits.lock();
    return e ? e->shootingPreviewBalance.value() : std::nullopt;
  }
  bool shootingPreviewApplies(const std::string& id) override {
    auto e = s_->edits.lock();
    return e && e->shootingPreviewApplies(id);
  }
  std::int64_t whiteBalanceRevision() override {
    auto e = s_->edits.lock();
    // Zero is also the value the counter starts with, so it doesn't show whether the edits are
    // gone or no revision has been made yet.
    return e ? e->whiteBalanceRevision.value() : 0;
  }
  void advanceFileNeutralGeneration() override {
    if (auto e = s_->edits.lock()) e->advanceFileNeutralGeneration();
  }
  void refreshFileNeutral(const std::string& id, const std::string& path) override {
    if (auto e = s_->edits.lock()) e->refreshFileNeutral(id, path);
  }
  void startDepthLoad(const std::string& id, const std::string& path, std::int64_t generation,
                      bool largePreviewIsFinal) override {
    // The last argument arrives as the edits' `startRead`: the viewer says whether its large
    // preview is final, and the edits take that as whether to start reading the depth file.
    if (auto e = s_->edits.lock()) e->startDepthLoad(id, path, generation, largePreviewIsFinal);
  }
  void resetDepthState() override {
    if (auto e = s_->edits.lock()) {
      // Only the four published values are put back. The edits remembered per photo are not
      // touched, so a photo's refocus can still be looked up after its display state has been
      // reset.
      e->depthAvailability = KelmoraDepthAvailability::noDepth;
      e->depthEdit = std::nullopt;
      e->depthPreview = ImageBitmapRef{};
      e->depthPreviewID = std::nullopt;
    }
  }
  void pumpDepthLoadIfQueued() override {
    // There is no test for a queued load here; `pumpDepthLoad` is called either way and has to
    // cope with an empty queue.
    if (auto e = s_->edits.lock()) e->pumpDepthLoad();
  }
  void scheduleDepthRenderIfAvailable() override {
    auto e = s_->edits.lock();
    // Nothing is scheduled unless depth is available. No user gesture stands behind this first
    // render, so the present moment serves as its event time and no status action is passed.
    if (e && e->depthAvailability.value() == KelmoraDepthAvailability::available) {
      e->scheduleDepthRender(KelmoraDepthRenderReason::initialLoad, DispatchQueue::main().now(),
                             std::nullopt);
    }
  }
  void invalidateDepthForPlayback(const std::string& id) override {
    if (auto e = s_->edits.lock()) e->invalidateDepthForPlayback(id);
  }
  bool shootingPreviewCommitShowsBusy() override {
    auto e = s_->edits.lock();
    return e && e->shootingPreviewCommitShowsBusy.value();
  }
  void clearShootingPreviewCommitShowsBusy() override {
    if (auto e = s_->edits.lock()) e->shootingPreviewCommitShowsBusy = false;
  }

 private:
  const AssemblyState s_;
};

// The thumbnails' bitmap cache and missing originals.
class ViewerThumbnailsProvider final : public ShootingViewerThumbnailsHost {
 public:
  explicit ViewerThumbnailsProvider(AssemblyState state) : s_(std::move(state)) {}

  std::optional<ShootingDisplayImage> bitmapCache(const std::string& id) override {
    auto t = s_->thumbnails.lock();
    return t ? t->bitmapCache().get(id) : std::nullopt;
  }
  bool takeMissingOriginal(const std::string& path) override {
    auto t = s_->thumbnails.lock();
    // `shouldLoad` answering false is what marks a path as missing. For such a path the mark is
    // removed and the answer is true, so the call that reports it also uses it up; for a path
    // without the mark nothing changes and the answer is false.
    if (!t || t->missingOriginals().shouldLoad(path)) return false;
    t->forgetMissingOriginal(path);
    return true;
  }
  bool photoFileExists(const std::string&, const std::string& path) override {
    // The photo ID is ignored; the path alone decides. The state answers, so this works without
    // the thumbnails.
    return s_->photoFileExists(path);
  }
  void stageOpenViewerFilmstripThumb(const std::string& id) override {
    if (auto t = s_->thumbnails.lock()) t->stageOpenViewerFilmstripThumb(id);
  }
  void resetColdThumbWarm() override {
    if (auto t = s_->thumbnails.lock()) t->endColdWarmup();
  }
  std::optional<std::string> developedThumbnailKey(const std::string& id,
                                                   const std::filesystem::path& original) override {
    auto t = s_->thumbnails.lock();
    // A key exists only for a photo that has a raw thumbnail request; others get none. Mind the
    // argument order: this call takes the path first, the next one the ID first, and since
    // `std::filesystem::path` and `std::string` can convert into each other, a swapped pair may
    // compile unnoticed.
    if (!t || !t->rawThumbRequest(original, id)) return std::nullopt;
    return t->filmstripDevelopedRenderKey(id, original, "none");
  }

 private:
  const AssemblyState s_;
};

// The removal component, which owns the temporary view of a version.
class ViewerRemovalProvider final : public ShootingViewerRemovalHost {
 public:
  explicit ViewerRemovalProvider(AssemblyState state) : s_(std::move(state)) {}

  std::optional<std::string> temporaryViewPhotoID() override {
    auto r = s_->removal.lock();
    return r ? r->temporaryViewPhotoID.value() : std::nullopt;
  }
  std::optional<UUID> temporaryViewVersionID() override {
    auto r = s_->removal.lock();
    return r ? r->temporaryViewVersionID.value() : std::nullopt;
  }
  void clearTemporaryView() override {
    if (auto r = s_->removal.lock()) {
      // The two IDs are separate published values that together describe one view. Clear both, or
      // a later question finds a photo without its version, or the reverse.
      r->temporaryViewVersionID = std::nullopt;
      r->temporaryViewPhotoID = std::nullopt;
    }
  }

 private:
  const AssemblyState s_;
};

}  // namespace

std::shared_ptr<ShootingWorkspaceViewer> makeAssemblyViewer(const AssemblyState& state,
                                                            MemoryPressureSource::Options pressure) {
  auto viewer = ShootingWorkspaceViewer::make(
      {std::make_shared<ViewerModelProvider>(state), std::make_shared<ViewerEditsProvider>(state),
       std::make_shared<ViewerThumbnailsProvider>(state), std::make_shared<ViewerRemovalProvider>(state)});
  // The state holds the viewer weakly while the viewer's adapters hold the state, so the two don't
  // keep each other alive. The returned pointer is the owning one: a caller that drops it loses
  // the viewer, and lookups through the state then find nothing.
  state->viewer = viewer;
  // Without the watch no cache is ever emptied and the fit prefetch never pauses when memory runs short.
  viewer->prefetch().installMemoryPressureWatch(std::move(pressure));
  return viewer;
}

}  // namespace kelmora
