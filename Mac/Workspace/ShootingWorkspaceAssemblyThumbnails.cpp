/*
 * Gives the thumbnails component its view of the workspace, by a host that forwards each question
 * to the model, the edits or the viewer, and a builder that creates the component and records it
 * in the shared state. Targets are locked per call, and a missing one yields a neutral value such
 * as nullopt, zero or an empty string. Filmstrip changes go through the selection topic, and
 * stored edits come from the state's store. The answers also steer scheduling: they tell the
 * component when the viewer is too busy for background work and on which queue to run it.
 */
#include "Mac/Workspace/ShootingWorkspaceAssemblyState.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingViewerInteractiveDemand.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Viewer/ShootingViewerLoad.hpp"
#include "Mac/Viewer/ShootingViewerPhotoFacts.hpp"
#include "Mac/Viewer/ShootingViewerPrefetch.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

namespace {

// The thumbnails' host: the model's filmstrip, selection and viewport, the edits' crops, develop draft
// and white-balance queue, the viewer's stamps, preview and bitmaps. Called on the main queue except
// the members the interface marks "any thread", which read the viewer's locked memory or are pure.
class ThumbnailsHost final : public ShootingWorkspaceThumbnails::Host {
 public:
  explicit ThumbnailsHost(AssemblyState state) : s_(std::move(state)) {}

  // ---- the model ----
  std::optional<ShootingFilmstripItem> filmstripItem(const std::string& id) override {
    auto m = s_->model.lock();
    if (!m) return std::nullopt;
    for (const auto& item : m->selection().filmstripItems.value()) {
      // Returns a copy, so the caller holds no reference into a list that may be revised later.
      if (item.id == id) return item;
    }
    return std::nullopt;
  }
  std::unordered_map<std::string, std::string> filmstripPaths() override {
    std::unordered_map<std::string, std::string> paths;
    auto m = s_->model.lock();
    if (!m) return paths;
    paths.reserve(m->selection().filmstripItems->size());
    // emplace keeps the first path when an ID occurs twice, which agrees with filmstripItem
    // returning the first match.
    for (const auto& item : m->selection().filmstripItems.value()) paths.emplace(item.id, item.path);
    return paths;
  }
  void updateFilmstripItem(const std::string& id,
                           const std::function<void(ShootingFilmstripItem&)>& change) override {
    if (auto selection = s_->topics.selection())
      ShootingWorkspaceAssemblyState::updateItem(*selection, id, change);
  }
  bool updateFilmstripItems(const std::function<bool(ShootingFilmstripItem&)>& change) override {
    auto selection = s_->topics.selection();
    if (!selection) return true;
    // Works on a copy of the list, so the model sees either no change or one finished list,
    // however many items are touched.
    auto items = selection->filmstripItems.value();
    bool changed = false;
    // change must stand on the left of the "or". With changed first, the test would stop there
    // once one item had changed, and the items after it would not be visited.
    for (auto& item : items) changed = change(item) || changed;
    // Publishes only when at least one call reported a change, so a pass without effect does not
    // replace the list. The return value is true in either case and also without a selection; it
    // does not tell whether something changed.
    if (changed) selection->showItems(std::move(items));
    return true;
  }
  std::vector<std::string> visibleFilmstripIDs() override {
    auto m = s_->model.lock();
    return m ? m->filters().visiblePhotoIDs() : std::vector<std::string>{};
  }
  std::optional<std::string> selectedPhotoID() override {
    auto m = s_->model.lock();
    return m ? m->selection().selectedPhotoID.value() : std::nullopt;
  }
  int viewportFirst() override {
    auto m = s_->model.lock();
    return m ? static_cast<int>(m->selection().viewportFirst()) : 0;
  }
  int viewportCount() override {
    auto m = s_->model.lock();
    return m ? static_cast<int>(m->selection().viewportCount()) : 0;
  }
  std::optional<UUID> currentSessionID() override {
    auto m = s_->model.lock();
    // The live session under review comes first, then the save-to-folder session shown. Without
    // either the answer is empty.
    return m ? ShootingWorkspaceAssemblyState::currentSessionID(*m) : std::nullopt;
  }
  // Reads the atomic copy and does not touch the model, which is what makes it usable from
  // background loads. It is as fresh as the last noteGeneration.
  std::int64_t workspaceGeneration() override { return s_->workspaceGeneration.load(); }
  std::filesystem::path libraryRoot() override {
    auto m = s_->model.lock();
    // The store could still be reached without the model, but the answer is then an empty path, in
    // line with the other members.
    return m ? s_->store().root() : std::filesystem::path{};
  }
  std::optional<ShootingDevelopSettings> storedDevelopSettings(const std::string& id) override {
    auto m = s_->model.lock();
    // Stored settings are looked up for a live session under review only. A save-to-folder session
    // gives nullopt here, unlike renderedCorrection, which falls back to that session's ID.
    if (!m || !m->history().reviewingLiveSessionID.value()) return std::nullopt;
    return s_->store().edits().developSettings(*m->history().reviewingLiveSessionID.value(), id);
  }
  std::optional<ShootingRenderedWhiteBalance> renderedCorrection(const std::string& id,
                                                                 const std::string& filename) override {
    auto m = s_->model.lock();
    if (!m) return std::nullopt;
    return s_->store().edits().renderedCorrection(id, filename,
                                                  ShootingWorkspaceAssemblyState::currentSessionID(*m));
  }
  bool photoFileExists(const std::string&, const std::string& path) override {
    // More than a question: the shared state also updates the missing-original gate with the
    // result. The ID is not needed, since the gate goes by path.
    return s_->photoFileExists(path);
  }
  // The model takes the on-screen part of the order by its viewport and hands both to the edits.
  void prioritizeWhiteBalanceThumbs(const std::vector<std::string>& ordered) override {
    if (auto selection = s_->topics.selection()) selection->reprioritizeWhiteBalanceQueue(ordered);
  }

  // ---- the edits ----
  std::optional<PhotoCropGeometry> photoCrop(const std::string& id) override {
    auto e = s_->edits.lock();
    if (!e) return std::nullopt;
    const auto& crops = e->photoCrops.value();
    const auto found = crops.find(id);
    // A photo without an entry has no crop. A found crop is copied out, as the map belongs to the
    // edits.
    return found == crops.end() ? std::nullopt : std::optional<PhotoCropGeometry>(found->second);
  }
  std::optional<std::pair<std::string, ShootingDevelopSettings>> developDraft() override {
    auto e = s_->edits.lock();
    return e ? e->developDraft() : std::nullopt;
  }
  bool whiteBalanceThumbOutstanding(const std::string& id) override {
    auto e = s_->edits.lock();
    return e && e->whiteBalanceThumbOutstanding(id);
  }
  void finishWhiteBalanceThumb(const std::string& id, bool missing, bool failed) override {
    // Reports only the outcome of the thumbnail. The three remaining arguments stay empty because
    // the host has no values for them.
    if (auto e = s_->edits.lock())
      e->finishWhiteBalanceThumb(id, missing, failed, std::nullopt, std::nullopt, std::nullopt);
  }
  bool whiteBalanceThumbMissing(const std::string& id) override {
    auto e = s_->edits.lock();
    return e && e->whiteBalanceThumbMissing(id);
  }
  bool whiteBalanceThumbIsRaw(const std::string& id) override {
    auto e = s_->edits.lock();
    return e && e->whiteBalanceThumbIsRaw(id);
  }
  void settleWhiteBalanceThumb(const std::string& id) override {
    // The same call as finishWhiteBalanceThumb with both missing and failed false, so the photo
    // ends as neither.
    if (auto e = s_->edits.lock())
      e->finishWhiteBalanceThumb(id, false, false, std::nullopt, std::nullopt, std::nullopt);
  }
  std::optional<std::set<std::string>> takeWhiteBalanceReloadIDs() override {
    auto e = s_->edits.lock();
    return e ? e->takeWhiteBalanceReloadIDs() : std::nullopt;
  }
  // The edits component takes no dropped photos back; it re-sorts and drains what it still waits for.
  void requeueWhiteBalanceThumbs(const std::vector<std::string>&, const std::vector<std::string>&) override {
    if (auto e = s_->edits.lock()) {
      // Sort first, then drain, so that the drain takes the photos in the new order.
      e->reprioritizeWhiteBalanceQueue();
      e->kickWhiteBalanceThumbDrain();
    }
  }

  // ---- the viewer ----
  std::optional<ShootingFileStamp> currentOriginalStamp(const std::filesystem::path& path,
                                                        bool bypass) override {
    auto v = s_->viewer.lock();
    return v ? v->currentOriginalStamp(path.string(), bypass) : std::nullopt;
  }
  std::optional<ShootingFileStamp> cachedStamp(const std::string& path) override {
    auto v = s_->viewer.lock();
    return v ? v->cachedStamp(path) : std::nullopt;
  }
  std::pair<bool, std::optional<std::string>> playbackOccupancy() override {
    auto v = s_->viewer.lock();
    // Without a viewer, playback counts as idle and no photo is named.
    return v ? v->playbackOccupancy() : std::pair<bool, std::optional<std::string>>{false, std::nullopt};
  }
  bool largePreviewIsFinal() override {
    auto v = s_->viewer.lock();
    return v && v->largePreviewIsFinal();
  }
  std::string largePreviewToken() override {
    auto v = s_->viewer.lock();
    return v ? v->largePreviewToken() : std::string{};
  }
  bool hasLargePreview() override {
    auto v = s_->viewer.lock();
    return v && v->largePreview.value().has_value();
  }
  void setLargePreview(const ShootingDisplayImage& image) override {
    if (auto v = s_->viewer.lock()) v->load().setLargePreview(image);
  }
  ShootingPreviewTier viewerPreviewTier() override {
    auto v = s_->viewer.lock();
    // thumbnailOnly means that nothing larger is showing, which fits a viewer that is gone.
    // viewerAllowsBackgroundWork handles that case itself, because there the same tier counts as
    // busy.
    return v ? v->viewerPreviewTier.value() : ShootingPreviewTier::thumbnailOnly;
  }
  void showRawDevelopFailedNotice() override {
    if (auto v = s_->viewer.lock()) v->load().setRawPreviewNotice(L::text("shooting.wb.rawFailed"));
  }
  void icbg(const std::string& line) override {
    if (auto m = s_->model.lock()) m->icbg(line);
  }
  std::int64_t whiteBalanceRevision() override {
    auto e = s_->edits.lock();
    return e ? e->whiteBalanceRevision.value() : 0;
  }
  void setViewerPreviewTier(ShootingPreviewTier tier) override {
    if (auto v = s_->viewer.lock()) v->setViewerPreviewTier(tier);
  }
  std::string currentViewerEditToken(const std::string& id) override {
    auto v = s_->viewer.lock();
    return v ? v->currentViewerEditToken(id) : std::string{};
  }
  ImageBitmapRef viewerFullFrameImage(const std::string& id, const std::string& token) override {
    auto v = s_->viewer.lock();
    return v ? v->load().viewerFullFrameCGImage(id, token) : ImageBitmapRef{};
  }
  std::vector<std::string> viewerRawRenderKeys(const std::string& id,
                                               const std::filesystem::path& file) override {
    std::vector<std::string> keys;
    auto v = s_->viewer.lock();
    if (!v) return keys;
    // The stamp is part of the identity, so keys made for an earlier state of the file no longer
    // match once the stamp differs. Passing false lets the viewer answer from its stamp memory.
    // Without a stamp the bare ID is used.
    const auto stamp = v->currentOriginalStamp(file.string(), false);
    const std::string identity = stamp ? ShootingPreviewPolicy::cacheIdentity(id, *stamp) : id;
    // Gives at most two keys, the one for the fitted view before the one for native inspection. An
    // intent for which the viewer has no raw request is skipped, so the list can also be empty.
    for (const auto intent : {ShootingViewerIntent::fitDisplay, ShootingViewerIntent::inspectionNative}) {
      if (const auto request = v->facts().rawViewerRequest(file, id, intent))
        keys.push_back(request->cacheKey(identity));
    }
    return keys;
  }
  ImageBitmapRef cachedDevelopedFullFrame(const std::string& id, const std::filesystem::path& file) override {
    auto v = s_->viewer.lock();
    return v ? v->load().cachedDevelopedFullFrame(id, file) : nullptr;
  }
  std::optional<ShootingDisplayImage> previewCacheImage(const std::string& id) override {
    auto v = s_->viewer.lock();
    if (!v) return std::nullopt;
    const auto found = v->previewCache().find(id);
    // Of the cached entry only the large image is handed out, as a copy that survives the entry
    // being dropped.
    return found == v->previewCache().end() ? std::nullopt : std::optional(found->second.large);
  }
  DispatchQueue previewQueue() override {
    auto v = s_->viewer.lock();
    // The caller always gets a queue it can post to; with the viewer gone, that is the main queue.
    return v ? v->previewQueue() : DispatchQueue::main();
  }
  int fitPrefetchInFlightCount() override {
    auto v = s_->viewer.lock();
    return v ? static_cast<int>(v->prefetch().fitPrefetchInflightIDs().size()) : 0;
  }
  bool viewerAllowsBackgroundWork() override {
    auto v = s_->viewer.lock();
    // With no viewer there is nothing to hold up, so background work may go ahead.
    if (!v) return true;
    const ShootingPreviewTier tier = v->viewerPreviewTier.value();
    // The viewer is still waiting for its picture in these three tiers. In loadingInspection, for
    // example, the answer is no even if every other condition below allows work.
    const bool laneBusy = tier == ShootingPreviewTier::thumbnailOnly ||
                          tier == ShootingPreviewTier::loadingLargePreview ||
                          tier == ShootingPreviewTier::loadingInspection;
    auto e = s_->edits.lock();
    // All conditions must hold at once: no white-balance draft, no demand for native zoom, no
    // prefetch pause for memory pressure and no fit demand in progress. If the edits component is
    // gone, that counts as having no draft.
    return !laneBusy && !(e && e->whiteBalanceDraftActive()) && !v->nativeZoomDemandActive() &&
           !v->prefetch().fitPrefetchPausedForPressure() &&
           !ShootingViewerInteractiveDemand::shared().isFitActive();
  }

  ShootingWhiteBalance rawWhiteBalance(const std::string& photoID) override {
    // A gone viewer gives the as-shot balance, so the raw file is developed without a chosen one.
    auto v = s_->viewer.lock();
    // The strip's develops are not the viewer's: a previewed shooting balance is not theirs to show.
    return v ? v->rawWhiteBalance(photoID, false) : ShootingWhiteBalance::asShot();
  }

  // Thumbnails show a rendered photo's stored shift as the viewer does, then its develop settings. Any
  // thread (pure).
  ImageBitmapRef correctedRendered(const ImageBitmapRef& image, const ShootingRenderedWhiteBalance& balance,
                                   const std::string& identity,
                                   const std::optional<ShootingDevelopSettings>& develop) override {
    // Uses its arguments only and touches neither the state nor a component. Reading s_ here would
    // tie it to the main queue.
    return ShootingRawDevelopment::corrected(image, balance, identity, develop,
                                             ShootingDevelopRender::Quality::interactive);
  }

 private:
  // Keeps the state alive for as long as the thumbnails live. The state points back weakly, so the
  // two do not hold each other.
  const AssemblyState s_;
};

}  // namespace

std::shared_ptr<ShootingWorkspaceThumbnails> makeAssemblyThumbnails(const AssemblyState& state) {
  auto thumbnails = ShootingWorkspaceThumbnails::make(std::make_shared<ThumbnailsHost>(state));
  // Must happen before makeAssemblyRemoval, which locks this pointer to reach the missing-original
  // gate. Since it is weak, the caller has to hold the returned thumbnails until then, or the
  // removal host would receive null.
  state->thumbnails = thumbnails;
  return thumbnails;
}

}  // namespace kelmora
