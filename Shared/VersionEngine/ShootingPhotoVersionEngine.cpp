// The version operations over one shooting record, and what the viewer shows for a version.
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>

#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::ShootingPhotoVersionEngine {

namespace {

using VersionList = std::vector<ShootingPhotoVersion>;

// Shared by the updatedAt changes in this file so that they have the same precision; two edits
// within one second can carry equal stamps.
Date stamp() {
  return Date::now().wholeSeconds();
}

// Null means the photo has no entry, which differs from an entry with an empty list. The pointer
// leads into the session's own map, so it must not be used after that map is replaced.
const VersionList* listOf(std::string_view photoID, const LiveShootingSession& session) {
  if (!session.photoVersions) return nullptr;
  auto it = session.photoVersions->find(std::string(photoID));
  return it == session.photoVersions->end() ? nullptr : &it->second;
}

bool hasPhoto(const LiveShootingSession& session, std::string_view photoID) {
  return std::any_of(session.photos.begin(), session.photos.end(),
                     [&](const auto& photo) { return photo.photoID == photoID; });
}

bool contains(const VersionList& list, const UUID& id) {
  return std::any_of(list.begin(), list.end(), [&](const auto& v) { return v.versionID == id; });
}

// The first Original's ID, else the first version's; none for an empty list.
std::optional<UUID> defaultPreferred(const VersionList& list) {
  for (const auto& v : list) {
    if (v.isOriginal) return v.versionID;
  }
  if (list.empty()) return std::nullopt;
  return list.front().versionID;
}

// Keeps an empty container from being stored: the field becomes absent instead. It also serves the
// trash list, which is a vector.
template <class Map>
void storeMap(std::optional<Map>& field, Map map) {
  if (map.empty()) {
    field.reset();
  } else {
    field = std::move(map);
  }
}

}  // namespace

// Returns a copy that stays valid when the session changes. An unknown photo and an empty list
// look the same to the caller.
std::vector<ShootingPhotoVersion> versions(std::string_view photoID, const LiveShootingSession& session) {
  const VersionList* list = listOf(photoID, session);
  return list ? *list : VersionList{};
}

// Searches only the list of the given photo, so the ID of another photo's version gives nothing.
std::optional<ShootingPhotoVersion> version(const UUID& versionID, std::string_view photoID,
                                            const LiveShootingSession& session) {
  const VersionList* list = listOf(photoID, session);
  if (!list) return std::nullopt;
  for (const auto& v : *list) {
    if (v.versionID == versionID) return v;
  }
  return std::nullopt;
}

// Returns the stored ID without checking that the version is still listed; preferredVersion does
// that check.
std::optional<UUID> preferredVersionID(std::string_view photoID, const LiveShootingSession& session) {
  if (!session.preferredVersionIDs) return std::nullopt;
  auto it = session.preferredVersionIDs->find(std::string(photoID));
  if (it == session.preferredVersionIDs->end()) return std::nullopt;
  return it->second;
}

std::optional<ShootingPhotoVersion> preferredVersion(std::string_view photoID,
                                                     const LiveShootingSession& session) {
  const VersionList* list = listOf(photoID, session);
  if (!list || list->empty()) return std::nullopt;
  // A stored ID that matches no listed version is passed over, not reported. With X stored and the
  // list holding Original O and derived B, the result is O; without an Original the first version
  // is taken.
  if (auto stored = preferredVersionID(photoID, session)) {
    for (const auto& v : *list) {
      if (v.versionID == *stored) return v;
    }
  }
  for (const auto& v : *list) {
    if (v.isOriginal) return v;
  }
  return list->front();
}

// A photo with only its Original, or with no versions, gives false.
bool hasDerivedVersions(std::string_view photoID, const LiveShootingSession& session) {
  const VersionList* list = listOf(photoID, session);
  return list && std::any_of(list->begin(), list->end(), [](const auto& v) { return !v.isOriginal; });
}

std::vector<ShootingTrashedPhotoVersion> trashedVersions(std::string_view photoID,
                                                         const LiveShootingSession& session) {
  std::vector<ShootingTrashedPhotoVersion> result;
  if (!session.trashedPhotoVersions) return result;
  // The trash is one flat list for all photos, so entries are picked by the photo ID inside the
  // version and keep their stored order.
  for (const auto& entry : *session.trashedPhotoVersions) {
    if (entry.version.photoID == photoID) result.push_back(entry);
  }
  return result;
}

void ensureOriginalVersion(const LiveShootingPhoto& photo, LiveShootingSession& session) {
  // In place: a commit into a large shooting must not copy every photo's versions.
  if (const VersionList* existing = listOf(photo.photoID, session)) {
    // With an Original present nothing is changed, neither the preferred ID nor the migration
    // version.
    if (std::any_of(existing->begin(), existing->end(), [](const auto& v) { return v.isOriginal; })) return;
  }
  const ShootingPhotoVersion original = makeOriginalVersion(photo);
  auto& map = session.photoVersions ? *session.photoVersions : session.photoVersions.emplace();
  VersionList& list = map[photo.photoID];
  // The Original goes to the front, ahead of derived versions already listed for this photo.
  list.insert(list.begin(), original);
  // An existing choice is kept, so adding a late Original does not change which version the user
  // prefers.
  if (!preferredVersionID(photo.photoID, session)) {
    auto& preferred =
        session.preferredVersionIDs ? *session.preferredVersionIDs : session.preferredVersionIDs.emplace();
    preferred[photo.photoID] = original.versionID;
  }
  // The version is only raised, never lowered. Setting it for one photo does not make
  // migrateIfNeeded skip the others, because that function examines each photo whatever the
  // version says.
  if (session.photoVersionsMigrationVersion.value_or(0) < currentMigrationVersion) {
    session.photoVersionsMigrationVersion = currentMigrationVersion;
  }
}

// Repairs copies of both maps: it adds missing Originals, fills in or corrects preferred IDs and
// drops the lists of photos no longer in the session. The session is written only if something
// changed or its version is behind, and updatedAt is left alone.
MigrationOutcome migrateIfNeeded(LiveShootingSession& session) {
  auto map = session.photoVersions.value_or(std::map<std::string, VersionList>{});
  auto preferred = session.preferredVersionIDs.value_or(std::map<std::string, UUID>{});
  bool changed = false;
  std::int64_t ensured = 0;
  std::set<std::string> photoIDs;
  for (const auto& photo : session.photos) {
    photoIDs.insert(photo.photoID);
    auto listIt = map.find(photo.photoID);
    const bool hasOriginal = listIt != map.end() && std::any_of(listIt->second.begin(), listIt->second.end(),
                                                                [](const auto& v) { return v.isOriginal; });
    if (!hasOriginal) {
      VersionList& list = map[photo.photoID];
      const ShootingPhotoVersion original = makeOriginalVersion(photo);
      list.insert(list.begin(), original);
      // try_emplace leaves an existing preference in place; if it names an unlisted version, the
      // check further down corrects it.
      preferred.try_emplace(photo.photoID, original.versionID);
      ++ensured;
      changed = true;
    } else if (!preferred.contains(photo.photoID)) {
      if (auto fallback = defaultPreferred(listIt->second)) preferred[photo.photoID] = *fallback;
      changed = true;
    }
    // Looked up again because listIt is still the end iterator when the list was only just
    // created.
    const VersionList& list = map[photo.photoID];
    auto pref = preferred.find(photo.photoID);
    // A preferred ID must name a listed version. With O and A listed and X preferred, the
    // preference becomes O.
    if (pref != preferred.end() && !contains(list, pref->second)) {
      if (auto fallback = defaultPreferred(list)) {
        pref->second = *fallback;
      } else {
        preferred.erase(pref);
      }
      changed = true;
    }
  }
  bool removed = false;
  for (auto it = map.begin(); it != map.end();) {
    if (photoIDs.contains(it->first)) {
      ++it;
      continue;
    }
    // Erased before the list, because the key is read through the iterator that the next line
    // invalidates.
    preferred.erase(it->first);
    it = map.erase(it);
    removed = true;
  }
  // A current version is not enough to report AlreadyMigrated; the scan must also have found
  // nothing to repair.
  if (!removed && !changed && session.photoVersionsMigrationVersion.value_or(0) >= currentMigrationVersion) {
    return {MigrationOutcome::AlreadyMigrated{}};
  }
  storeMap(session.photoVersions, std::move(map));
  storeMap(session.preferredVersionIDs, std::move(preferred));
  session.photoVersionsMigrationVersion = currentMigrationVersion;
  // The count covers added Originals only, so it can be 0 when just a preference was repaired, a
  // stale list removed or the version raised.
  return {MigrationOutcome::Migrated{ensured}};
}

// Adds a version or replaces the one with the same ID. The checks come before the first write, so
// a refused version leaves the session unchanged.
std::expected<void, ShootingPhotoVersionError> registerVersion(const ShootingPhotoVersion& v,
                                                               LiveShootingSession& session,
                                                               bool makePreferred) {
  if (!hasPhoto(session, v.photoID)) return std::unexpected(ShootingPhotoVersionError::photoNotFound);
  if (!isSafeRelativePath(v.relativeFilePath) ||
      (v.sidecarRelativePath && !isSafeRelativePath(*v.sidecarRelativePath))) {
    return std::unexpected(ShootingPhotoVersionError::invalidRelativePath);
  }
  auto map = session.photoVersions.value_or(std::map<std::string, VersionList>{});
  VersionList& list = map[v.photoID];
  auto same =
      std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.versionID == v.versionID; });
  // Replacing in place keeps the version's position, which matters because some fallbacks take the
  // first or last entry of the list.
  if (same != list.end()) {
    *same = v;
  } else {
    list.push_back(v);
  }
  session.photoVersions = std::move(map);
  // Without makePreferred the current preference stays as it is; it is not cleared.
  if (makePreferred) {
    auto preferred = session.preferredVersionIDs.value_or(std::map<std::string, UUID>{});
    preferred[v.photoID] = v.versionID;
    session.preferredVersionIDs = std::move(preferred);
  }
  session.updatedAt = stamp();
  return {};
}

// Goes through the same checks as a new version, and an ID not yet listed is added, not refused.
std::expected<void, ShootingPhotoVersionError> updateVersion(const ShootingPhotoVersion& v,
                                                             LiveShootingSession& session) {
  return registerVersion(v, session, false);
}

std::expected<void, ShootingPhotoVersionError> setPreferredVersion(const UUID& versionID,
                                                                   std::string_view photoID,
                                                                   LiveShootingSession& session) {
  const VersionList* list = listOf(photoID, session);
  // Refusing unlisted IDs keeps the preferred ID pointing at a version of this same photo.
  if (!list || !contains(*list, versionID))
    return std::unexpected(ShootingPhotoVersionError::versionNotFound);
  auto preferred = session.preferredVersionIDs.value_or(std::map<std::string, UUID>{});
  preferred[std::string(photoID)] = versionID;
  session.preferredVersionIDs = std::move(preferred);
  session.updatedAt = stamp();
  return {};
}

// Removes the version from the session and returns what an undo needs: the version itself and the
// earlier preference. It does not add a trash entry; recordTrashedVersion does that in a separate
// call.
std::expected<DeletedVersion, ShootingPhotoVersionError> deleteVersion(const UUID& versionID,
                                                                       std::string_view photoID,
                                                                       LiveShootingSession& session,
                                                                       bool allowWhileEditing) {
  const VersionList* found = listOf(photoID, session);
  if (!found) return std::unexpected(ShootingPhotoVersionError::versionNotFound);
  auto at =
      std::find_if(found->begin(), found->end(), [&](const auto& v) { return v.versionID == versionID; });
  if (at == found->end()) return std::unexpected(ShootingPhotoVersionError::versionNotFound);
  // Checked before the editing state, so allowWhileEditing cannot be used to remove an Original.
  if (at->isOriginal) return std::unexpected(ShootingPhotoVersionError::originalProtected);
  if (!allowWhileEditing && (at->editingState == ShootingVersionEditingState::preparing ||
                             at->editingState == ShootingVersionEditingState::updating)) {
    return std::unexpected(ShootingPhotoVersionError::externalEditInProgress);
  }
  DeletedVersion deleted;
  // Copied now because storeMap below replaces the map that `at` points into.
  deleted.version = *at;
  deleted.preferredBefore = preferredVersionID(photoID, session);
  deleted.wasPreferred = deleted.preferredBefore == versionID;

  const std::string key(photoID);
  auto map = *session.photoVersions;
  VersionList& list = map[key];
  // Searched again because `at` belongs to the session's list, not to this copy.
  list.erase(std::find_if(list.begin(), list.end(), [&](const auto& v) { return v.versionID == versionID; }));
  // The fallback below still needs the list after the map holding it has been moved away.
  const VersionList remaining = list;
  storeMap(session.photoVersions, std::move(map));
  // Deleting a version that was not preferred leaves the preference untouched.
  if (deleted.wasPreferred) {
    auto preferred = session.preferredVersionIDs.value_or(std::map<std::string, UUID>{});
    if (auto fallback = fallbackPreferredVersionID(deleted.version, remaining)) {
      preferred[key] = *fallback;
    } else {
      preferred.erase(key);
    }
    storeMap(session.preferredVersionIDs, std::move(preferred));
  }
  session.updatedAt = stamp();
  return deleted;
}

// Prefers the parent of the removed version, then the Original, then the last one left. With O and
// A remaining, removing a child of A gives A; if its parent is gone too, the result is O.
std::optional<UUID> fallbackPreferredVersionID(const ShootingPhotoVersion& afterRemoving,
                                               const std::vector<ShootingPhotoVersion>& remaining) {
  if (afterRemoving.parentVersionID && contains(remaining, *afterRemoving.parentVersionID)) {
    return afterRemoving.parentVersionID;
  }
  for (const auto& v : remaining) {
    if (v.isOriginal) return v.versionID;
  }
  if (remaining.empty()) return std::nullopt;
  return remaining.back().versionID;
}

void recordTrashedVersion(const ShootingTrashedPhotoVersion& entry, LiveShootingSession& session) {
  auto list = session.trashedPhotoVersions.value_or(std::vector<ShootingTrashedPhotoVersion>{});
  // Keeps one entry per version ID: trashing a version again replaces its old entry and moves it
  // to the end.
  std::erase_if(list, [&](const auto& e) { return e.version.versionID == entry.version.versionID; });
  list.push_back(entry);
  session.trashedPhotoVersions = std::move(list);
  session.updatedAt = stamp();
}

std::expected<ShootingPhotoVersion, ShootingPhotoVersionError> restoreTrashedVersion(
    const UUID& versionID, LiveShootingSession& session) {
  if (!session.trashedPhotoVersions) return std::unexpected(ShootingPhotoVersionError::versionNotFound);
  auto& trash = *session.trashedPhotoVersions;
  auto at = std::find_if(trash.begin(), trash.end(),
                         [&](const auto& e) { return e.version.versionID == versionID; });
  if (at == trash.end()) return std::unexpected(ShootingPhotoVersionError::versionNotFound);
  // Copied because the value is returned after its trash entry has been erased.
  const ShootingPhotoVersion restored = at->version;
  // The position stays valid across registerVersion, which does not touch the trash.
  const auto index = at - trash.begin();
  // Registered before the trash entry is removed, so a failure, such as photoNotFound when the
  // photo has left the session, keeps the entry. The restored version does not become preferred.
  if (auto registered = registerVersion(restored, session, false); !registered) {
    return std::unexpected(registered.error());
  }
  auto list = *session.trashedPhotoVersions;
  list.erase(list.begin() + index);
  storeMap(session.trashedPhotoVersions, std::move(list));
  session.updatedAt = stamp();
  return restored;
}

// The file type decides first and the extension matters only for `other`: a psd stays false
// whatever its extension, and a rawCopy is true.
bool canRenderPrimaryFile(ShootingVersionFileType type, std::string_view pathExtension) {
  switch (type) {
    case ShootingVersionFileType::original:
    case ShootingVersionFileType::rawCopy:
    case ShootingVersionFileType::tiff:
    case ShootingVersionFileType::jpeg:
    case ShootingVersionFileType::heic:
      return true;
    case ShootingVersionFileType::xmpSidecar:
    case ShootingVersionFileType::psd:
      return false;
    case ShootingVersionFileType::other:
      break;
  }
  // Constant, never destroyed: background work may ask while the process exits.
  static constexpr std::array<std::string_view, 13> kRenderable{
      "jpg", "jpeg", "heic", "heif", "tif", "tiff", "png", "dng", "cr2", "cr3", "nef", "arw", "raf"};
  // The list is lower case and has no dots, so "CR2" matches while ".cr2" does not.
  return std::ranges::find(kRenderable, lowercased(pathExtension)) != kRenderable.end();
}

ShootingVersionDisplaySource displaySource(const ShootingPhotoVersion& v, bool primaryExists,
                                           bool previewExists) {
  // Only the last path component is examined, so a dot in a folder name is not taken for an
  // extension: "set.1/photo" is judged by "photo".
  const auto slash = v.relativeFilePath.rfind('/');
  const std::string extension = ShootingMediaRules::pathExtension(
      slash == std::string::npos ? v.relativeFilePath : v.relativeFilePath.substr(slash + 1));
  if (canRenderPrimaryFile(v.fileType, extension)) {
    if (primaryExists) return ShootingVersionDisplaySource::primaryFile(v.relativeFilePath);
    // A missing primary of a renderable type is reported even when a preview exists; previews
    // stand in only for types that cannot be rendered.
    return ShootingVersionDisplaySource::unavailable(ShootingVersionUnavailableReason::missingPrimary);
  }
  if (v.previewRelativePath && previewExists)
    return ShootingVersionDisplaySource::previewFile(*v.previewRelativePath);
  // A psd that exists without a preview gives unsupportedFormat; with neither file present the
  // reason is missingPreview.
  return ShootingVersionDisplaySource::unavailable(primaryExists || previewExists
                                                       ? ShootingVersionUnavailableReason::unsupportedFormat
                                                       : ShootingVersionUnavailableReason::missingPreview);
}

std::optional<UUID> resolvedDisplayVersionID(std::string_view photoID, const std::optional<UUID>& temporaryID,
                                             const LiveShootingSession& session) {
  // A temporary choice counts only while its version is listed for this photo. A stale one falls
  // back to the preferred version without an error, and a photo without versions gives nothing.
  if (temporaryID) {
    const VersionList* list = listOf(photoID, session);
    if (list && contains(*list, *temporaryID)) return temporaryID;
  }
  if (auto preferred = preferredVersion(photoID, session)) return preferred->versionID;
  return std::nullopt;
}

}  // namespace kelmora::ShootingPhotoVersionEngine
