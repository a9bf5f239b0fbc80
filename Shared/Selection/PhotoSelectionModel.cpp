/*
 * Runs one culling screen on top of the stateless selection engine. Loading fetches photos and
 * workspace together, brings the culling in line with the photos, and saves only if that altered
 * something. User operations check the mode, let the engine compute a new workspace value and pass
 * it to `apply`, which stores, saves, derives the mode and notifies. The mode follows from photos
 * and cursor; only the choice between comparing and paused comes from the caller. Thumbnail slots
 * are counted separately from all this.
 */
#include "Shared/Selection/PhotoSelectionModel.hpp"

#include <algorithm>

namespace kelmora {

using Mode = PhotoSelectionModelState::Mode;

PhotoSelectionModelState::PhotoSelectionModelState(std::string groupKey, std::optional<UUID> groupID,
                                                   PhotoComparisonFilterSpec filter, LoadPhotos loadPhotos,
                                                   SaveWorkspace saveWorkspace)
    : groupKey_(std::move(groupKey)),
      groupID_(std::move(groupID)),
      comparisonFilter_(std::move(filter)),
      loadPhotos_(std::move(loadPhotos)),
      saveWorkspace_(std::move(saveWorkspace)) {}

// Looks in the loaded workspace, so the answer is false until a load has brought the comparison
// in.
bool PhotoSelectionModelState::isComparison() const {
  return workspace_.comparisons.contains(groupKey_);
}

PhotoIDList PhotoSelectionModelState::orderedIDs() const {
  PhotoIDList ids;
  ids.reserve(photos_.size());
  for (const auto& photo : photos_) ids.push_back(photo.id);
  return ids;
}

std::optional<std::string> PhotoSelectionModelState::favoriteID() const {
  const PhotoSelectionCursor* cursor = workspace_.cursor(groupKey_);
  if (cursor == nullptr) return std::nullopt;
  return cursor->favoriteID;
}

std::optional<std::string> PhotoSelectionModelState::challengerID() const {
  return PhotoSelectionEngine::challengerID(groupKey_, workspace_);
}

PhotoSelectionProgress PhotoSelectionModelState::progress() const {
  return PhotoSelectionEngine::progress(groupKey_, workspace_);
}

PhotoIDList PhotoSelectionModelState::pendingNewIDs() const {
  return PhotoSelectionEngine::pendingNewIDs(groupKey_, orderedIDs(), workspace_);
}

// The flag is set before loading, so a `prepare` called from `onChange` during that load returns
// at once.
void PhotoSelectionModelState::prepare(Date now) {
  if (didPrepare_) return;
  didPrepare_ = true;
  load(now);
}

void PhotoSelectionModelState::reload(Date now) {
  didPrepare_ = true;
  load(now);
}

void PhotoSelectionModelState::load(Date now) {
  PhotoSelectionLoad loaded = loadPhotos_ ? loadPhotos_(comparisonFilter_, groupID_) : PhotoSelectionLoad{};
  photos_ = std::move(loaded.photos);
  excludedVideos_ = loaded.excludedVideos;
  const PhotoIDList ids = orderedIDs();
  matchingCandidateIDs_ = ids;
  // Copied before the move below, as the reference for deciding whether anything needs saving.
  const PhotoSelectionWorkspace stored = loaded.workspace;
  PhotoSelectionWorkspace next = std::move(loaded.workspace);
  if (next.comparisons.contains(groupKey_)) {
    // A comparison keeps every photo that ever took part, also one that stopped matching its filter.
    PhotoSelectionEngine::recordParticipants(groupKey_, ids, next, now);
  } else if (next.cursor(groupKey_) != nullptr) {
    next = PhotoSelectionEngine::repair(groupKey_, ids, std::move(next), now);
  }
  // Looked up again because `repair` removes the cursor when no photos are left.
  if (next.cursor(groupKey_) != nullptr) {
    next = PhotoSelectionEngine::absorbArrivals(groupKey_, ids, std::move(next), now);
  }
  workspace_ = std::move(next);
  if (!(workspace_ == stored) && saveWorkspace_) saveWorkspace_(workspace_);
  // A culling found running is shown paused until the user resumes it; a reload keeps the comparison.
  mode_ = derivedMode(mode_ == Mode::compare ? std::optional(Mode::compare) : std::nullopt);
  // Runs before the notification, so observers don't find images of photos that have left the
  // screen.
  photosChanged();
  changed();
}

// The photo count outranks the cursor: a running culling with one photo left gives `lone`, not
// `compare`. `wanted` matters only once a running round with a challenger is found, so deciding
// the last challenger ends in `finished` although `compare` was asked for.
Mode PhotoSelectionModelState::derivedMode(std::optional<Mode> wanted) const {
  if (photos_.empty()) return Mode::empty;
  if (photos_.size() == 1) return Mode::lone;
  const PhotoSelectionCursor* cursor = workspace_.cursor(groupKey_);
  if (cursor == nullptr) return Mode::ready;
  if (cursor->phase != PhotoSelectionPhase::running) return Mode::finished;
  if (!challengerID()) return Mode::finished;
  return wanted == Mode::compare ? Mode::compare : Mode::paused;
}

void PhotoSelectionModelState::apply(PhotoSelectionWorkspace next, std::optional<Mode> wanted) {
  // The engine returns an equal workspace when it declines an operation, so this comparison
  // prevents a needless save. Pausing and resuming pass the workspace unchanged and alter the mode
  // alone.
  const bool workspaceChanged = !(next == workspace_);
  if (workspaceChanged) {
    workspace_ = std::move(next);
    if (saveWorkspace_) saveWorkspace_(workspace_);
  }
  const Mode mode = derivedMode(wanted);
  if (!workspaceChanged && mode == mode_) return;
  mode_ = mode;
  changed();
}

void PhotoSelectionModelState::changed() {
  if (onChange) onChange();
}

void PhotoSelectionModelState::start(Date now) {
  // Starting while paused is allowed too and replaces the waiting culling.
  if (mode_ != Mode::ready && mode_ != Mode::finished && mode_ != Mode::paused) return;
  apply(PhotoSelectionEngine::start(groupKey_, groupID_, orderedIDs(), workspace_, now), Mode::compare);
}

void PhotoSelectionModelState::resume() {
  if (mode_ != Mode::paused) return;
  apply(workspace_, Mode::compare);
}

void PhotoSelectionModelState::pause() {
  if (mode_ != Mode::compare) return;
  apply(workspace_, Mode::paused);
}

void PhotoSelectionModelState::decide(PhotoSelectionDecisionKind kind, Date now) {
  if (mode_ != Mode::compare) return;
  apply(PhotoSelectionEngine::decide(kind, groupKey_, workspace_, now), Mode::compare);
}

void PhotoSelectionModelState::undo(Date now) {
  if (mode_ != Mode::compare && mode_ != Mode::finished) return;
  apply(PhotoSelectionEngine::undo(groupKey_, workspace_, now), Mode::compare);
}

void PhotoSelectionModelState::beginNextRound(Date now) {
  if (mode_ != Mode::finished) return;
  apply(PhotoSelectionEngine::beginNextRound(groupKey_, orderedIDs(), workspace_, now), Mode::compare);
}

void PhotoSelectionModelState::includeNew(Date now) {
  if (mode_ != Mode::compare && mode_ != Mode::finished) return;
  apply(PhotoSelectionEngine::includeNew(groupKey_, orderedIDs(), workspace_, now), Mode::compare);
}

void PhotoSelectionModelState::focus(const std::string& favoriteID, Date now) {
  if (mode_ != Mode::compare) return;
  apply(PhotoSelectionEngine::focus(groupKey_, favoriteID, orderedIDs(), workspace_, now), Mode::compare);
}

void PhotoSelectionModelState::finish(Date now) {
  if (mode_ != Mode::compare && mode_ != Mode::finished && mode_ != Mode::paused) return;
  apply(PhotoSelectionEngine::finish(groupKey_, workspace_, now));
}

// Needs a cursor rather than a certain mode. With two or more photos, removing the cursor leads
// back to `ready`.
void PhotoSelectionModelState::reset(Date) {
  if (workspace_.cursor(groupKey_) == nullptr) return;
  apply(PhotoSelectionEngine::reset(groupKey_, orderedIDs(), workspace_));
}

// Each true result takes a slot that `thumbLoadEnded` must give back, also after a failed load.
// With four loads running, a fifth photo is queued, and asking for it again doesn't queue it
// twice.
bool PhotoSelectionModelState::requestThumb(const std::string& photoID) {
  if (std::find(thumbWait_.begin(), thumbWait_.end(), photoID) != thumbWait_.end()) return false;
  if (thumbInflight_ < maxThumbLoads) {
    ++thumbInflight_;
    return true;
  }
  thumbWait_.push_back(photoID);
  return false;
}

// The freed slot passes straight to the oldest waiting photo (4 to 3 and back to 4), so the caller
// starts that load without calling `requestThumb` again.
std::optional<std::string> PhotoSelectionModelState::thumbLoadEnded() {
  if (thumbInflight_ > 0) --thumbInflight_;
  if (thumbWait_.empty()) return std::nullopt;
  std::string next = std::move(thumbWait_.front());
  thumbWait_.pop_front();
  ++thumbInflight_;
  return next;
}

// `insert` reports true only for a new ID. The set outlives reloads, so a photo gets one retry per
// model object.
bool PhotoSelectionModelState::shouldRetryGalleryThumb(const std::string& photoID) {
  return galleryThumbRetries_.insert(photoID).second;
}

}  // namespace kelmora
