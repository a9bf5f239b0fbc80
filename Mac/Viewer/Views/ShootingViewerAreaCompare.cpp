// Compare mode of the viewer: seeding and assigning the panes, keeping the selection on the focused
// pane's photo, and each pane's bitmap from the workspace's caches, the main viewer's image or a compare
// load whose late results the pane store drops by ticket and photo.
#include <algorithm>

#include "Mac/Viewer/ShootingViewerCompare.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Viewer/Views/ShootingComparePane.hpp"
#include "Mac/Viewer/Views/ShootingViewerArea.hpp"
#include "Mac/Viewer/Views/ShootingZoomView.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Shared/Viewer/ShootingCompareDisplay.hpp"

namespace kelmora {

namespace {

using Tier = ShootingCompareDisplay::Tier;

// Translates the tier a compare load reports into the tier the pane store takes.
Tier tierOf(ShootingCompareDisplayTier tier) {
  switch (tier) {
    case ShootingCompareDisplayTier::placeholder:
      return Tier::placeholder;
    case ShootingCompareDisplayTier::preview:
      return Tier::preview;
    case ShootingCompareDisplayTier::developed:
      return Tier::developed;
  }
  // Reached just for a value outside the three enumerators. It counts as the lowest tier, so an
  // unknown result is never presented as developed.
  return Tier::placeholder;
}

// Linear search by id. An empty id and an id the filmstrip no longer lists both give null, so
// callers treat an unassigned side and a vanished photo alike.
const ShootingFilmstripItem* itemFor(const ImageCaptureBackgroundShootingService& model,
                                     const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& item : model.selection().filmstripItems.value()) {
    if (item.id == *id) return &item;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> ShootingViewerArea::comparePhotoID(ShootingCompareSide side) const {
  return side == ShootingCompareSide::left ? compare_.leftID : compare_.rightID;
}

// The main viewer's large preview ranks as developed in a pane; every other viewer tier ranks as
// preview.
Tier ShootingViewerArea::viewerTier() const {
  return context_.workspace()->viewer()->viewerPreviewTier.value() == ShootingPreviewTier::largePreviewReady
             ? Tier::developed
             : Tier::preview;
}

// The mode is set before the focus step because syncFocusedComparePipelineIfNeeded and
// refreshCompareViews return at once outside compare mode.
void ShootingViewerArea::enterCompareMode() {
  auto& model = *context_.workspace()->model();
  // The selected photos in visible filmstrip order, so the seed never depends on a set's order.
  std::vector<std::string> selected;
  const auto& selection = model.selection().selectedPhotoIDs.value();
  for (const auto& item : model.filters().visibleFilmstripLayout().items) {
    if (selection.contains(item.id)) selected.push_back(item.id);
  }
  // Selected photos that the visible layout lacks go after the visible ones. With A, B, C visible
  // and A, C, X selected, the seed gets A, C, X.
  for (const auto& id : selection) {
    if (std::find(selected.begin(), selected.end(), id) == selected.end()) selected.push_back(id);
  }
  compare_ = ShootingCompareAssignment::seed(selected, model.selection().selectedPhotoID.value(), compare_);
  model.setBlocksFollowLatestNavigation(true);
  refreshCompareRetainIDs();
  viewerMode_ = ShootingViewerMode::compare;
  refreshComparePane(ShootingCompareSide::left);
  refreshComparePane(ShootingCompareSide::right);
  // Focusing the left photo also refreshes the panes and the area. With no left photo there is
  // nothing to select, so a plain refresh shows the new mode.
  if (compare_.leftID) {
    focusComparePhoto(*compare_.leftID);
  } else {
    refresh();
  }
}

// The new assignment is stored first, since the retain set, the focus step and the pane refreshes
// all read compare_. Follow-latest navigation is blocked just on the switch into compare mode.
void ShootingViewerArea::assignCompareSide(ShootingCompareSide side, const std::string& photoID) {
  compare_ = ShootingCompareAssignment::assign(side, photoID, compare_);
  if (viewerMode_ != ShootingViewerMode::compare) {
    context_.workspace()->model()->setBlocksFollowLatestNavigation(true);
    viewerMode_ = ShootingViewerMode::compare;
  }
  refreshCompareRetainIDs();
  focusComparePhoto(photoID);
  // focusComparePhoto returns early for a photo the filmstrip does not list, so these calls bring
  // both panes in line with the new assignment in that case too.
  refreshComparePane(ShootingCompareSide::left);
  refreshComparePane(ShootingCompareSide::right);
  refresh();
}

// Passes the whole set on each call. An empty side adds nothing, and the same photo on both sides
// counts once.
void ShootingViewerArea::refreshCompareRetainIDs() {
  std::set<std::string> ids;
  if (compare_.leftID) ids.insert(*compare_.leftID);
  if (compare_.rightID) ids.insert(*compare_.rightID);
  context_.workspace()->viewer()->compare().setCompareRetainPhotoIDs(ids);
}

void ShootingViewerArea::focusComparePhoto(const std::string& photoID) {
  auto& model = *context_.workspace()->model();
  const ShootingFilmstripItem* item = itemFor(model, photoID);
  if (!item) {
    refresh();
    return;
  }
  // Runs before the selection moves, because it applies the main viewer's image by comparing the
  // focused side's photo with the photo selected at that moment.
  syncFocusedComparePipelineIfNeeded();
  // Copies, so the arguments do not depend on the filmstrip item while the selection call changes
  // the model.
  const std::string id = item->id, path = item->path;
  context_.workspace()->topics().selection()->inspectFilmstrip(id, path,
                                                               FilmstripSelectionOrigin::keyboardNavigation);
  refreshComparePane(ShootingCompareSide::left);
  refreshComparePane(ShootingCompareSide::right);
  refresh();
}

// Picks the pane's bitmap in order: a cached compare image of the current edit, then the main
// viewer's image if this photo is selected, then a compare load. Each earlier match ends the
// method, so a load starts just when neither image fits.
void ShootingViewerArea::refreshComparePane(ShootingCompareSide side) {
  auto& model = *context_.workspace()->model();
  auto& viewer = *context_.workspace()->viewer();
  const auto p = comparePhotoID(side);
  const ShootingFilmstripItem* item = itemFor(model, p);
  if (!p || !item) {
    panes_.prepareAssignment(side, std::nullopt, "", std::nullopt);
    return;
  }
  const std::string path = item->path;
  const std::string desired = viewer.viewerEditToken(*p);
  const auto cached = viewer.compare().compareCachedDisplay(*p);
  const bool selectionOwnsPane = model.selection().selectedPhotoID.value() == p;
  const auto viewerImage = selectionOwnsPane ? displayImage() : std::nullopt;
  std::optional<ShootingDisplayImage> placeholder;
  // A cached image of an older edit still serves as placeholder. With a cached revision "r1" and a
  // current token "r2", the pane is prepared with the "r1" image, and the exact match below fails.
  if (cached) {
    placeholder = cached->first;
  } else if (viewerImage) {
    placeholder = viewerImage;
  } else {
    placeholder = viewer.compare().comparePlaceholderDisplay(*p);
  }
  const auto prepared = panes_.prepareAssignment(side, p, desired, placeholder);
  if (cached && cached->second == desired) {
    // The ticket is read after prepareAssignment, which may have changed the binding, so the
    // cached image goes in under the current one.
    panes_.applyLoadResult(side, panes_.binding(side).loadTicket, *p, cached->first, cached->second,
                           Tier::developed);
    return;
  }
  // An image without a revision is accepted; one that carries a different revision is not.
  if (viewerImage && (!viewerImage->editRevision || *viewerImage->editRevision == desired)) {
    panes_.applyViewerImage(side, *p, *viewerImage, desired, viewerTier());
    return;
  }
  // The selected photo's pane waits for the main viewer's image instead of starting a compare load
  // of its own.
  if (selectionOwnsPane) return;
  const auto& b = panes_.binding(side);
  // The first argument is false because the return above has ruled out that the selection owns
  // this pane.
  if (prepared.needsLoad ||
      ShootingCompareDisplay::needsComparePathAfterLosingSelectionOwnership(false, p, b, desired)) {
    const std::int64_t ticket = prepared.needsLoad ? prepared.ticket : b.loadTicket;
    if (ticket > 0) {
      // The load can outlive this area. The weak pointer expires with alive_, and it is tested on
      // the main queue, the thread the area lives on, before any member is touched.
      std::weak_ptr<int> alive = alive_;
      viewer.compare().requestCompareDisplay(
          *p, path, ticket,
          [this, alive, side](std::int64_t t, const std::string& id,
                              const std::optional<ShootingDisplayImage>& image, const std::string& revision,
                              ShootingCompareDisplayTier tier) {
            // The callback's arguments are references, so the queued block captures copies.
            DispatchQueue::main().async([this, alive, side, t, id, image, revision, tier] {
              if (alive.expired()) return;
              panes_.applyLoadResult(side, t, id, image, revision, tierOf(tier));
              // Redraws from the store without calling refreshComparePane, so a finished load does
              // not start another.
              refreshCompareViews();
            });
          });
    }
  }
}

void ShootingViewerArea::syncFocusedComparePipelineIfNeeded() {
  if (viewerMode_ != ShootingViewerMode::compare) return;
  auto& model = *context_.workspace()->model();
  auto& viewer = *context_.workspace()->viewer();
  const ShootingCompareSide side = compare_.focus;
  const auto p = comparePhotoID(side);
  if (!ShootingCompareDisplay::focusedPipelineMayApply(p, model.selection().selectedPhotoID.value())) return;
  const auto image = displayImage();
  if (!image) return;
  const std::string desired = viewer.viewerEditToken(*p);
  if (image->editRevision && *image->editRevision != desired) return;
  // Rebinds the side just when it holds another photo, so a pane already bound to this one keeps
  // its binding.
  if (panes_.binding(side).photoID != p) panes_.prepareAssignment(side, p, desired, image);
  panes_.applyViewerImage(side, *p, *image, desired, viewerTier());
}

// Reloads just the sides whose binding no longer suits the current edit token, then offers the
// main viewer's image to the focused side.
void ShootingViewerArea::refreshComparePanesForRecipeChange() {
  if (viewerMode_ != ShootingViewerMode::compare) return;
  auto& viewer = *context_.workspace()->viewer();
  for (const ShootingCompareSide side : {ShootingCompareSide::left, ShootingCompareSide::right}) {
    const auto p = comparePhotoID(side);
    if (p && ShootingCompareDisplay::shouldRequestLoad(p, panes_.binding(side), viewer.viewerEditToken(*p))) {
      refreshComparePane(side);
    }
  }
  syncFocusedComparePipelineIfNeeded();
}

// Builds each pane's state and zoom inputs from the store and the model; it requests no image
// itself.
void ShootingViewerArea::refreshCompareViews() {
  if (viewerMode_ != ShootingViewerMode::compare) return;
  auto& model = *context_.workspace()->model();
  auto& viewer = *context_.workspace()->viewer();
  for (ShootingComparePane* pane : {leftPane_, rightPane_}) {
    const ShootingCompareSide side = pane->side();
    const auto p = comparePhotoID(side);
    const ShootingFilmstripItem* item = itemFor(model, p);
    const auto& binding = panes_.binding(side);
    const auto& image = panes_.image(side);
    ShootingComparePane::State state;
    state.hasItem = item != nullptr;
    state.hasImage = image.has_value();
    state.isLoading = binding.isLoading;
    state.focused = compare_.focus == side;
    state.pick = item && item->pick;
    state.reject = item && item->reject;
    ShootingZoomViewInputs in;
    if (item && image) {
      in.image = image;
      in.photoID = item->id;
      in.orientation = item->orientation;
      in.command = side == ShootingCompareSide::left ? compareLeftZoom_ : compareRightZoom_;
      const auto& crops = model.history().photoCrops.value();
      if (auto found = crops.find(item->id); found != crops.end()) in.displayedCrop = found->second;
      // Prefers the revision bound to the pane, which can lag behind the current edit token; the
      // token stands in while the binding has none.
      in.editRevision =
          binding.editRevision.empty() ? viewer.viewerEditToken(item->id) : binding.editRevision;
      // The panes pass empty callbacks, so their zoom views do not write to the presentation
      // mirror or the loading state.
      in.onPresentationLoadingChange = [](bool) {};
      in.onPresentationMirrorSync = [](const auto&, const auto&, const auto&, const auto&) {};
    }
    // The inputs are local to this pass of the loop, so the pointer is valid just during the call.
    pane->update(state, item && image ? &in : nullptr);
  }
}

// Side 0 is left and any other number is right, matching the numbers compareFocusSide returns.
void ShootingViewerArea::assignCompareSide(const std::string& photoID, int side) {
  assignCompareSide(side == 0 ? ShootingCompareSide::left : ShootingCompareSide::right, photoID);
}

std::optional<int> ShootingViewerArea::compareFocusSide() const {
  if (viewerMode_ != ShootingViewerMode::compare) return std::nullopt;
  return compare_.focus == ShootingCompareSide::left ? 0 : 1;
}

}  // namespace kelmora
