/*
 * Shows a photo's reference and changes it optimistically: each edit replaces the shown record at
 * once, asks the host to write it, and settles in written() when the answer comes. Two records are
 * kept for this, the one shown and the last one known to be on disk, with a count of writes still
 * open. Successful writes become undo steps whose target is the Journal, and undoing or redoing
 * goes through Journal::put and comes back through restored(). Answers hold the journal weakly and
 * check its owner, so one arriving after the editor is gone does nothing.
 */
#include "Mac/Crop/ShootingReferenceEditing.hpp"

#include <algorithm>
#include <utility>

#include "Platform/Undo/UndoableChange.hpp"

namespace kelmora {

// The undo steps' target: it reaches the library through the host and the editor only while the
// editor lives.
struct ShootingReferenceEditing::Journal : std::enable_shared_from_this<Journal> {
  Journal(ShootingReferenceEditingHost* h, ShootingReferenceEditing* o) : host(h), owner(o) {}
  ShootingReferenceEditingHost* host;
  ShootingReferenceEditing* owner = nullptr;

  std::optional<StandardizationReference> current(const UUID& id) const {
    if (!host) return std::nullopt;
    for (auto& reference : host->referenceCatalog())
      if (reference.id == id) return std::move(reference);
    return std::nullopt;
  }
  // Brings the library to the given state, where none means the reference should not exist. If the
  // catalog no longer lists it there is nothing to remove, and that counts as success.
  void put(const UUID& id, const std::optional<StandardizationReference>& state) {
    auto answer = [weak = weak_from_this(), id](bool done) {
      if (const auto journal = weak.lock(); journal && journal->owner) journal->owner->restored(id, done);
    };
    if (state) {
      if (!host) return answer(false);  // no library: nothing reached a disk
      return host->save(*state, std::move(answer));
    }
    if (const auto present = current(id)) return host->remove(*present, std::move(answer));
    answer(true);
  }
};

ShootingReferenceEditing::ShootingReferenceEditing(ShootingReferenceEditingHost* host)
    : host_(host), journal_(std::make_shared<Journal>(host_, this)) {}

ShootingReferenceEditing::~ShootingReferenceEditing() {
  // Cleared first, so that an answer finding the journal still held elsewhere cannot reach the
  // destroyed editor.
  journal_->owner = nullptr;
  if (UndoManager* manager = undoManager()) manager->removeAllActions(journal_.get());
}

void ShootingReferenceEditing::open(const std::string& photoID, std::optional<std::string> sourceFileName) {
  photoID_ = photoID;
  sourceFileName_ = std::move(sourceFileName);
  reference_.reset();
  const auto session = host_ ? host_->shownSession() : std::nullopt;
  if (!session) return;
  for (auto& candidate : host_->referenceCatalog()) {
    if (candidate.sourceSessionID != session || candidate.sourcePhotoID != photoID) continue;
    // The strict comparison keeps the earlier listed candidate when two have the same update time.
    if (!reference_ || reference_->updatedAt < candidate.updatedAt) reference_ = std::move(candidate);
  }
  saved_ = reference_;
}

std::optional<StandardizationReferenceEdge> ShootingReferenceEditing::edge() const {
  return reference_ ? reference_->referenceEdge : std::nullopt;
}

// Applies the edit to a copy of the shown reference, or to a new one bound to this photo and
// shooting. True means the change was accepted, not that it has reached the disk.
bool ShootingReferenceEditing::change(const std::function<void(StandardizationReference&)>& edit) {
  const auto session = host_ ? host_->shownSession() : std::nullopt;
  if (!photoID_ || !session) return false;
  const Date now = host_->now();
  StandardizationReference next;
  if (reference_) {
    next = *reference_;
  } else {
    next.id = UUID::random();
    next.name = sourceFileName_.value_or(*photoID_);
    next.createdAt = now;
    next.sourceFileName = sourceFileName_;
    next.sourceSessionID = session;
    next.sourcePhotoID = photoID_;
  }
  edit(next);
  if (reference_) {
    auto unchanged = next;
    // The time stamp is levelled before comparing, so only a real difference in content causes a
    // write and an undo step.
    unchanged.updatedAt = reference_->updatedAt;
    if (unchanged == *reference_) return true;  // nothing to write, nothing to undo
  }
  next.updatedAt = now;
  auto before = std::exchange(reference_, next);
  // Counted before the call, so an answer given during save itself still finds its write in the
  // count.
  ++pendingWrites_;
  // The photo ID is captured because another photo may be open by the time the answer arrives.
  host_->save(next, [weak = std::weak_ptr(journal_), photo = *photoID_, before = std::move(before),
                     next](bool done) mutable {
    if (const auto journal = weak.lock(); journal && journal->owner)
      journal->owner->written(photo, next.id, std::move(before), next, done);
  });
  return true;
}

void ShootingReferenceEditing::written(const std::string& photoID, const UUID& id,
                                       std::optional<StandardizationReference> before,
                                       std::optional<StandardizationReference> state, bool done) {
  --pendingWrites_;
  const bool removal = !state.has_value();
  // Recorded before the photo check: a write that succeeded stays undoable even if the editor has
  // moved to another photo.
  if (done) record(id, std::move(before));
  if (photoID_ != photoID) return;
  if (done) saved_ = std::move(state);
  // Once the writes have answered, what is shown is what the disk holds; a failure shows it at once.
  if (!done || pendingWrites_ == 0) reference_ = saved_;
  if (onWritten) onWritten(done, removal);
}

void ShootingReferenceEditing::record(const UUID& id, std::optional<StandardizationReference> before) {
  UndoManager* manager = undoManager();
  using State = std::optional<StandardizationReference>;
  UndoableChange::registerChange<Journal, State>(
      manager, journal_, undoName(), std::move(before),
      [id](Journal& journal) { return journal.current(id); },
      [id](Journal& journal, const State& state) { journal.put(id, state); });
}

void ShootingReferenceEditing::restored(const UUID& id, bool done) {
  // Taken before reopening, because undoing the edit that created the reference leaves nothing on
  // show afterwards. The check after open covers the reverse case, a reference that has just come
  // back.
  const bool shown = reference_ && reference_->id == id;
  if (!photoID_) return;
  open(*photoID_, sourceFileName_);
  if (!shown && !(reference_ && reference_->id == id)) return;
  if (onRestored) onRestored();
  if (!done && onWritten) onWritten(false, false);
}

bool ShootingReferenceEditing::setEdge(const StandardizationReferenceEdge& edge) {
  const auto stored = edge.stored();
  if (!stored) return false;
  return change([&](StandardizationReference& r) { r.referenceEdge = stored; });
}

bool ShootingReferenceEditing::setContour(const std::optional<StandardizationReferenceContour>& contour) {
  std::optional<StandardizationReferenceContour> stored;
  if (contour) {
    stored = contour->stored();
    if (!stored) return false;
  } else if (!reference_ || !reference_->contour) {
    // Clearing an outline that is not there succeeds here; going on to change() would create an
    // empty reference for a photo that has none.
    return true;
  }
  return change([&](StandardizationReference& r) {
    // The outline, its origin and its stale mark change together, so a new or removed outline
    // never keeps marks belonging to the previous one.
    r.contour = stored;
    r.contourOrigin = stored ? std::optional(StandardizationContourOrigin::lasso) : std::nullopt;
    r.contourStale.reset();
  });
}

bool ShootingReferenceEditing::setBrush(const std::optional<StandardizationReferenceBrushMask>& mask) {
  std::optional<StandardizationReferenceBrushMask> stored;
  if (mask) {
    stored = mask->validated();
    if (!stored) return false;
  } else if (!reference_ || !reference_->referenceBrush) {
    return true;
  }
  return change([&](StandardizationReference& r) { r.referenceBrush = stored; });
}

// The reference disappears from view at once. The empty state passed to written() marks the answer
// as a removal, and a failure puts saved_ back on show.
bool ShootingReferenceEditing::remove() {
  if (!reference_ || !host_ || !photoID_) return false;
  auto before = *std::exchange(reference_, std::nullopt);
  ++pendingWrites_;
  host_->remove(before, [weak = std::weak_ptr(journal_), photo = *photoID_, before](bool done) mutable {
    if (const auto journal = weak.lock(); journal && journal->owner)
      journal->owner->written(photo, before.id, before, std::nullopt, done);
  });
  return true;
}

}  // namespace kelmora
