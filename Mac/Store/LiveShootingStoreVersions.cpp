// The store's render queries and presets.
#include <algorithm>
#include <set>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Presets/ShootingPresetEngine.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionOperations.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// Copies the entry out, so the result stays valid after the map changes. A missing map and a
// missing key both give none.
template <class T>
std::optional<T> entryOf(const PhotoKeyedMap<T>& map, std::string_view photoID) {
  if (!map) return std::nullopt;
  auto it = map->find(std::string(photoID));
  if (it == map->end()) return std::nullopt;
  return it->second;
}

bool holdsPhoto(const LiveShootingSession& session, std::string_view photoID) {
  return std::any_of(session.photos.begin(), session.photos.end(),
                     [&](const auto& photo) { return photo.photoID == photoID; });
}

}  // namespace

namespace {

// A copy of the shooting that holds the photo: the given one, or the first loaded one.
template <class Sessions>
std::optional<LiveShootingSession> holderOf(const Sessions& sessions, std::string_view photoID,
                                            const std::optional<UUID>& sessionID) {
  // A given session is binding: if it is unknown or lacks the photo the answer is none, even when
  // another session holds that photo.
  if (sessionID) {
    auto it = sessions.find(*sessionID);
    if (it == sessions.end() || !holdsPhoto(it->second, photoID)) return std::nullopt;
    return it->second;
  }
  // If two sessions hold the same photoID, the first in the map's iteration order is taken.
  for (const auto& [id, session] : sessions) {
    if (holdsPhoto(session, photoID)) return session;
  }
  return std::nullopt;
}

}  // namespace

// The extension is checked before the lock is taken, so raw files and unsupported formats return
// without touching the sessions.
std::optional<ShootingRenderedWhiteBalance> LiveShootingStore::renderedCorrection(
    std::string_view photoID, std::string_view filename, const std::optional<UUID>& sessionID) const {
  const std::string ext = ShootingMediaRules::lowercasedExtension(filename);
  if (ShootingMediaRules::isRawExtension(ext)) return std::nullopt;
  // heif joins heic: the white-balance surface offers the rendered shift for it, so it must apply too.
  if (ext != "heic" && ext != "heif" && ext != "jpg" && ext != "jpeg") return std::nullopt;
  std::optional<LiveShootingSession> holder;
  {
    // The lock covers only the lookup and the copy; the correction is worked out afterwards from
    // that copy, which other threads cannot change.
    std::lock_guard lock(mutex_);
    holder = holderOf(sessions_, photoID, sessionID);
  }
  if (!holder) return std::nullopt;
  return ShootingRenderedWhiteBalanceResolution::correction(
      holder->renderedWhiteBalance, entryOf(holder->renderedWhiteBalanceOverrides, photoID));
}

// Unlike renderedCorrection, this does not stop when no session holds the photo: the request is
// then made with no develop settings and a white balance resolved from two absent values.
std::optional<ShootingRawRenderRequest> LiveShootingStore::rawRenderRequest(
    std::string_view photoID, std::string_view filename, int maxPixel, bool draft, bool nativeResolution,
    const std::optional<UUID>& sessionID) const {
  std::optional<LiveShootingSession> holder;
  {
    std::lock_guard lock(mutex_);
    holder = holderOf(sessions_, photoID, sessionID);
  }
  std::optional<ShootingWhiteBalance> shooting;
  std::optional<ShootingWhiteBalance> override;
  std::optional<ShootingDevelopSettings> develop;
  if (holder) {
    shooting = holder->whiteBalance;
    // The photo's own entry is passed on beside the session's value, and the choice between them
    // is left to effective().
    override = entryOf(holder->whiteBalanceOverrides, photoID);
    develop = entryOf(holder->developSettings, photoID);
  }
  const ShootingWhiteBalance effective = ShootingWhiteBalanceResolution::effective(shooting, override);
  return ShootingRawRenderRequest::make(filename, effective, maxPixel, draft, nativeResolution, develop);
}

// False means the session is unknown or being removed, and nothing has changed.
bool LiveShootingStore::applyShootingPreset(const UUID& sessionID, const ShootingPreset& preset) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end() || removing_.contains(sessionID)) return false;
  // The preset works on a copy, so an exception thrown on the way leaves the stored session as it
  // was.
  LiveShootingSession copy = it->second;
  ShootingPresetEngine::apply(preset, copy, Date::now().wholeSeconds());
  // The file keeps whole seconds; so does the record in memory, or it would differ from its own file.
  if (copy.attributes) {
    // This covers every attribute and value in the session, including those that were there before
    // the preset.
    for (auto& attribute : *copy.attributes) {
      attribute.createdAt = attribute.createdAt.wholeSeconds();
      for (auto& value : attribute.values) value.createdAt = value.createdAt.wholeSeconds();
    }
  }
  // Memory is updated before the copy is moved into the write; in the opposite order a moved-from
  // session would be stored.
  sessions_[sessionID] = copy;
  (void)persistUnlocked(std::move(copy));
  // True says the preset was applied in memory; the outcome of the write is not part of the
  // result.
  return true;
}

}  // namespace kelmora
