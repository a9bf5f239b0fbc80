#include "Mac/LiveShooting/ShootingReviewSync.hpp"

#include "Mac/Store/LiveShootingStore.hpp"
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
  for (const auto& session : store_.sessions()) {
    for (const auto& photo : session.photos) {
      const std::string& id = photo.photoID;
      std::optional<PortableShootingReview> current;
      if (session.reviews) {
        if (auto it = session.reviews->find(id); it != session.reviews->end()) current = it->second;
      }
      const auto record = flags_.storedRecord(id);
      if (!record) {
        // The flags never heard of this photo: its shooting's marks are the only ones, keep them.
        if (current && *current != PortableShootingReview::blank()) flags_.adoptPortable(id, *current);
        continue;
      }
      const auto desired = PortableShootingReview::from(*record);
      if (current ? *current == desired : desired == PortableShootingReview::blank()) continue;
      // The store checks again under its lock against the live shooting; a shooting gone meanwhile is
      // skipped.
      if (auto at = store_.setReview(session.sessionID, id, desired); at && note_) note_({id}, *at);
    }
  }
}

}  // namespace kelmora
