/*
 * Builds the workspace's edits component and connects it to the model, the viewer and the
 * thumbnails. Three host objects share the assembly state and look up the component they need at
 * the time of a call, so a call made during teardown gets a neutral answer or does nothing. A
 * separate set of hooks supplies white-balance rendering and depth work. makeAssemblyEdits joins
 * hosts and hooks into the component and records it in the shared state, where the model's parts
 * look it up.
 */
#include "Mac/Workspace/ShootingWorkspaceAssemblyState.hpp"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mac/Depth/KelmoraDepthBokehRenderer.hpp"
#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Viewer/ShootingViewerInspection.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/ShootingViewerPhotoFacts.hpp"
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ShootingWorkspaceDepthHooks.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "Shared/Filmstrip/FilmstripViewportWindow.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

namespace {

// filmstripItems returns a reference, so its answer without a model must be an object that
// outlives the call. The static list is built on first use and is never changed.
const std::vector<ShootingFilmstripItem>& noItems() {
  static const std::vector<ShootingFilmstripItem> empty;
  return empty;
}

// The edits' hooks: rendered photos show their stored shift as the viewer does, then their develop
// settings; depth files are read, prepared and rendered by one bokeh renderer. `corrected` is pure and
// called on the white-balance queue.
std::shared_ptr<const ShootingWorkspaceEdits::Hooks> makeEditsHooks() {
  // Filled in while still mutable, then returned as a pointer to const, so the edits cannot swap a
  // hook later.
  auto hooks = std::make_shared<ShootingWorkspaceEdits::Hooks>();
  hooks->corrected = [](const ImageBitmapRef& image, const ShootingRenderedWhiteBalance& balance,
                        const std::string& identity, const std::optional<ShootingDevelopSettings>& develop) {
    return ShootingRawDevelopment::corrected(image, balance, identity, develop,
                                             ShootingDevelopRender::Quality::interactive);
  };
  hooks->readDepth = [](const std::string& path) { return ShootingWorkspaceDepthHooks::read(path); };
  // The lambdas that capture this renderer are its only owners, so it lives as long as the hooks
  // do. They must all share the one instance: frameStatus and clearPrepared ask about and drop
  // what prepare left in it, which a renderer per hook would not hold.
  auto renderer = std::make_shared<KelmoraDepthBokehRenderer>();
  hooks->prepareDepth = [renderer](const DepthRenderRequest& request,
                                   const std::function<bool()>& stillCurrent,
                                   const std::function<void()>& onPyramid) {
    ShootingWorkspaceDepthHooks::prepare(*renderer, request, stillCurrent, onPyramid);
  };
  hooks->depthFrameStatus = [renderer](const std::string& id, int width, int height) {
    return renderer->frameStatus(id, width, height);
  };
  hooks->clearDepthFrames = [renderer] { renderer->clearPrepared(); };
  hooks->renderDepth = [renderer](const DepthRenderRequest& request) {
    return ShootingWorkspaceDepthHooks::render(*renderer, request);
  };
  hooks->depthDisplay = [renderer] { return renderer->display(); };
  return hooks;
}

// The edits' providers, one per part that answers, each over the assembly's state. Main queue, except
// the viewer's `fileIdentity`, which the white-balance queue calls: it reads the viewer's locked stamp
// memory.

// The model's filmstrip, selection, store and undo manager.
class EditsModelProvider final : public ShootingEditsModelHost {
 public:
  explicit EditsModelProvider(AssemblyState state) : s_(std::move(state)) {}

  const std::vector<ShootingFilmstripItem>& filmstripItems() override {
    // The lock lasts only for this call, while the returned reference points into the model's own
    // list. Nothing here keeps that list alive afterwards, so a caller copies what it wants to
    // keep.
    auto m = s_->model.lock();
    return m ? m->selection().filmstripItems.value() : noItems();
  }
  std::optional<std::string> selectedPhotoID() override {
    auto m = s_->model.lock();
    return m ? m->selection().selectedPhotoID.value() : std::nullopt;
  }
  std::optional<UUID> reviewingLiveSessionID() override {
    auto m = s_->model.lock();
    return m ? m->history().reviewingLiveSessionID.value() : std::nullopt;
  }
  LiveShootingStore* store() override {
    auto m = s_->model.lock();
    // The store is reached through the assembly state, but is handed out only while the model
    // lives. The pointer owns nothing and is null once the model is gone.
    return m ? &s_->store() : nullptr;
  }
  UndoManager* undoManager() override {
    auto m = s_->model.lock();
    // A plain pointer taken from the model's own handle; it does not extend the undo manager's
    // life, so it is fetched again for each use rather than stored.
    return m ? m->undoManager().get() : nullptr;
  }
  // The ids now in the filmstrip's viewport, in the order of the filtered list. The viewport's
  // first index and count are turned into a range over that list, so its current size has to go
  // into the calculation.
  std::vector<std::string> visibleWindowIDs() override {
    std::vector<std::string> window;
    auto m = s_->model.lock();
    if (!m) return window;
    const auto visible = m->filters().visiblePhotoIDs();
    const auto range =
        FilmstripViewportWindow::indices(m->selection().viewportFirst(), m->selection().viewportCount(),
                                         static_cast<long long>(visible.size()));
    // No range means there is nothing to index, and the empty window is returned before the loop
    // can touch the list.
    if (!range) return window;
    // Both ends of the range are included. A range of 4 to 6 gives visible[4], visible[5] and
    // visible[6], three ids; a loop with < would lose the last cell on screen.
    for (long long i = range->first; i <= range->second; ++i)
      window.push_back(visible[static_cast<std::size_t>(i)]);
    return window;
  }
  // The whole sorted strip, not cut to the viewport as visibleWindowIDs is.
  std::vector<std::string> sortedFilmstripIDs() override {
    auto m = s_->model.lock();
    return m ? m->filters().sortedFilmstripIDs() : std::vector<std::string>{};
  }
  // The photo's id plays no part; the answer depends on the path alone.
  bool photoFileExists(const std::string&, const std::string& path) override {
    return s_->photoFileExists(path);
  }
  // Goes through the selection topic, not the model. With that topic gone the change function is
  // not called, so callers cannot count on its side effects.
  void updateFilmstripItem(const std::string& id,
                           const std::function<void(ShootingFilmstripItem&)>& change) override {
    if (auto selection = s_->topics.selection())
      ShootingWorkspaceAssemblyState::updateItem(*selection, id, change);
  }
  void noteContentModified(const std::set<std::string>& ids, Date at) override {
    if (auto marks = s_->topics.marks()) marks->noteContentModified(ids, at);
  }

 private:
  // const fixes which state this host reads, not the state's contents. The components are looked
  // up in it afresh on each call, so one that goes away later is noticed.
  const AssemblyState s_;
};

// The viewer's previews, tokens and inspection bitmap.
class EditsViewerProvider final : public ShootingEditsViewerHost {
 public:
  explicit EditsViewerProvider(AssemblyState state) : s_(std::move(state)) {}

  std::string largePreviewToken() override {
    auto v = s_->viewer.lock();
    return v ? v->largePreviewToken() : std::string{};
  }
  std::optional<ShootingDisplayImage> largePreview() override {
    auto v = s_->viewer.lock();
    return v ? v->largePreview.value() : std::nullopt;
  }
  std::string currentViewerEditToken(const std::string& id) override {
    auto v = s_->viewer.lock();
    return v ? v->currentViewerEditToken(id) : std::string{};
  }
  bool playbackOccupiesVideo(const std::string& id) override {
    auto v = s_->viewer.lock();
    return v && v->playbackOccupies(id);
  }
  std::int64_t viewerSelectionGeneration() override {
    auto v = s_->viewer.lock();
    return v ? v->viewerSelectionGeneration() : 0;
  }
  bool nativeZoomDemandActive() override {
    auto v = s_->viewer.lock();
    return v && v->nativeZoomDemandActive();
  }
  bool inspectionPreview() override {
    auto v = s_->viewer.lock();
    return v && v->inspectionPreview.value().has_value();
  }
  std::optional<std::string> inspectionIdentity() override {
    auto v = s_->viewer.lock();
    return v ? v->inspectionIdentity() : std::nullopt;
  }
  std::string fileIdentity(const std::string& id, const std::string& path) override {
    auto v = s_->viewer.lock();
    // Passes false, where forgetCachedPictures passes true for a path whose file was changed
    // outside.
    const auto stamp = v ? v->currentOriginalStamp(path, false) : std::nullopt;
    // The identity combines the photo's id with its file stamp, so pictures made from different
    // versions of one file are kept apart. Without a viewer or a stamp it falls back to the bare
    // id, which stays the same when the file changes.
    return stamp ? ShootingPreviewPolicy::cacheIdentity(id, *stamp) : id;
  }
  bool isDisplayingOriginalVersion(const std::string& id) override {
    auto v = s_->viewer.lock();
    // Without a viewer the answer is true, unlike the other yes-or-no questions here, which answer
    // false.
    return !v || v->isDisplayingOriginalVersion(id);
  }
  DispatchQueue inspectionQueue() override {
    auto v = s_->viewer.lock();
    return v ? v->inspectionQueue() : fallbackInspection_;
  }
  std::optional<std::string> viewerEditTokenIgnoringDevelopDraft(const std::string& id) override {
    auto v = s_->viewer.lock();
    // Without a viewer this gives an empty string, not nullopt, so the optional still holds a
    // value. nullopt can come only from the viewer's facts.
    return v ? v->facts().viewerEditTokenIgnoringDevelopDraft(id) : std::string{};
  }
  ImageBitmapRef viewerDevelopBase(const std::string& id) override {
    auto v = s_->viewer.lock();
    // The viewer holds one develop base, paired with the id of its photo. The id is compared so
    // that a base left from another photo is never returned as this one's; null covers both a
    // missing base and a mismatch.
    if (!v || !v->developPreviewBase() || v->developPreviewBase()->first != id) return nullptr;
    return v->developPreviewBase()->second;
  }
  void setLargePreview(std::optional<ShootingDisplayImage> image) override {
    if (auto v = s_->viewer.lock()) v->load().setLargePreview(std::move(image));
  }
  void setLargePreviewIsFinal(bool isFinal) override {
    if (auto v = s_->viewer.lock()) v->setLargePreviewIsFinal(isFinal);
  }
  void setViewerPreviewTier(ShootingPreviewTier tier) override {
    if (auto v = s_->viewer.lock()) v->setViewerPreviewTier(tier);
  }
  void setLoadingOriginalResolution(bool loading) override {
    auto v = s_->viewer.lock();
    // Passed on only when the flag flips, so repeated calls with the same value do not reach the
    // viewer's load.
    if (v && v->loadingOriginalResolution.value() != loading) v->load().setLoadingOriginalResolution(loading);
  }
  void queueLargePreview(const std::string& id, const std::string& path, bool bypass, bool force) override {
    if (auto v = s_->viewer.lock()) v->load().queueLargePreview(id, path, bypass, force);
  }
  void removeFitAndPreviewEntries(const std::string& id, std::string_view) override {
    if (auto v = s_->viewer.lock()) v->removeFitAndPreviewEntries(id);
  }
  void removePreviewCacheEntry(const std::string& id) override {
    if (auto v = s_->viewer.lock()) v->dropPreviewCache(id);
  }
  void removeViewerBitmaps(const std::string& id) override {
    if (auto v = s_->viewer.lock()) v->removeViewerBitmaps(id);
  }
  void clearRawPreviewNotice() override {
    if (auto v = s_->viewer.lock()) v->load().setRawPreviewNotice(std::nullopt);
  }
  void pumpFitPrefetch() override {
    if (auto v = s_->viewer.lock()) v->prefetch().pumpFitPrefetch();
  }
  void reloadInspection(const std::string&, std::string_view reason) override {
    if (auto v = s_->viewer.lock()) {
      // The old bitmap is cleared before a new one is asked for, so the request does not find it
      // still in place. The id is not used: this acts on whatever photo the viewer is inspecting.
      v->clearInspectionPreview(std::string(reason));
      v->inspection().ensureInspectionPreview(true, ShootingNativeRawTrigger::zoom);
    }
  }
  void clearInspectionPreview(const std::string& reason) override {
    if (auto v = s_->viewer.lock()) v->clearInspectionPreview(reason);
  }
  // Every picture of the photo made from its file before the outside edit, memory and disk: its large
  // preview, file stamp, persistent thumbnail, filmstrip bitmap and wanted mark, and the shooting's
  // preview and thumbnail disk cache entries. A deletion that fails leaves a stale file whose stamp no
  // longer matches, so it is not read again.
  void forgetCachedPictures(const std::string& id, const std::string& path) override {
    // The stamp call is made for its effect on the remembered stamp, so its result is dropped.
    // Later calls to fileIdentity then build on the file as it is now.
    if (auto v = s_->viewer.lock()) {
      v->dropPreviewCache(id);
      (void)v->currentOriginalStamp(path, true);
    }
    // Needs only the path and id, so it runs even when the viewer, the thumbnails and the model
    // are all gone.
    if (auto thumbnail = ShootingThumbnailStore::persistentFile(path, id))
      // A thumbnail left behind is made again from the changed original, whose stamp it no longer matches.
      (void)FileSystem::remove(*thumbnail);
    if (auto t = s_->thumbnails.lock()) {
      t->bitmapCache().remove(id);
      t->forgetDesiredThumb(id);
    }
    // The disk caches are filed by shooting, and only the model knows which one is shown. The
    // steps above come first because they do not need it: returning early from here on leaves only
    // disk cache entries behind.
    auto m = s_->model.lock();
    if (!m) return;
    // A shooting under review goes before the current session. While A is reviewed and B is the
    // session, A's entries are removed and B's stay; B is used only when nothing is reviewed, and
    // with neither there is nothing to look up.
    std::optional<UUID> shootingID = m->history().reviewingLiveSessionID.value();
    if (!shootingID && m->session.value()) shootingID = m->session.value()->sessionID;
    if (!shootingID) return;
    ShootingPreviewDiskCache::removePhoto(*shootingID, id);
    // Thumbnails are filed under the library's id as well, which comes from the manifest at the
    // store's root. If the manifest cannot be read, this removal is skipped, but the preview entry
    // is already gone.
    if (auto manifest = LibraryManifestStorage::read(s_->store().root()))
      ShootingThumbnailDiskCache::removePhoto(manifest->libraryID, *shootingID, id);
  }

 private:
  const AssemblyState s_;
  // Only while the viewer is being torn down: a read queued then finds no selection to answer.
  const DispatchQueue fallbackInspection_ = DispatchQueue::serial("app.kelmora.mac.shooting-inspection");
};

// The thumbnails' generation, cells and missing originals.
class EditsThumbnailsProvider final : public ShootingEditsThumbnailsHost {
 public:
  explicit EditsThumbnailsProvider(AssemblyState state) : s_(std::move(state)) {}

  // The thumbnails component keeps the count, and the model's parts read the same one, so requests
  // from both sides can be compared. The 0 given without a component does no harm, since
  // requestThumbnail then does nothing.
  std::int64_t thumbGeneration() override {
    auto t = s_->thumbnails.lock();
    return t ? t->thumbGeneration() : 0;
  }
  std::int64_t advanceThumbGeneration() override {
    auto t = s_->thumbnails.lock();
    return t ? t->advanceThumbGeneration() : 0;
  }
  // Asks no live component, so a placeholder is available during teardown too.
  ShootingDisplayImage placeholderThumb() override { return ShootingWorkspaceThumbnails::placeholderThumb(); }
  // The caller chooses whether to bypass here; the model's own requests always pass false.
  void requestThumbnail(const std::string& id, const std::string& path, bool urgent, std::int64_t generation,
                        bool bypass) override {
    if (auto t = s_->thumbnails.lock()) t->requestThumbnail(id, path, urgent, generation, bypass);
  }
  // The two clocks may count in different ticks, hence the explicit cast. It cuts toward zero if
  // the queue's tick is coarser: 1500 microseconds would become 1 millisecond.
  void scheduleThumbReconcile(ShootingWorkspaceEdits::Clock::duration delay) override {
    if (auto t = s_->thumbnails.lock())
      t->scheduleThumbReconcile(std::chrono::duration_cast<DispatchQueue::Clock::duration>(delay));
  }
  void scheduleCroppedFilmstripThumb(const std::string& id) override {
    if (auto t = s_->thumbnails.lock()) t->scheduleCroppedFilmstripThumb(id);
  }
  void stageThumbnail(const std::string& id, const ShootingDisplayImage& image,
                      std::int64_t generation) override {
    if (auto t = s_->thumbnails.lock()) t->stageThumbnail(id, image, generation, false);
  }
  bool stageOpenViewerFilmstripThumb(const std::string& id) override {
    auto t = s_->thumbnails.lock();
    return t && t->stageOpenViewerFilmstripThumb(id);
  }
  void removeFilmstripBitmap(const std::string& id) override {
    if (auto t = s_->thumbnails.lock()) t->bitmapCache().remove(id);
  }
  bool insertMissingOriginal(const std::string& path) override {
    auto t = s_->thumbnails.lock();
    // Works like inserting into a set: true means the path was recorded by this call. shouldLoad
    // must be asked before the path is noted, because the note could change its answer. A path it
    // turns down, or a missing component, gives false and records nothing.
    if (!t || !t->missingOriginals().shouldLoad(path)) return false;
    t->noteMissingOriginal(path);
    return true;
  }
  void noteThumbnailFailed(const std::string& id, std::int64_t generation) override {
    if (auto t = s_->thumbnails.lock()) t->noteThumbnailFailed(id, generation);
  }

 private:
  const AssemblyState s_;
};

}  // namespace

// The caller must keep the returned pointer. The edits hold the hosts and the hosts hold the
// state, while the state's own link back has to be locked before use, so it neither keeps the
// edits alive nor closes an ownership cycle.
std::shared_ptr<ShootingWorkspaceEdits> makeAssemblyEdits(const AssemblyState& state) {
  auto edits = ShootingWorkspaceEdits::make(
      {std::make_shared<EditsModelProvider>(state), std::make_shared<EditsViewerProvider>(state),
       std::make_shared<EditsThumbnailsProvider>(state)},
      makeEditsHooks());
  // Set only after make returns, so code that runs during construction cannot yet find these edits
  // through the state.
  state->edits = edits;
  return edits;
}

}  // namespace kelmora
