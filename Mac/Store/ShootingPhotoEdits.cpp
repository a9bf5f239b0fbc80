// The photos' edits and white balance, the render queries that read them, and the preset of a new
// shooting.
#include "Mac/Store/ShootingPhotoEdits.hpp"

#include <algorithm>
#include <set>

#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Presets/ShootingPresetEngine.hpp"
#include "Shared/Session/LiveShootingSessionEdits.hpp"
#include "Shared/Versions/PortableShootingReview.hpp"

namespace kelmora {

namespace {

// Gives a copy of the photo's entry. An absent map and a missing key both give none, so the render
// queries treat a shooting without overrides and a photo without one alike.
template <class T>
std::optional<T> entryOf(const PhotoKeyedMap<T>& map, std::string_view photoID) {
  if (!map) return std::nullopt;
  auto it = map->find(std::string(photoID));
  if (it == map->end()) return std::nullopt;
  return it->second;
}

// Walks the photo list, so a lookup by holderOf without a shooting ID can cost a pass over the
// photos of every loaded shooting.
bool holdsPhoto(const LiveShootingSession& session, std::string_view photoID) {
  return std::any_of(session.photos.begin(), session.photos.end(),
                     [&](const auto& photo) { return photo.photoID == photoID; });
}

}  // namespace

// `change` runs with the store's lock held and gets a reference into the store's own record, so it
// should stay short and must not keep that reference. Nothing is rolled back here: a `change` that
// reports anything but `changed` must have left the record untouched, or memory would differ from
// the file with no write to follow.
template <class Change>
std::optional<Date> ShootingPhotoEdits::mutate(const UUID& sessionID, const std::string* stampPhotoID,
                                               Change&& change) {
  MutexLock lock(records_.mutex());
  LiveShootingSession* session = records_.sessionUnlocked(sessionID);
  // Callers cannot tell the refusals apart: an unknown shooting, one being removed and an edit
  // without effect all give none.
  if (session == nullptr || records_.removingUnlocked(sessionID)) return std::nullopt;
  // Changed in place: every change leaves the record as it was unless it reports `changed`, so no copy
  // of a large shooting is needed for a refusal.
  if (change(*session) != ShootingEditOutcome::changed) return std::nullopt;
  // One value serves the photo's stamp, updatedAt and the result, so the caller holds exactly the
  // time that was stored. It is in whole seconds because the file keeps no finer time.
  const Date now = Date::now().wholeSeconds();
  // Comes after the change, so a refused edit leaves the photo's time alone. An ID that names no
  // photo, which a review may have, stamps nothing, yet updatedAt still moves and the record is
  // written.
  if (stampPhotoID != nullptr) stampContentModified(*session, *stampPhotoID, now);
  session->updatedAt = now;
  writer_.writeStoredSoonUnlocked(sessionID);
  return now;
}

// Passing the photo ID asks mutate for the content stamp. The lambda may capture the arguments by
// reference because mutate runs it before returning and does not store it.
std::optional<Date> ShootingPhotoEdits::setEdit(const UUID& sessionID, const std::string& photoID,
                                                const std::optional<PortableDepthEdit>& edit) {
  return mutate(sessionID, &photoID,
                [&](auto& s) { return LiveShootingSessionEdits::setDepthEdit(s, photoID, edit); });
}

std::optional<Date> ShootingPhotoEdits::setCrop(const UUID& sessionID, const std::string& photoID,
                                                const std::optional<PhotoCropGeometry>& crop) {
  return mutate(sessionID, &photoID,
                [&](auto& s) { return LiveShootingSessionEdits::setCrop(s, photoID, crop); });
}

std::optional<Date> ShootingPhotoEdits::setDevelopSettings(
    const UUID& sessionID, const std::string& photoID,
    const std::optional<ShootingDevelopSettings>& settings) {
  return mutate(sessionID, &photoID,
                [&](auto& s) { return LiveShootingSessionEdits::setDevelopSettings(s, photoID, settings); });
}

// No photo is stamped, as the value belongs to the whole shooting; only updatedAt moves.
std::optional<Date> ShootingPhotoEdits::setShootingWhiteBalance(
    const UUID& sessionID, const std::optional<ShootingWhiteBalance>& balance) {
  return mutate(sessionID, nullptr,
                [&](auto& s) { return LiveShootingSessionEdits::setShootingWhiteBalance(s, balance); });
}

// Names a photo but passes no stamp: unlike a crop or develop change, a white balance override
// leaves contentModifiedAt as it was.
std::optional<Date> ShootingPhotoEdits::setPhotoWhiteBalance(
    const UUID& sessionID, const std::string& photoID, const std::optional<ShootingWhiteBalance>& balance) {
  return mutate(sessionID, nullptr,
                [&](auto& s) { return LiveShootingSessionEdits::setPhotoWhiteBalance(s, photoID, balance); });
}

// Held apart from the RAW white balance: renderedCorrection reads this value, rawRenderRequest the
// other, so setting one does not move the other.
std::optional<Date> ShootingPhotoEdits::setShootingRenderedWhiteBalance(
    const UUID& sessionID, const std::optional<ShootingRenderedWhiteBalance>& balance) {
  return mutate(sessionID, nullptr, [&](auto& s) {
    return LiveShootingSessionEdits::setShootingRenderedWhiteBalance(s, balance);
  });
}

std::optional<Date> ShootingPhotoEdits::setPhotoRenderedWhiteBalance(
    const UUID& sessionID, const std::string& photoID,
    const std::optional<ShootingRenderedWhiteBalance>& balance) {
  return mutate(sessionID, nullptr, [&](auto& s) {
    return LiveShootingSessionEdits::setPhotoRenderedWhiteBalance(s, photoID, balance);
  });
}

std::optional<Date> ShootingPhotoEdits::clearWhiteBalanceOverrides(const UUID& sessionID) {
  return mutate(sessionID, nullptr,
                [&](auto& s) { return LiveShootingSessionEdits::clearWhiteBalanceOverrides(s); });
}

// The answer is whether mutate returned a time, so false also covers an unknown shooting and one
// being removed.
bool ShootingPhotoEdits::reorderPhotos(const UUID& sessionID, const std::vector<std::string>& orderedIDs) {
  return mutate(sessionID, nullptr,
                [&](LiveShootingSession& s) {
                  std::vector<std::string> current;
                  for (const auto& photo : s.photos) current.push_back(photo.photoID);
                  // An order equal to the stored one counts as unchanged, which spares a write and
                  // leaves updatedAt alone.
                  if (current.size() != orderedIDs.size() || current == orderedIDs)
                    return ShootingEditOutcome::unchanged;
                  // With A, B, C stored, the order C, A, B passes, while A, B, D and A, A, B are
                  // refused, since their sets differ from the stored one.
                  if (std::set(current.begin(), current.end()) !=
                      std::set(orderedIDs.begin(), orderedIDs.end())) {
                    return ShootingEditOutcome::unchanged;
                  }
                  std::vector<LiveShootingPhoto> reordered;
                  for (const auto& id : orderedIDs) {
                    if (const auto* photo = s.photo(id)) reordered.push_back(*photo);
                  }
                  // Repeated stored IDs make the set test pass with a shorter list; such an order is refused.
                  if (reordered.size() != orderedIDs.size()) return ShootingEditOutcome::unchanged;
                  // The stored list is replaced only here, after the last refusal, as mutate
                  // requires.
                  s.photos = std::move(reordered);
                  return ShootingEditOutcome::changed;
                })
      .has_value();
}

// Adds the RAW and the rendered overrides: 3 of one and 2 of the other give 5, and a photo with an
// entry in both maps counts twice.
std::int64_t ShootingPhotoEdits::individualWhiteBalanceCount(const UUID& sessionID) const {
  auto shooting = records_.session(sessionID);
  if (!shooting) return 0;
  std::int64_t count = 0;
  if (shooting->whiteBalanceOverrides)
    count += static_cast<std::int64_t>(shooting->whiteBalanceOverrides->size());
  if (shooting->renderedWhiteBalanceOverrides) {
    count += static_cast<std::int64_t>(shooting->renderedWhiteBalanceOverrides->size());
  }
  return count;
}

// Copies the one entry while the lock is held, not the whole shooting as holderOf does.
std::optional<ShootingDevelopSettings> ShootingPhotoEdits::developSettings(const UUID& sessionID,
                                                                           const std::string& photoID) const {
  MutexLock lock(records_.mutex());
  const LiveShootingSession* session = records_.sessionUnlocked(sessionID);
  if (session == nullptr || !session->developSettings) return std::nullopt;
  auto entry = session->developSettings->find(photoID);
  if (entry == session->developSettings->end()) return std::nullopt;
  return entry->second;
}

std::optional<Date> ShootingPhotoEdits::setReview(const UUID& sessionID, const std::string& photoID,
                                                  const PortableShootingReview& review) {
  return mutate(sessionID, &photoID, [&](LiveShootingSession& s) {
    // An existing entry is overwritten even by a blank review, which then stays in the map as a
    // blank entry; it is not erased.
    if (s.reviews) {
      if (auto it = s.reviews->find(photoID); it != s.reviews->end()) {
        if (it->second == review) return ShootingEditOutcome::unchanged;
        it->second = review;
        return ShootingEditOutcome::changed;
      }
    }
    // An absent entry already means blank, so adding one would only move the times and cause a
    // write.
    if (review == PortableShootingReview::blank()) return ShootingEditOutcome::unchanged;
    if (!s.reviews) s.reviews.emplace();
    (*s.reviews)[photoID] = review;
    return ShootingEditOutcome::changed;
  });
}

// Returns a copy so that the callers can resolve values after the lock is released. A given
// shooting ID is binding: when that shooting lacks the photo, no other is searched.
std::optional<LiveShootingSession> ShootingPhotoEdits::holderOf(std::string_view photoID,
                                                                const std::optional<UUID>& sessionID) const {
  MutexLock lock(records_.mutex());
  if (sessionID) {
    const LiveShootingSession* session = records_.sessionUnlocked(*sessionID);
    if (session == nullptr || !holdsPhoto(*session, photoID)) return std::nullopt;
    return *session;
  }
  for (const auto& [id, session] : records_.sessionsUnlocked()) {
    if (holdsPhoto(session, photoID)) return session;
  }
  return std::nullopt;
}

std::optional<ShootingRenderedWhiteBalance> ShootingPhotoEdits::renderedCorrection(
    std::string_view photoID, std::string_view filename, const std::optional<UUID>& sessionID) const {
  const std::string ext = ShootingMediaRules::lowercasedExtension(filename);
  if (ShootingMediaRules::isRawExtension(ext)) return std::nullopt;
  // heif joins heic: the white-balance surface offers the rendered shift for it, so it must apply too.
  if (ext != "heic" && ext != "heif" && ext != "jpg" && ext != "jpeg") return std::nullopt;
  // Looked up after the extension tests, so a file that can have no shift costs neither the lock
  // nor a copy of the shooting.
  const std::optional<LiveShootingSession> holder = holderOf(photoID, sessionID);
  if (!holder) return std::nullopt;
  return ShootingRenderedWhiteBalanceResolution::correction(
      holder->renderedWhiteBalance, entryOf(holder->renderedWhiteBalanceOverrides, photoID));
}

std::optional<ShootingRawRenderRequest> ShootingPhotoEdits::rawRenderRequest(
    std::string_view photoID, std::string_view filename, int maxPixel, bool draft, bool nativeResolution,
    const std::optional<UUID>& sessionID) const {
  const std::optional<LiveShootingSession> holder = holderOf(photoID, sessionID);
  std::optional<ShootingWhiteBalance> shooting;
  std::optional<ShootingWhiteBalance> override;
  std::optional<ShootingDevelopSettings> develop;
  // All three values come from one copy taken under one lock, so an edit made meanwhile cannot mix
  // old and new values in a request. Without a holder they stay empty and the request is still
  // made.
  if (holder) {
    shooting = holder->whiteBalance;
    override = entryOf(holder->whiteBalanceOverrides, photoID);
    develop = entryOf(holder->developSettings, photoID);
  }
  const ShootingWhiteBalance effective = ShootingWhiteBalanceResolution::effective(shooting, override);
  return ShootingRawRenderRequest::make(filename, effective, maxPixel, draft, nativeResolution, develop);
}

// Works on a copy and not through mutate, then stores the result as a whole. True means that the
// record in memory has the preset; no result of the write is read here.
bool ShootingPhotoEdits::applyShootingPreset(const UUID& sessionID, const ShootingPreset& preset) {
  MutexLock lock(records_.mutex());
  LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr || records_.removingUnlocked(sessionID)) return false;
  LiveShootingSession copy = *held;
  ShootingPresetEngine::apply(preset, copy, Date::now().wholeSeconds());
  // The file keeps whole seconds; so does the record in memory, or it would differ from its own file.
  if (copy.attributes) {
    for (auto& attribute : *copy.attributes) {
      attribute.createdAt = attribute.createdAt.wholeSeconds();
      for (auto& value : attribute.values) value.createdAt = value.createdAt.wholeSeconds();
    }
  }
  *held = copy;
  // Must follow the assignment to the held record: the copy is moved from here and could no longer
  // be stored.
  writer_.persistOrKeepUnsavedUnlocked(std::move(copy));
  return true;
}

// Takes no lock and writes nothing; for a record held by the store, the caller must hold the lock
// and see to the write, as mutate does.
void ShootingPhotoEdits::stampContentModified(LiveShootingSession& session, const std::string& photoID,
                                              Date at) {
  if (auto* photo = session.photo(photoID)) photo->contentModifiedAt = at;
}

}  // namespace kelmora
