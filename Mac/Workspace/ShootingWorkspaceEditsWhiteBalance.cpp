/*
 * Carries white balance changes from the controls to the store and the screen. A balance for the
 * whole shooting is only previewed until applyShootingWhiteBalanceToAllPhotos stores it. Changes
 * to one photo are queued as a single pending value, which a timer writes: repeatedly during a
 * drag, once more after release. A baseline taken at the start of a gesture supplies the undo
 * value and the set of affected photos, so it must be remembered before the first write and
 * dropped after the last. Draft writes refresh the open photo alone; final ones can start a
 * thumbnail job.
 */
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Develop/ShootingRawRenderThread.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Platform/Undo/UndoableChange.hpp"
#include "Shared/Develop/ShootingWhiteBalanceApplyAll.hpp"
#include "Shared/Develop/ShootingWhiteBalanceInput.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Develop/ShootingWhiteBalanceThumbTrigger.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora {

namespace {

using namespace std::chrono_literals;
namespace Action = ShootingWhiteBalanceRefresh::Action;

// Moving a slider reloads the open photo at most once per quiet period of this length.
constexpr auto kShootingPreviewQuiet = 200ms;
// Intermediate slider values are written at most this often; the final value this long after release.
constexpr auto kDraftWriteInterval = 200ms;
// Counted from the moment the final value is queued; a new draft within this time cancels the
// waiting write.
constexpr auto kFinalWriteDelay = 150ms;

// Collects what affectedIDs needs from a session. A missing override map becomes an empty one, so
// no later step has to tell the two apart.
ShootingWhiteBalanceRefresh::State refreshState(const LiveShootingSession& shooting) {
  ShootingWhiteBalanceRefresh::State state;
  for (const auto& photo : shooting.photos) state.photos.push_back({photo.photoID, photo.filename});
  state.shooting = shooting.whiteBalance;
  state.overrides = shooting.whiteBalanceOverrides.value_or(std::map<std::string, ShootingWhiteBalance>{});
  state.renderedShooting = shooting.renderedWhiteBalance;
  state.renderedOverrides =
      shooting.renderedWhiteBalanceOverrides.value_or(std::map<std::string, ShootingRenderedWhiteBalance>{});
  return state;
}

// Two changes belong together if they are of the same kind and, for one photo's balance, name the
// same photo; the values do not matter. Photo A at 5000 K and at 5600 K are one gesture, photo A
// and photo B are two. The kinds are compared first because std::get throws on a mismatch.
bool sameGesture(const PendingWhiteBalance& a, const PendingWhiteBalance& b) {
  if (a.index() != b.index()) return false;
  if (auto* photo = std::get_if<Action::PhotoOverride>(&a)) {
    return photo->photoID == std::get<Action::PhotoOverride>(b).photoID;
  }
  if (auto* photo = std::get_if<Action::RenderedPhotoOverride>(&a)) {
    return photo->photoID == std::get<Action::RenderedPhotoOverride>(b).photoID;
  }
  return true;
}

bool isShootingWide(const PendingWhiteBalance& change) {
  return std::holds_alternative<Action::Shooting>(change) ||
         std::holds_alternative<Action::RenderedShooting>(change) ||
         std::holds_alternative<Action::ApplyAll>(change);
}

// The photo's override as the baseline holds it, in the form of `change`.
PendingWhiteBalance gestureStart(const WhiteBalanceBaseline& baseline, const PendingWhiteBalance& change) {
  if (auto* photo = std::get_if<Action::PhotoOverride>(&change)) {
    std::optional<ShootingWhiteBalance> stored;
    if (auto found = baseline.state.overrides.find(photo->photoID); found != baseline.state.overrides.end()) {
      stored = found->second;
    }
    // An empty balance is a valid start: it says the photo had no override, and undo then removes
    // the one the gesture added.
    return Action::PhotoOverride{photo->photoID, stored};
  }
  // Only the two per-photo kinds may be passed in; std::get throws for any other.
  const auto& rendered = std::get<Action::RenderedPhotoOverride>(change);
  std::optional<ShootingRenderedWhiteBalance> stored;
  if (auto found = baseline.state.renderedOverrides.find(rendered.photoID);
      found != baseline.state.renderedOverrides.end()) {
    stored = found->second;
  }
  return Action::RenderedPhotoOverride{rendered.photoID, stored};
}

}  // namespace

// Shows a balance for the whole shooting without storing it. Slider values wait for the quiet
// period, a committed value is shown with no delay.
void ShootingWorkspaceEdits::previewShootingWhiteBalance(const std::optional<ShootingWhiteBalance>& balance,
                                                         bool committed) {
  shootingPreviewActive = true;
  std::optional<ShootingWhiteBalance> shown;
  // A balance that is not manual leaves `shown` empty while the preview stays active.
  // shootingPreviewActive therefore tells a preview without a manual balance from no preview at
  // all.
  if (balance && balance->isManual()) shown = balance->normalized();
  shootingPreviewBalance = shown;
  if (committed) shootingPreviewCommitShowsBusy = true;
  afterMain(shootingPreviewWork_,
            committed ? Clock::duration::zero() : Clock::duration(kShootingPreviewQuiet),
            [](ShootingWorkspaceEdits& self) {
              self.shootingPreviewWork_ = DispatchWorkItem();
              self.refreshShootingPreview();
            });
}

void ShootingWorkspaceEdits::refreshShootingPreview() {
  auto selected = model_->selectedPhotoID();
  // A photo the shooting's balance does not reach is not reloaded.
  if (!selected || !shootingPreviewApplies(*selected)) return;
  viewer_->removePreviewCacheEntry(*selected);
  refreshCommittedViewer(selected);
}

void ShootingWorkspaceEdits::discardShootingWhiteBalancePreview() {
  cancelWork(shootingPreviewWork_);
  shootingPreviewCommitShowsBusy = false;
  if (!*shootingPreviewActive) return;
  // Cleared before the viewer is refreshed: from here on shootingPreviewApplies answers false, and
  // the reload runs without the preview.
  shootingPreviewActive = false;
  shootingPreviewBalance = std::nullopt;
  if (auto selected = model_->selectedPhotoID()) {
    viewer_->removePreviewCacheEntry(*selected);
    refreshCommittedViewer(selected);
  }
}

// The preview reaches a photo only if it belongs to the session under review, is a RAW file by its
// name and has no balance of its own.
bool ShootingWorkspaceEdits::shootingPreviewApplies(const std::string& photoID) const {
  if (!*shootingPreviewActive) return false;
  auto reviewing = model_->reviewingLiveSessionID();
  LiveShootingStore* store = model_->store();
  if (!reviewing || store == nullptr) return false;
  auto shooting = store->session(*reviewing);
  if (!shooting) return false;
  const LiveShootingPhoto* photo = shooting->photo(photoID);
  if (photo == nullptr ||
      ShootingWhiteBalanceSurfaces::surface(photo->filename) != ShootingWhiteBalanceSurface::raw) {
    return false;
  }
  // A photo's own override takes precedence over the shooting's balance, so changing the latter
  // would not alter its picture.
  return !shooting->whiteBalanceOverrides || !shooting->whiteBalanceOverrides->contains(photoID);
}

// Reads the photo's own override only and does not fall back to the shooting's balance. An empty
// result can also mean that no shooting is under review.
std::optional<ShootingWhiteBalance> ShootingWorkspaceEdits::committedPhotoWhiteBalance(
    const std::string& photoID) const {
  auto reviewing = model_->reviewingLiveSessionID();
  LiveShootingStore* store = model_->store();
  if (!reviewing || store == nullptr) return std::nullopt;
  auto shooting = store->session(*reviewing);
  if (!shooting || !shooting->whiteBalanceOverrides) return std::nullopt;
  auto found = shooting->whiteBalanceOverrides->find(photoID);
  if (found == shooting->whiteBalanceOverrides->end()) return std::nullopt;
  return found->second;
}

std::optional<ShootingRenderedWhiteBalance> ShootingWorkspaceEdits::committedPhotoRenderedWhiteBalance(
    const std::string& photoID) const {
  auto reviewing = model_->reviewingLiveSessionID();
  LiveShootingStore* store = model_->store();
  if (!reviewing || store == nullptr) return std::nullopt;
  auto shooting = store->session(*reviewing);
  if (!shooting || !shooting->renderedWhiteBalanceOverrides) return std::nullopt;
  auto found = shooting->renderedWhiteBalanceOverrides->find(photoID);
  if (found == shooting->renderedWhiteBalanceOverrides->end()) return std::nullopt;
  return found->second;
}

void ShootingWorkspaceEdits::updatePhotoWhiteBalance(const std::string& photoID,
                                                     const std::optional<ShootingWhiteBalance>& balance,
                                                     bool draft) {
  // The closure is called again when undo needs the current value, so it reads the store each time
  // instead of capturing a value now.
  updatePhotoBalance(Action::PhotoOverride{photoID, balance}, draft, [this, photoID] {
    return Action::PhotoOverride{photoID, committedPhotoWhiteBalance(photoID)};
  });
}

void ShootingWorkspaceEdits::updatePhotoRenderedWhiteBalance(
    const std::string& photoID, const std::optional<ShootingRenderedWhiteBalance>& balance, bool draft) {
  updatePhotoBalance(Action::RenderedPhotoOverride{photoID, balance}, draft, [this, photoID] {
    return Action::RenderedPhotoOverride{photoID, committedPhotoRenderedWhiteBalance(photoID)};
  });
}

// One per-photo change: queued for writing; the final value of a gesture also registers an undo step
// back to the stored value it replaces.
void ShootingWorkspaceEdits::updatePhotoBalance(const PendingWhiteBalance& change, bool draft,
                                                const std::function<PendingWhiteBalance()>& before) {
  // The value to go back to is the one stored before the gesture began: by the time a drag is released
  // its intermediate values are already stored, and undo would bring back the last of them.
  std::optional<PendingWhiteBalance> previous;
  // With 5000 K stored, a drag may write 5600 K and 6100 K before it is released at 6200 K. The
  // store then holds 6100 K, but the baseline still gives 5000 K, which is what undo has to
  // restore.
  if (!draft && whiteBalanceBaseline_ && sameGesture(whiteBalanceBaseline_->gesture, change)) {
    previous = gestureStart(*whiteBalanceBaseline_, change);
  } else if (!draft) {
    previous = before();
  }
  // Comes after the previous value is taken, because queueing replaces the baseline when it
  // belongs to another gesture.
  queueWhiteBalance(change, draft);
  // Nothing is written without a shooting under review, so there is nothing to undo either.
  if (draft || !model_->reviewingLiveSessionID()) return;
  // `previous` is set here, as drafts have returned already. It has the same kind as `change`,
  // which std::get relies on. A drag that ends where it began compares equal and leaves no undo
  // step.
  const bool unchanged = std::visit(
      [&](const auto& now) {
        using T = std::decay_t<decltype(now)>;
        if constexpr (std::is_same_v<T, Action::PhotoOverride> ||
                      std::is_same_v<T, Action::RenderedPhotoOverride>) {
          return std::get<T>(*previous).balance == now.balance;
        } else {
          // The other kinds count as unchanged, so no undo step is registered for them.
          return true;
        }
      },
      change);
  if (unchanged || applyingUndo_) return;
  UndoManager* manager = model_->undoManager();
  UndoableChange::registerChange<ShootingWorkspaceEdits, PendingWhiteBalance>(
      manager, shared_from_this(), L::text("undo.whiteBalance"), *previous,
      [before](ShootingWorkspaceEdits&) { return before(); },
      [](ShootingWorkspaceEdits& self, const PendingWhiteBalance& value) {
        // The value goes back through the normal update as a final one and is written after the
        // usual delay. The flag stops that update from registering another step.
        self.applyingUndo_ = true;
        if (auto* photo = std::get_if<Action::PhotoOverride>(&value)) {
          self.updatePhotoWhiteBalance(photo->photoID, photo->balance, false);
        } else if (auto* rendered = std::get_if<Action::RenderedPhotoOverride>(&value)) {
          self.updatePhotoRenderedWhiteBalance(rendered->photoID, rendered->balance, false);
        }
        self.applyingUndo_ = false;
      });
}

// Stores the previewed balance for the shooting and removes the overrides of single photos, so
// that one balance holds for all. The steps depend on their order: waiting writes are dropped
// first, affected photos are worked out before the data they are derived from changes, and a
// single thumbnail job covers both changes.
void ShootingWorkspaceEdits::applyShootingWhiteBalanceToAllPhotos() {
  auto reviewing = model_->reviewingLiveSessionID();
  LiveShootingStore* store = model_->store();
  if (!reviewing || store == nullptr) return;
  auto shooting = store->session(*reviewing);
  if (!shooting) return;
  std::set<std::string> overridden;
  for (const auto& [id, _] :
       shooting->whiteBalanceOverrides.value_or(std::map<std::string, ShootingWhiteBalance>{})) {
    overridden.insert(id);
  }
  for (const auto& [id, _] : shooting->renderedWhiteBalanceOverrides.value_or(
           std::map<std::string, ShootingRenderedWhiteBalance>{})) {
    overridden.insert(id);
  }
  const bool previewWasActive = *shootingPreviewActive;
  // With neither a preview nor an override there is nothing to apply, and waiting writes are left
  // to run.
  if (!previewWasActive && overridden.empty()) return;

  cancelWork(shootingPreviewWork_);
  shootingPreviewCommitShowsBusy = false;
  // A photo's write still waiting here would land after the overrides are cleared and give that
  // photo one again.
  cancelWork(whiteBalanceCommit_);
  cancelWork(whiteBalanceRefresh_);
  whiteBalanceDraft_ = false;
  pendingWhiteBalance_.reset();

  std::set<std::string> targets;
  if (previewWasActive) {
    // Worked out from the session as read before the write on the next line.
    targets = ShootingWhiteBalanceRefresh::affectedIDs(refreshState(*shooting),
                                                       Action::Shooting{*shootingPreviewBalance});
    store->edits().setShootingWhiteBalance(*reviewing, *shootingPreviewBalance);
  }
  shootingPreviewActive = false;
  shootingPreviewBalance = std::nullopt;
  // The caller asked the user already where overrides would be discarded.
  std::set<std::string> changed;
  // The session is read again so that it includes the balance just stored. This has to happen
  // before the overrides are cleared, while the state still shows which photos have one.
  if (auto fresh = store->session(*reviewing); fresh && !overridden.empty())
    changed = ShootingWhiteBalanceRefresh::affectedIDs(refreshState(*fresh), Action::ApplyAll{});
  auto outcome = ShootingWhiteBalanceApplyAll::outcome(true, !overridden.empty(), changed);
  if (outcome.clearsOverrides) {
    // A photo affected by both changes is in the set once, so its thumbnail is made once.
    targets.merge(outcome.refreshIDs);
    store->edits().clearWhiteBalanceOverrides(*reviewing);
  }
  // The remembered state still lists the old overrides, so the next gesture has to take a new one.
  whiteBalanceBaseline_.reset();
  whiteBalanceGestureChanged_ = false;
  whiteBalanceRevision = *whiteBalanceRevision + 1;
  startWhiteBalanceThumbJob(targets, "applyAll", previewWasActive);
}

// Gathers starting values for manual mode from four places: the current balance, the shooting's
// balance, the last manual values and the neutral point read from the file.
// ShootingManualSeed::values chooses among them. A balance that is not manual contributes nothing,
// and any of the values may be missing.
ShootingWhiteBalance ShootingWorkspaceEdits::manualWhiteBalanceSeed(
    const std::optional<ShootingWhiteBalance>& current) const {
  std::optional<double> currentTemperature, currentTint, shootingTemperature, shootingTint, lastTemperature,
      lastTint;
  if (current && current->isManual()) {
    currentTemperature = current->temperatureKelvin;
    currentTint = current->tint;
  }
  auto reviewing = model_->reviewingLiveSessionID();
  LiveShootingStore* store = model_->store();
  if (reviewing && store != nullptr) {
    if (auto shooting = store->session(*reviewing)) {
      if (shooting->whiteBalance && shooting->whiteBalance->isManual()) {
        shootingTemperature = shooting->whiteBalance->temperatureKelvin;
        shootingTint = shooting->whiteBalance->tint;
      }
      lastTemperature = shooting->lastManualTemperatureKelvin;
      lastTint = shooting->lastManualTint;
    }
  }
  const auto [temperature, tint] = ShootingManualSeed::values(
      currentTemperature, currentTint, shootingTemperature, shootingTint, lastTemperature, lastTint,
      *suggestedFileNeutralTemperature, *suggestedFileNeutralTint);
  return ShootingWhiteBalance::manual(temperature, tint);
}

namespace {

// Created on first use and shared by every caller, so neutral readings for different photos go to
// the same thread.
ShootingRawRenderThread& fileNeutralThread() {
  static ShootingRawRenderThread thread("kelmora.rawNeutral");
  return thread;
}

}  // namespace

// `done` runs on the thread of the neutral readings, not on the main queue.
void ShootingWorkspaceEdits::afterFileNeutralReads(std::function<void()> done) {
  fileNeutralThread().submit(std::move(done));
}

void ShootingWorkspaceEdits::refreshFileNeutral(const std::string& photoID, const std::string& path) {
  // Cleared at once, so the previous photo's neutral is not offered while the new one is being
  // read. It stays empty for files that are not RAW, for missing files and when the reading fails.
  suggestedFileNeutralTemperature = std::nullopt;
  suggestedFileNeutralTint = std::nullopt;
  if (!ShootingMediaRules::isRawFilename(path)) return;
  if (!model_->photoFileExists(photoID, path)) return;
  // The probe waits in the RAW scheduler, so it runs on a thread of its own; a newer selection
  // makes its answer stale.
  const std::int64_t generation = fileNeutralGeneration_.load();
  const std::weak_ptr<ShootingWorkspaceEdits> weak = weak_from_this();
  fileNeutralThread().submit([weak, photoID, path, generation] {
    // The weak pointer keeps a waiting probe from holding the workspace alive; a workspace that is
    // gone counts as stale. The same test is handed to fileNeutral for use during the reading.
    const auto stale = [weak, generation] {
      const auto self = weak.lock();
      return !self || self->fileNeutralGeneration_ != generation;
    };
    // A probe may have waited behind others, so an outdated one ends before it touches the file.
    if (stale()) return;
    const auto neutral = ShootingRawDevelopment::fileNeutral(path, photoID, generation, stale);
    if (!neutral) return;
    weakAsync(DispatchQueue::main(), weak, [=](ShootingWorkspaceEdits& self) {
      // Tested again on the main queue, because the selection can change between the end of the
      // reading and this call.
      if (self.fileNeutralGeneration_ != generation) return;
      self.suggestedFileNeutralTemperature = neutral->temperature;
      self.suggestedFileNeutralTint = neutral->tint;
    });
  });
}

// The order matters: the baseline is taken while the store still holds the old values, and the
// pending value is in place before a timer is armed to write it.
void ShootingWorkspaceEdits::queueWhiteBalance(const PendingWhiteBalance& change, bool draft) {
  if (!model_->reviewingLiveSessionID()) return;
  rememberWhiteBalanceBaseline(change);
  whiteBalanceDraft_ = draft;
  // Only the newest value is kept. Ten slider values within one 200 ms interval lead to one write,
  // that of the tenth.
  pendingWhiteBalance_ = change;
  scheduleWhiteBalanceRefresh(!draft);
}

void ShootingWorkspaceEdits::rememberWhiteBalanceBaseline(const PendingWhiteBalance& change) {
  auto reviewing = model_->reviewingLiveSessionID();
  LiveShootingStore* store = model_->store();
  if (!reviewing || store == nullptr) return;
  auto shooting = store->session(*reviewing);
  if (!shooting) return;
  // Later values of a gesture keep the first baseline. Taking it again would capture drafts
  // already written, and undo would return to one of them.
  if (whiteBalanceBaseline_ && sameGesture(whiteBalanceBaseline_->gesture, change)) return;
  // Records whether any write of the current gesture has changed the store, so it starts anew with
  // each baseline.
  whiteBalanceGestureChanged_ = false;
  whiteBalanceBaseline_ = WhiteBalanceBaseline{refreshState(*shooting), change};
}

void ShootingWorkspaceEdits::scheduleWhiteBalanceRefresh(bool immediate) {
  if (immediate) {
    // The final value replaces the pending draft, so the draft timer has nothing left to write.
    cancelWork(whiteBalanceRefresh_);
    afterMain(whiteBalanceCommit_, kFinalWriteDelay, [](ShootingWorkspaceEdits& self) {
      self.whiteBalanceCommit_ = DispatchWorkItem();
      self.applyWhiteBalanceRefresh();
    });
    return;
  }
  cancelWork(whiteBalanceCommit_);
  if (whiteBalanceRefresh_) return;  // the armed timer writes the newest pending value
  afterMain(whiteBalanceRefresh_, kDraftWriteInterval, [](ShootingWorkspaceEdits& self) {
    // Emptied before the timer is armed again below, since a filled slot is taken for an armed
    // timer.
    self.whiteBalanceRefresh_ = DispatchWorkItem();
    self.applyWhiteBalanceRefresh();
    // The timer keeps running as long as the gesture is a draft, even if the slider rests; a round
    // with no pending value writes nothing. It stops when a final value clears whiteBalanceDraft_.
    if (self.whiteBalanceDraft_) self.scheduleWhiteBalanceRefresh(false);
  });
}

// Writes the pending value and decides what to redraw. In a draft the baseline stays for the
// writes to come; a final call drops it on both paths, which ends the gesture.
void ShootingWorkspaceEdits::applyWhiteBalanceRefresh() {
  whiteBalanceRefresh_ = DispatchWorkItem();
  std::set<std::string> targets;
  auto reviewing = model_->reviewingLiveSessionID();
  LiveShootingStore* store = model_->store();
  const std::optional<PendingWhiteBalance> pending = pendingWhiteBalance_;
  bool written = false;
  if (reviewing && store != nullptr && pending) {
    // Has to come before the write: for ApplyAll the affected photos are found through overrides
    // that the write removes.
    targets = whiteBalanceRefreshTargets(pending);
    if (std::holds_alternative<Action::ApplyAll>(*pending)) {
      written = store->edits().clearWhiteBalanceOverrides(*reviewing).has_value();
    } else {
      written = writeWhiteBalance(*pending, *reviewing);
    }
    pendingWhiteBalance_.reset();
    if (written) whiteBalanceRevision = *whiteBalanceRevision + 1;
  }
  // Made before the flag below is updated, so the trigger can tell this write from earlier ones of
  // the gesture. If the store reports no write at release because the last draft had the same
  // value, the flag still shows that the thumbnails may be behind.
  const auto trigger =
      ShootingWhiteBalanceThumbTrigger::make(whiteBalanceDraft_, written, whiteBalanceGestureChanged_);
  if (written) whiteBalanceGestureChanged_ = true;
  if (whiteBalanceDraft_) {
    if (trigger.updatesOpenPhoto) refreshDraftViewer(targets);
    return;
  }
  if (!trigger.updatesThumbnails) {
    whiteBalanceBaseline_.reset();
    return;
  }
  whiteBalanceBaseline_.reset();
  whiteBalanceGestureChanged_ = false;
  const bool wide = pending && isShootingWide(*pending);
  startWhiteBalanceThumbJob(targets, wide ? "shootingEdit" : "photoEdit", false);
}

// True only if the store reports a change; without a store it is false.
bool ShootingWorkspaceEdits::writeWhiteBalance(const PendingWhiteBalance& change, const UUID& sessionID) {
  LiveShootingStore* store = model_->store();
  if (store == nullptr) return false;
  return std::visit(
      [&](const auto& write) -> bool {
        using T = std::decay_t<decltype(write)>;
        if constexpr (std::is_same_v<T, Action::Shooting>) {
          return store->edits().setShootingWhiteBalance(sessionID, write.balance).has_value();
        } else if constexpr (std::is_same_v<T, Action::PhotoOverride>) {
          return store->edits().setPhotoWhiteBalance(sessionID, write.photoID, write.balance).has_value();
        } else if constexpr (std::is_same_v<T, Action::RenderedShooting>) {
          return store->edits().setShootingRenderedWhiteBalance(sessionID, write.balance).has_value();
        } else if constexpr (std::is_same_v<T, Action::RenderedPhotoOverride>) {
          return store->edits()
              .setPhotoRenderedWhiteBalance(sessionID, write.photoID, write.balance)
              .has_value();
        } else {
          return false;  // applyAll clears the overrides in the refresh instead
        }
      },
      change);
}

// A change other than ApplyAll is measured against the state before the gesture, not the present
// one, which the gesture's own drafts have already altered. Without a baseline no photo is
// affected.
std::set<std::string> ShootingWorkspaceEdits::whiteBalanceRefreshTargets(
    const std::optional<PendingWhiteBalance>& change) const {
  if (!change) return {};
  if (std::holds_alternative<Action::ApplyAll>(*change)) {
    auto reviewing = model_->reviewingLiveSessionID();
    LiveShootingStore* store = model_->store();
    if (reviewing && store != nullptr) {
      if (auto shooting = store->session(*reviewing)) {
        // ApplyAll looks at the session as it is now, because the overrides to be removed are
        // those present at this moment.
        return ShootingWhiteBalanceRefresh::affectedIDs(refreshState(*shooting), *change);
      }
    }
  }
  if (!whiteBalanceBaseline_) return {};
  return ShootingWhiteBalanceRefresh::affectedIDs(whiteBalanceBaseline_->state, *change);
}

void ShootingWorkspaceEdits::refreshDraftViewer(const std::set<std::string>& photoIDs) {
  auto selected = model_->selectedPhotoID();
  if (!selected || !photoIDs.contains(*selected)) return;
  // The cached preview was made with the previous balance and would otherwise be found again by
  // the reload.
  viewer_->removePreviewCacheEntry(*selected);
  refreshCommittedViewer(selected);
}

// Reloads one photo in the viewer and keeps the picture on screen until the new one arrives.
// Callers remove its preview cache entry first. A photo that is not in the filmstrip is ignored.
void ShootingWorkspaceEdits::refreshCommittedViewer(const std::optional<std::string>& photoID) {
  if (!photoID) return;
  const ShootingFilmstripItem* item = nullptr;
  for (const auto& candidate : model_->filmstripItems()) {
    if (candidate.id == *photoID) {
      item = &candidate;
      break;
    }
  }
  if (item == nullptr) return;
  const std::string path = item->path;
  // The final mark is withdrawn only if the picture on screen is this photo's.
  if (viewer_->largePreviewToken() == *photoID) viewer_->setLargePreviewIsFinal(false);
  // The loading state is for an empty viewer; a picture already shown keeps its tier.
  if (!viewer_->largePreview()) viewer_->setViewerPreviewTier(ShootingPreviewTier::loadingLargePreview);
  // An inspection preview counts as well as active zoom, since either means the original
  // resolution is in use and has to be loaded again.
  const bool native = viewer_->nativeZoomDemandActive() || viewer_->inspectionPreview();
  if (native) viewer_->setLoadingOriginalResolution(true);
  viewer_->queueLargePreview(*photoID, path, true, true);
}

}  // namespace kelmora
