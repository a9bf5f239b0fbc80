/*
 * Changes the edits, white balance, review marks and photo order of a held shooting, and answers a
 * few questions about them. The setters hand a small change to one shared routine, which finds the
 * shooting under the store's lock, applies the change in place, stamps the dates and queues the
 * write. A returned date therefore means that the record in memory changed, not that it is on
 * disk. No date comes back for an unknown shooting, one being removed, or a change that had no
 * effect.
 */
#include <algorithm>
#include <set>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Shared/Session/LiveShootingSessionEdits.hpp"
#include "Shared/Versions/PortableShootingReview.hpp"

namespace kelmora {

// `change` runs under the non-recursive lock, so it must not call the store. It must also decide
// before it touches the record: there is no copy to go back to, and anything altered before
// reporting another outcome than `changed` would stay in memory without a stamp or a queued write.
template <class Change>
std::optional<Date> LiveShootingStore::mutate(const UUID& sessionID, const std::string* stampPhotoID,
                                              Change&& change) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end() || removing_.contains(sessionID)) return std::nullopt;
  // Changed in place: every change leaves the record as it was unless it reports `changed`, so no copy
  // of a large shooting is needed for a refusal.
  LiveShootingSession& session = it->second;
  if (change(session) != ShootingEditOutcome::changed) return std::nullopt;
  // One moment serves the photo's stamp, the shooting's `updatedAt` and the result, so the three
  // agree exactly.
  const Date now = Date::now().wholeSeconds();
  // Only changes given a photo to stamp mark its content as modified: depth edit, crop, develop
  // settings and review. White balance and order pass null and move the shooting's date alone.
  if (stampPhotoID != nullptr) stampContentModified(session, *stampPhotoID, now);
  session.updatedAt = now;
  writeStoredSoonUnlocked(sessionID);
  return now;
}

std::optional<Date> LiveShootingStore::setEdit(const UUID& sessionID, const std::string& photoID,
                                               const std::optional<PortableDepthEdit>& edit) {
  // The pointer refers to the caller's string, which outlives the call because the change is
  // applied before `mutate` returns.
  return mutate(sessionID, &photoID,
                [&](auto& s) { return LiveShootingSessionEdits::setDepthEdit(s, photoID, edit); });
}

std::optional<Date> LiveShootingStore::setCrop(const UUID& sessionID, const std::string& photoID,
                                               const std::optional<PhotoCropGeometry>& crop) {
  return mutate(sessionID, &photoID,
                [&](auto& s) { return LiveShootingSessionEdits::setCrop(s, photoID, crop); });
}

std::optional<Date> LiveShootingStore::setDevelopSettings(
    const UUID& sessionID, const std::string& photoID,
    const std::optional<ShootingDevelopSettings>& settings) {
  return mutate(sessionID, &photoID,
                [&](auto& s) { return LiveShootingSessionEdits::setDevelopSettings(s, photoID, settings); });
}

std::optional<Date> LiveShootingStore::setShootingWhiteBalance(
    const UUID& sessionID, const std::optional<ShootingWhiteBalance>& balance) {
  return mutate(sessionID, nullptr,
                [&](auto& s) { return LiveShootingSessionEdits::setShootingWhiteBalance(s, balance); });
}

std::optional<Date> LiveShootingStore::setPhotoWhiteBalance(
    const UUID& sessionID, const std::string& photoID, const std::optional<ShootingWhiteBalance>& balance) {
  // No photo is stamped although the balance belongs to one; only the shooting's date moves.
  return mutate(sessionID, nullptr,
                [&](auto& s) { return LiveShootingSessionEdits::setPhotoWhiteBalance(s, photoID, balance); });
}

std::optional<Date> LiveShootingStore::setShootingRenderedWhiteBalance(
    const UUID& sessionID, const std::optional<ShootingRenderedWhiteBalance>& balance) {
  return mutate(sessionID, nullptr, [&](auto& s) {
    return LiveShootingSessionEdits::setShootingRenderedWhiteBalance(s, balance);
  });
}

std::optional<Date> LiveShootingStore::setPhotoRenderedWhiteBalance(
    const UUID& sessionID, const std::string& photoID,
    const std::optional<ShootingRenderedWhiteBalance>& balance) {
  return mutate(sessionID, nullptr, [&](auto& s) {
    return LiveShootingSessionEdits::setPhotoRenderedWhiteBalance(s, photoID, balance);
  });
}

std::optional<Date> LiveShootingStore::clearWhiteBalanceOverrides(const UUID& sessionID) {
  return mutate(sessionID, nullptr,
                [&](auto& s) { return LiveShootingSessionEdits::clearWhiteBalanceOverrides(s); });
}

// True only when the order changed. The new list must name exactly the photos held: one that is
// missing a photo that has just arrived is refused whole and not merged.
bool LiveShootingStore::reorderPhotos(const UUID& sessionID, const std::vector<std::string>& orderedIDs) {
  return mutate(sessionID, nullptr,
                [&](LiveShootingSession& s) {
                  std::vector<std::string> current;
                  for (const auto& photo : s.photos) current.push_back(photo.photoID);
                  // The cheap tests come first. An order equal to the present one is no change, so
                  // it causes neither a new date nor a write.
                  if (current.size() != orderedIDs.size() || current == orderedIDs)
                    return ShootingEditOutcome::unchanged;
                  // Equal lengths are not enough: for stored a, b, c the list a, b, d names a
                  // stranger and a, a, b leaves out c, and both fail here. With distinct stored
                  // IDs, equal length and equal sets together prove a pure reordering.
                  if (std::set(current.begin(), current.end()) !=
                      std::set(orderedIDs.begin(), orderedIDs.end())) {
                    return ShootingEditOutcome::unchanged;
                  }
                  // Built aside, so the refusal below still leaves the stored photos untouched, as
                  // `mutate` requires.
                  std::vector<LiveShootingPhoto> reordered;
                  for (const auto& id : orderedIDs) {
                    if (const auto* photo = s.photo(id)) reordered.push_back(*photo);
                  }
                  // Repeated stored IDs make the set test pass with a shorter list; such an order is refused.
                  if (reordered.size() != orderedIDs.size()) return ShootingEditOutcome::unchanged;
                  s.photos = std::move(reordered);
                  return ShootingEditOutcome::changed;
                })
      .has_value();
}

// Counts entries, not photos: 2 overrides and 3 rendered overrides give 5, and a photo found in
// both maps counts twice. It takes the lock through `session`, so it must not be called with the
// lock held.
std::int64_t LiveShootingStore::individualWhiteBalanceCount(const UUID& sessionID) const {
  auto shooting = session(sessionID);
  if (!shooting) return 0;
  std::int64_t count = 0;
  if (shooting->whiteBalanceOverrides)
    count += static_cast<std::int64_t>(shooting->whiteBalanceOverrides->size());
  if (shooting->renderedWhiteBalanceOverrides) {
    count += static_cast<std::int64_t>(shooting->renderedWhiteBalanceOverrides->size());
  }
  return count;
}

// Returns a copy taken under the lock. None covers an unknown shooting, one without any develop
// settings and a photo without an entry; a shooting being removed still answers.
std::optional<ShootingDevelopSettings> LiveShootingStore::developSettings(const UUID& sessionID,
                                                                          const std::string& photoID) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end() || !it->second.developSettings) return std::nullopt;
  auto entry = it->second.developSettings->find(photoID);
  if (entry == it->second.developSettings->end()) return std::nullopt;
  return entry->second;
}

std::optional<Date> LiveShootingStore::setReview(const UUID& sessionID, const std::string& photoID,
                                                 const PortableShootingReview& review) {
  return mutate(sessionID, &photoID, [&](LiveShootingSession& s) {
    if (s.reviews) {
      if (auto it = s.reviews->find(photoID); it != s.reviews->end()) {
        // Marking a photo with the review it already has keeps its dates and causes no write.
        if (it->second == review) return ShootingEditOutcome::unchanged;
        // A blank review replaces an existing entry and does not erase it, so the photo keeps an
        // entry that says blank.
        it->second = review;
        return ShootingEditOutcome::changed;
      }
    }
    // Without an entry, blank is already what the photo stands for. Clearing a photo that was
    // never marked thus adds nothing, while clearing a marked one is a change and was handled
    // above.
    if (review == PortableShootingReview::blank()) return ShootingEditOutcome::unchanged;
    // The map is made only for the first real mark, so a shooting without marks keeps none.
    if (!s.reviews) s.reviews.emplace();
    (*s.reviews)[photoID] = review;
    return ShootingEditOutcome::changed;
  });
}

}  // namespace kelmora
