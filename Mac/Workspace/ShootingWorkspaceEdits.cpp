/*
 * Creates the edits component, loads and clears its per-photo edits as shootings come and go, and
 * provides the helpers for delayed work and for choosing the shooting to write to. Delayed work
 * sits in slots, one pending item each, which dismissal cancels.
 */
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {

namespace {

DispatchQueue labelledQueue(std::string_view suffix) {
  return DispatchQueue::serial(std::string(AppBrand::reverseDomainIdentifier) + std::string(suffix));
}

}  // namespace

std::shared_ptr<ShootingWorkspaceEdits> ShootingWorkspaceEdits::make(Providers providers,
                                                                     std::shared_ptr<const Hooks> hooks) {
  // The constructor is private, so `std::make_shared` can't reach it. Shared ownership is
  // required, because `afterMain` uses `weak_from_this`.
  return std::shared_ptr<ShootingWorkspaceEdits>(
      new ShootingWorkspaceEdits(std::move(providers), std::move(hooks)));
}

// Null hooks become an empty set, so `hooks_` is never null and only the single hooks need
// testing.
ShootingWorkspaceEdits::ShootingWorkspaceEdits(Providers providers, std::shared_ptr<const Hooks> hooks)
    : model_(std::move(providers.model)),
      viewer_(std::move(providers.viewer)),
      thumbnails_(std::move(providers.thumbnails)),
      hooks_(hooks ? std::move(hooks) : std::make_shared<const Hooks>()),
      depthPrepareQueue_(labelledQueue(".mac.depth-prepare")),
      depthRenderQueue_(labelledQueue(".mac.depth-render")) {}

void ShootingWorkspaceEdits::adoptShootingEdits(std::map<std::string, PhotoCropGeometry> crops,
                                                std::map<std::string, KelmoraDepthEdit> depthEdits) {
  std::map<std::string, PhotoCropGeometry> stored;
  for (auto& [id, crop] : crops) {
    // A crop without a stored form is left out. The map is built aside and published in one
    // assignment.
    if (auto kept = PhotoCropGeometry::stored(crop)) stored.emplace(id, *kept);
  }
  photoCrops = std::move(stored);
  depthEdits_ = std::move(depthEdits);
}

void ShootingWorkspaceEdits::dismissShootingEdits() {
  photoCrops.set({});
  depthEdits_.clear();
  depthGestureOpen_ = false;
  depthGestureStart_.reset();
  cancelWork(shootingPreviewWork_);
  cancelWork(whiteBalanceCommit_);
  cancelWork(whiteBalanceRefresh_);
  // A white-balance change still waiting for its timer is dropped here, not written.
  pendingWhiteBalance_.reset();
  whiteBalanceDraft_ = false;
  whiteBalanceBaseline_.reset();
  whiteBalanceGestureChanged_ = false;
  clearDepthInteractionStatus();
}

// The shooting an edit of `photoID` is written into: the one under review, else the active one, and
// only when it holds the photo. A photo of neither stays edited in memory; writing it into another
// shooting would leave a stray entry there.
std::optional<UUID> ShootingWorkspaceEdits::persistTarget(const std::string& photoID) const {
  LiveShootingStore* store = model_->store();
  if (store == nullptr) return std::nullopt;
  std::optional<LiveShootingSession> shooting;
  if (auto reviewing = model_->reviewingLiveSessionID()) {
    // A reviewed shooting the store can't find gives none; there is no fallback to the active one.
    shooting = store->session(*reviewing);
  } else {
    shooting = store->currentActive();
  }
  if (!shooting || shooting->photo(photoID) == nullptr) return std::nullopt;
  return shooting->sessionID;
}

void ShootingWorkspaceEdits::cancelWork(DispatchWorkItem& item) {
  item.cancel();
  // A cancelled item stays cancelled, so the slot gets a fresh one.
  item = DispatchWorkItem();
}

void ShootingWorkspaceEdits::afterMain(DispatchWorkItem& slot, Clock::duration delay,
                                       std::function<void(ShootingWorkspaceEdits&)> work) {
  // Only the latest work in a slot runs: with a delay of 0.05 s, calls at 0 and 0.03 s lead to one
  // run, at about 0.08 s.
  slot.cancel();
  slot = DispatchWorkItem(bindWeak(weak_from_this(), std::move(work)));
  DispatchQueue::main().asyncAfter(delay, slot);
}

}  // namespace kelmora
