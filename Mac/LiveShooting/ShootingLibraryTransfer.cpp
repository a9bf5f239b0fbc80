/*
 * Copies whole shootings on disk and settles what becomes of each copy. A duplicate is one call:
 * new identity, container copy, record, read-back, then the store's save. A copy into a library
 * takes two: copyShootingToLibrary installs the container under the unchanged session ID and
 * returns a receipt, then either keepTransferCopy gives that copy an identity of its own or
 * deleteTransferSource removes the source. Nothing is remembered between the two, so the receipt's
 * ID and paths are their only link. Both the duplicate and the kept copy get their new IDs from
 * independentSession, which the helpers up here serve.
 */
#include "Mac/LiveShooting/ShootingLibraryTransfer.hpp"

#include <map>
#include <set>
#include <system_error>

#include "Mac/Foundation/ShootingDecodeLog.hpp"
#include "Mac/Library/KelmoraLibraryDocument.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Library/ShootingContainerCopy.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Store/StandardizationReferenceLibrary.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// The file system is asked first, so two spellings or a symbolic link that lead to one folder
// match. The comparison of resolved paths covers what equivalent() cannot confirm, such as a
// folder that does not exist yet: "/L/a/../b" and "/L/b" then still agree.
bool samePlace(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::weakly_canonical(a, ec).lexically_normal() == fs::weakly_canonical(b, ec).lexically_normal();
}

// Both lists of the store count, so a new name clashes with neither; a shooting that stands in
// both adds its name once.
std::set<std::string> namesInUse(const LiveShootingStore& store) {
  std::set<std::string> taken;
  for (const auto& session : store.librarySessions()) taken.insert(session.name);
  for (const auto& session : store.sessions()) taken.insert(session.name);
  return taken;
}

using PhotoIDMap = std::map<std::string, std::string>;

// An ID outside the table comes back unchanged. Callers can therefore pass whatever a record holds
// without first checking that it names a photo of this shooting.
std::string mapped(const PhotoIDMap& ids, const std::string& id) {
  auto it = ids.find(id);
  return it == ids.end() ? id : it->second;
}

// Rewrites in place, so the order and length of the list, which a queue depends on, stay as they
// were.
void mapAll(const PhotoIDMap& ids, std::vector<std::string>& list) {
  for (auto& id : list) id = mapped(ids, id);
}

// Moves every entry to its mapped key; an entry whose key names no photo stays. Empty gives absent.
template <class T>
std::optional<std::map<std::string, T>> remapKeys(const std::optional<std::map<std::string, T>>& map,
                                                  const PhotoIDMap& ids) {
  if (!map || map->empty()) return std::nullopt;
  std::map<std::string, T> result;
  // A map's keys cannot be changed in place, so the entries go into a new map. Should two keys
  // ever map to one, the later in key order wins.
  for (const auto& [key, value] : *map) result.insert_or_assign(mapped(ids, key), value);
  return result;
}

// The photo IDs a value carries inside.
void retarget(std::vector<ShootingPhotoVersion>& versions, const PhotoIDMap& ids) {
  for (auto& version : versions) version.photoID = mapped(ids, version.photoID);
}
void retarget(LiveShootingAttributeCaptureResidue& residue, const PhotoIDMap& ids) {
  residue.photoID = mapped(ids, residue.photoID);
}
// Catch-all for map values that hold no photo ID; the overloads above are preferred where they
// fit. A new value type that does carry a photo ID needs its own overload, or it compiles through
// this one and keeps pointing at the source's photos.
template <class T>
void retarget(T&, const PhotoIDMap&) {}

// The state before the decision is rewritten along with its outcome; otherwise going back to that
// state would name photos the copy does not have.
void remapDecision(PhotoSelectionDecision& decision, const PhotoIDMap& ids) {
  decision.favoriteID = mapped(ids, decision.favoriteID);
  decision.challengerID = mapped(ids, decision.challengerID);
  decision.favoriteIDBefore = mapped(ids, decision.favoriteIDBefore);
  mapAll(ids, decision.queueBefore);
  mapAll(ids, decision.contendersBefore);
  mapAll(ids, decision.eliminatedBefore);
  // Keyed by photo ID, so it is rebuilt under the new keys. Unlike remapKeys, an empty map stays
  // present here and does not become absent.
  if (decision.selectionsBefore) {
    PhotoSelectionMap before;
    for (const auto& [key, value] : *decision.selectionsBefore)
      before.insert_or_assign(mapped(ids, key), value);
    decision.selectionsBefore = std::move(before);
  }
}

void remapCursor(PhotoSelectionCursor& cursor, const PhotoIDMap& ids) {
  if (cursor.favoriteID) cursor.favoriteID = mapped(ids, *cursor.favoriteID);
  // Pointers to the lists, so that mapAll changes the cursor's own members and not copies of them.
  for (auto* list :
       {&cursor.queue, &cursor.participants, &cursor.contenders, &cursor.eliminated, &cursor.arrivals})
    mapAll(ids, *list);
  // Current and archived decisions name photos in the same way and must both follow; a new list of
  // decisions in the cursor has to be added here.
  for (auto& decision : cursor.decisions) remapDecision(decision, ids);
  for (auto& decision : cursor.archive) remapDecision(decision, ids);
}

// The copy's shooting.json as the disk holds it, and its originals against the source's.
bool readsBack(const LiveShootingSession& copy, const fs::path& sourceContainer, const fs::path& container) {
  auto text = FileSystem::readTextFile(container / ShootingStorageEngine::kShootingFile);
  if (!text) return false;
  auto decoded = LiveShootingSessionDecoding::decodeIfPossible(*text, ShootingDecodeLog::sink());
  // The null test comes first because the others read through decoded. The rest asks for the
  // copy's own ID, a schema this code knows, and as many photos as were meant to be written.
  if (!decoded || decoded->session.sessionID != copy.sessionID ||
      decoded->session.schemaVersion > LiveShootingSession::currentSchemaVersion ||
      decoded->session.photos.size() != copy.photos.size()) {
    return false;
  }
  for (const auto& name : ShootingContainerCopy::originalNames(copy)) {
    const fs::path source = sourceContainer / "Originals" / name;
    std::error_code ec;
    // An original that the source itself lacks cannot be compared and does not count against the
    // copy. With three names of which one is missing at the source, two are verified.
    if (!fs::exists(source, ec)) continue;
    if (!ShootingContainerCopy::verifyCopy(source, container / "Originals" / name)) return false;
  }
  return true;
}

ShootingLibraryCopyError copyError(ShootingCopyError error, const fs::path& libraryRoot,
                                   const UUID& sessionID) {
  // No default case, so a compiler that checks switches can point out a new enumerator.
  // destinationFailed leaves by the break and shares the final return with any value outside the
  // list.
  switch (error) {
    case ShootingCopyError::verificationFailed:
      return ShootingStorageError::verificationFailed;
    case ShootingCopyError::manifestRejected:
      return ShootingStorageError::manifestRejected;
    case ShootingCopyError::missingSession:
      return ShootingStorageError::missingSession;
    case ShootingCopyError::cancelled:
      return ShootingStorageError::cancelled;
    case ShootingCopyError::stagingNotRemoved:
      // The one failure that carries data: the path of the staging folder that is still on disk.
      return ShootingTransferCleanupFailure{
          ShootingContainerCopy::stagingFolder(libraryRoot, sessionID).string()};
    case ShootingCopyError::destinationFailed:
      break;
  }
  return ShootingStorageError::destinationFailed;
}

}  // namespace

LiveShootingSession ShootingLibraryTransfer::independentSession(const LiveShootingSession& from, Date now) {
  LiveShootingSession copy = from;
  // Set before the photos are rewritten below, since each takes its sessionID from here.
  copy.sessionID = UUID::random();
  copy.state = LiveShootingLifecycle::ended;
  copy.storage = ShootingStorageRecord::library();
  copy.updatedAt = now;
  for (auto& participant : copy.participants)
    participant.connectionState = LiveShootingConnectionState::disconnected;
  PhotoIDMap ids;
  // The whole table must exist before anything is rewritten, because versions, cursors and
  // comparisons may name any photo. try_emplace keeps the first new ID, so two photo entries
  // sharing an old ID also share the new one and references to it stay unambiguous.
  for (const auto& photo : copy.photos) ids.try_emplace(photo.photoID, UUID::random().string());
  for (auto& photo : copy.photos) {
    photo.photoID = mapped(ids, photo.photoID);
    photo.sessionID = copy.sessionID;
  }
  // The per-photo maps differ in value type, hence the generic lambda. Keys move first, then the
  // photo IDs inside the values; remapKeys may have made the map absent, so it is tested again
  // before the loop.
  LiveShootingSession::forEachPhotoMap(copy, [&](auto& map) {
    map = remapKeys(map, ids);
    if (map) {
      for (auto& entry : *map) retarget(entry.second, ids);
    }
  });
  // The table is built from copy.photos alone, so a trashed version whose photo is no longer among
  // them keeps its old photo ID.
  if (copy.trashedPhotoVersions) {
    for (auto& trashed : *copy.trashedPhotoVersions)
      trashed.version.photoID = mapped(ids, trashed.version.photoID);
  }
  // Only the cursors' contents are rewritten; the keys they are filed under stay. An empty map is
  // stored as absent, like the per-photo maps.
  if (copy.selectionCursors) {
    for (auto& entry : *copy.selectionCursors) remapCursor(entry.second, ids);
    if (copy.selectionCursors->empty()) copy.selectionCursors.reset();
  }
  if (copy.selectionComparisons) {
    for (auto& entry : *copy.selectionComparisons) mapAll(ids, entry.second.participantIDs);
  }
  return copy;
}

std::string ShootingLibraryTransfer::duplicateDisplayName(const std::string& original,
                                                          const std::set<std::string>& existing,
                                                          std::string_view suffix) {
  // The escaped bytes are the en dash in UTF-8. With "Harbour" and " copy " the base is "Harbour –
  // copy"; if that and "Harbour – copy 2" are taken, the loop tries 2, then returns "Harbour –
  // copy 3". The set is finite, so a free number is always reached.
  const std::string base = original + " \xE2\x80\x93 " + trimmingWhitespaceAndNewlines(suffix);
  if (!existing.contains(base)) return base;
  for (int index = 2;; ++index) {
    std::string candidate = base + " " + std::to_string(index);
    if (!existing.contains(candidate)) return candidate;
  }
}

std::expected<LiveShootingSession, StoreError> ShootingLibraryTransfer::duplicate(
    LiveShootingStore& store, const UUID& sessionID, std::string_view nameSuffix) {
  auto source = store.session(sessionID);
  if (!source) return std::unexpected(StoreError::missingSession);
  // The container of an active shooting may still change while it is being copied, so only a
  // shooting that is no longer active goes on.
  if (source->state == LiveShootingLifecycle::active) return std::unexpected(StoreError::storageActive);
  auto from = store.places().containerFolder(sessionID);
  std::error_code ec;
  if (!from || !fs::is_directory(*from, ec)) return std::unexpected(StoreError::storageUnavailable);

  LiveShootingSession copy = independentSession(*source, Date::now());
  // independentSession keeps the source's name, so the new one has to be set after it and before
  // the record is written.
  copy.name = duplicateDisplayName(source->name, namesInUse(store), nameSuffix);
  auto to = store.root() / "Shootings" / copy.sessionID.string();
  // A fresh UUID names a folder nobody has; refusing an existing one keeps its content safe anyway.
  if (fs::exists(fs::symlink_status(to, ec))) return std::unexpected(StoreError::copyFailed);

  // The copy's photos have new IDs but their other fields, apart from the session ID, are the
  // source's. The list of originals taken from the copy therefore also fits the source's folder.
  auto copied =
      ShootingContainerCopy::copyContainerContents(*from, to, ShootingContainerCopy::originalNames(copy));
  // The order matters: the record is written once the content is in place, so the shooting.json
  // that stays is the copy's own, and reading back makes sense only after both steps succeeded.
  const bool verified =
      copied && ShootingStorageEngine::writeShooting(copy, to) && readsBack(copy, *from, to);
  if (!verified) {
    // The transfer has failed and says so; a copy that stays is a folder no library lists.
    (void)FileSystem::removeTree(to);
    return std::unexpected(StoreError::copyFailed);
  }
  // The store hears of the copy only now, after the check on disk, so a failure before this point
  // needs no more than removing the folder.
  if (!store.save(copy)) {
    // The store keeps a shooting it could not write, to write it again later: that write would put a
    // record without its originals back. The copy leaves the store with its folder, not for the Trash.
    if (!store.contents().removeShooting(copy.sessionID,
                                         LiveShootingStore::ShootingRemoval::deleteFilesWithoutTrash))
      // As above: the transfer reports copyFailed; a copy that stays is listed by no library.
      (void)FileSystem::removeTree(to);
    return std::unexpected(StoreError::copyFailed);
  }
  // Prefers the store's own view of the saved shooting and falls back to the local copy if the
  // store no longer has it.
  return store.session(copy.sessionID).value_or(copy);
}

std::expected<LibraryReceipt, ShootingLibraryCopyError> ShootingLibraryTransfer::copyShootingToLibrary(
    LiveShootingStore& store, const UUID& sessionID, const fs::path& libraryRoot,
    const ShootingCopyReporter& reporter) {
  const fs::path activeRoot = store.root();
  // The active library's ID goes into the judgement when its manifest can be read; without it only
  // the two paths are given.
  auto own = LibraryManifestStorage::read(activeRoot);
  const auto judged = KelmoraLibraryDocument::consider(
      libraryRoot, own ? std::optional(own->libraryID) : std::nullopt, activeRoot);
  using Decision = KelmoraLibraryDocument::Consideration::Decision;
  // The target is judged before the shooting is looked up, so a rejected library is reported even
  // when the session is missing as well.
  if (judged.decision == Decision::rejected) return std::unexpected(StoreError::storageUnavailable);

  auto session = store.session(sessionID);
  if (!session) return std::unexpected(StoreError::missingSession);
  if (session->state == LiveShootingLifecycle::active) return std::unexpected(StoreError::storageActive);
  auto container = store.places().shootingContainerURL(sessionID);
  std::error_code ec;
  if (!container || !fs::is_directory(*container, ec)) return std::unexpected(StoreError::storageUnavailable);
  // Into its own library only a shooting kept in an outside folder may go: that brings it home.
  const bool external = session->storage && session->storage->kind == ShootingStorageKind::externalFolder;
  // An outside shooting passes for its own library and for another one; a shooting kept inside
  // passes only for another one.
  if (judged.decision == Decision::activeLibrary && !external) {
    return std::unexpected(StoreError::alreadyInLibrary);
  }

  // Last chance to stop before anything is written: no staging folder exists yet, so plain
  // cancelled is enough.
  if (reporter.isCancelled && reporter.isCancelled()) return std::unexpected(ShootingStorageError::cancelled);
  auto staged = ShootingContainerCopy::stageLibraryContainer(*session, *container, libraryRoot, &reporter);
  if (!staged) return std::unexpected(copyError(staged.error(), libraryRoot, sessionID));
  const fs::path installed = *staged;

  // The copy as the disk holds it must be this shooting, and its source must still be there to decide on.
  auto text = FileSystem::readTextFile(installed / ShootingStorageEngine::kShootingFile);
  auto decoded =
      text ? LiveShootingSessionDecoding::decodeIfPossible(*text, ShootingDecodeLog::sink()) : std::nullopt;
  // The ID must be the unchanged one, since deleteTransferSource relies on source and copy sharing
  // it. The source folder is tested again because a long copy leaves time for its volume to
  // disappear.
  if (!decoded || decoded->session.sessionID != sessionID || !fs::is_directory(*container, ec)) {
    // The transfer reports storageUnavailable; a copy that stays is listed by no library.
    (void)FileSystem::removeTree(installed);
    return std::unexpected(StoreError::storageUnavailable);
  }
  if (session->selectedReferenceIDs && !session->selectedReferenceIDs->empty()) {
    const auto copies = StandardizationReferenceLibrary::ensureCopies(*session->selectedReferenceIDs,
                                                                      activeRoot, libraryRoot);
    // One failed reference fails the whole transfer: a shooting in the target library must not
    // select a reference that library lacks.
    for (const auto& [id, outcome] : copies) {
      if (outcome == StandardizationReferenceCopy::failed) {
        // The transfer reports copyFailed; a copy that stays is listed by no library.
        (void)FileSystem::removeTree(installed);
        return std::unexpected(StoreError::copyFailed);
      }
    }
  }
  // Holds all that the two endings get to know, so the paths must stay valid until one of them
  // runs.
  return LibraryReceipt{sessionID, *container, libraryRoot.lexically_normal(), installed};
}

std::expected<LiveShootingSession, StoreError> ShootingLibraryTransfer::keepTransferCopy(
    LiveShootingStore& store, const LibraryReceipt& receipt) {
  // A missing file and an undecodable one both give nullopt; the callers treat them alike.
  auto readRecord = [](const fs::path& container) -> std::optional<LiveShootingSession> {
    auto text = FileSystem::readTextFile(container / ShootingStorageEngine::kShootingFile);
    auto decoded =
        text ? LiveShootingSessionDecoding::decodeIfPossible(*text, ShootingDecodeLog::sink()) : std::nullopt;
    if (!decoded) return std::nullopt;
    return decoded->session;
  };
  // Read from the container and not asked of the store, because the target may be a library the
  // store does not have open.
  auto installed = readRecord(receipt.destinationContainer);
  if (!installed) return std::unexpected(StoreError::storageUnavailable);

  // The kept copy shares nothing with its source, which stays where it was.
  LiveShootingSession copy = independentSession(*installed, Date::now());
  // From here on the receipt's destinationContainer is the old location; what follows must use the
  // path returned here.
  auto renamed = ShootingContainerCopy::replaceContainerIdentity(receipt.destinationContainer,
                                                                 receipt.destinationRoot, copy);
  if (!renamed) return std::unexpected(StoreError::copyFailed);
  auto kept = readRecord(*renamed);
  if (!kept || kept->sessionID != copy.sessionID) return std::unexpected(StoreError::storageUnavailable);
  // The copy is on disk already; a save that fails marks the shooting unsaved, which the unsaved list shows.
  if (samePlace(receipt.destinationRoot, store.root())) (void)store.save(*kept);
  // Returns what the disk holds, also when the target is another library and the store never took
  // the shooting.
  return *kept;
}

bool ShootingLibraryTransfer::deleteTransferSource(LiveShootingStore& store, const LibraryReceipt& receipt) {
  // The source leaves the store first, since the copy carries the same UUID and can take that
  // place only once it is free. If it cannot be removed, nothing else is touched.
  if (!store.contents().removeTransferredSource(receipt.sourceSessionID, receipt.sourceContainer))
    return false;
  // Moved into the store's own library: the copy, under the same UUID, takes the source's place.
  if (samePlace(receipt.destinationRoot, store.root())) {
    auto text = FileSystem::readTextFile(receipt.destinationContainer / ShootingStorageEngine::kShootingFile);
    auto decoded =
        text ? LiveShootingSessionDecoding::decodeIfPossible(*text, ShootingDecodeLog::sink()) : std::nullopt;
    // The copy is on disk already; a save that fails marks the shooting unsaved, which the unsaved list
    // shows.
    if (decoded) (void)store.save(decoded->session);
  }
  // Answers for the source alone: true says that it was removed.
  return true;
}

std::optional<fs::path> ShootingLibraryTransfer::revealTarget(const std::optional<std::string>& stagingPath,
                                                              const std::string& libraryPath) {
  // Ordered from most to least specific. If the staging folder "/L/Shootings/x" is gone, its
  // parent "/L/Shootings" is tried before the library is.
  std::vector<fs::path> candidates;
  if (stagingPath && !stagingPath->empty()) {
    fs::path staging(*stagingPath);
    candidates.push_back(staging);
    candidates.push_back(staging.parent_path());
  }
  if (!libraryPath.empty()) {
    fs::path library(libraryPath);
    candidates.push_back(library);
    candidates.push_back(library.parent_path());
  }
  for (const auto& candidate : candidates) {
    std::error_code ec;
    // parent_path() of a single name such as "L" is empty and is passed over. symlink_status looks
    // at the link itself, so a link whose target is gone still counts as something to show.
    if (!candidate.empty() && fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  return std::nullopt;
}

}  // namespace kelmora
