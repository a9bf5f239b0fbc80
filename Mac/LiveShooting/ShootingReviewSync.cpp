#include "Mac/LiveShooting/ShootingReviewSync.hpp"

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Shared/Versions/PortableShootingReview.hpp"

namespace kelmora {

ShootingReviewSync::ShootingReviewSync(LiveShootingStore& store, ShootingPhotoFlags& flags,
                                       NoteContentModified note)
    : store_(store), flags_(flags), note_(std::move(note)) {}

void ShootingReviewSync::pull() {
  // Newest first, so that the older shooting's review of a shared photo is adopted last and stays.
  for (const auto& session : store_.sessions()) {
    if (!session.reviews) continue;
    for (const auto& [photoID, review] : *session.reviews) flags_.adoptPortable(photoID, review);
  }
}

void ShootingReviewSync::push() {
  const auto changes = flags_.changesSince(flagSerial_);
  flagSerial_ = changes.serial;
  std::map<UUID, Seen> seen;
  std::set<UUID> reread;
  const auto revisions = store_.shootingRevisions();  // newest first, as the adoption rule needs
  for (const auto& [id, revision, createdAt] : revisions) {
    if (auto kept = seen_.find(id); kept != seen_.end() && kept->second.revision == revision) {
      seen.insert(seen_.extract(kept));
      continue;
    }
    auto reviews = store_.shootingReviews(id);
    if (!reviews) continue;
    ++shootingReads_;
    Seen entry{reviews->revision, std::move(reviews->photoIDs), {}, std::move(reviews->reviews)};
    entry.members.insert(entry.photoIDs.begin(), entry.photoIDs.end());
    seen.emplace(id, std::move(entry));
    reread.insert(id);
  }
  seen_ = std::move(seen);
  for (const auto& revision : revisions) {
    auto it = seen_.find(revision.sessionID);
    if (it == seen_.end()) continue;
    const Seen& entry = it->second;
    if (changes.everything || reread.contains(revision.sessionID)) {
      for (const auto& id : entry.photoIDs) pushPhoto(revision.sessionID, entry, id);
    } else {
      // Unchanged since the last push, which left it agreeing with the flags: only changed marks count.
      for (const auto& id : changes.ids) {
        if (entry.members.contains(id)) pushPhoto(revision.sessionID, entry, id);
      }
    }
  }
}

void ShootingReviewSync::pushPhoto(const UUID& sessionID, const Seen& seen, const std::string& id) {
  std::optional<PortableShootingReview> current;
  if (auto it = seen.reviews.find(id); it != seen.reviews.end()) current = it->second;
  const auto record = flags_.storedRecord(id);
  if (!record) {
    // The flags never heard of this photo: its shooting's marks are the only ones, keep them.
    if (current && *current != PortableShootingReview::blank()) flags_.adoptPortable(id, *current);
    return;
  }
  const auto desired = PortableShootingReview::from(*record);
  if (current ? *current == desired : desired == PortableShootingReview::blank()) return;
  // The store checks again under its lock against the live shooting; a shooting gone meanwhile is
  // skipped.
  if (auto at = store_.edits().setReview(sessionID, id, desired); at && note_) note_({id}, *at);
}

}  // namespace kelmora
