/*
 * Fills in and repairs facts about originals that a shooting already holds. A change looks the
 * shooting up under the store's lock, edits a copy of the session and hands that copy to the
 * record writer; capture attributes go through `attributes_` instead. Folder listings run between
 * two holds of the lock, so a slow disk does not block the store, and the shooting is looked up
 * again afterwards because it may have changed or gone meanwhile. Names are compared in NFC, but
 * the spelling found on disk is what gets stored or returned.
 */
#include "Mac/Store/ShootingIntakeUpkeep.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Mac/ImagePipeline/ShootingCameraMetadataReader.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingIntakeChecks.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/StagedLivePhoto.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;

ShootingIntakeUpkeep::ShootingIntakeUpkeep(ShootingRecordsView records, ShootingRecordWriter& writer,
                                           std::map<std::string, StagedLivePhoto>& stagedLivePhotos,
                                           ShootingAttributeChanges& attributes)
    : records_(records), writer_(writer), stagedLivePhotos_(stagedLivePhotos), attributes_(attributes) {}

std::optional<LiveShootingAttributeCaptureApplyResult> ShootingIntakeUpkeep::applyCaptureAttributeSnapshot(
    const UUID& sessionID, const std::string& photoID, const std::map<std::string, UUID>& assignments,
    std::optional<std::int64_t> catalogRevision, bool overwriteExisting) {
  // Filled through the lambda's reference capture, so it stays empty when mutateAttributes does
  // not run the lambda.
  std::optional<LiveShootingAttributeCaptureApplyResult> result;
  // The shooting it returns is not needed: a write that fails marks the shooting unsaved.
  (void)attributes_.mutateAttributes(sessionID, [&](LiveShootingSession& session) {
    result = LiveShootingAttributeEngine::applyCaptureSnapshot(session, photoID, assignments, catalogRevision,
                                                               overwriteExisting);
    return true;
  });
  return result;
}

// Fills in the camera or source the record lacks and returns the photo as it then stands; none
// when the shooting or photo is unknown. The file is read with the lock held, so the record cannot
// change between the check and the edit.
std::optional<LiveShootingPhoto> ShootingIntakeUpkeep::ensureCameraMetadata(const UUID& sessionID,
                                                                            const std::string& photoID,
                                                                            const fs::path& fileURL) {
  MutexLock lock(records_.mutex());
  LiveShootingSession* it = records_.sessionUnlocked(sessionID);
  if (it == nullptr) return std::nullopt;
  LiveShootingSession session = *it;
  LiveShootingPhoto* photo = session.photo(photoID);
  if (photo == nullptr) return std::nullopt;
  // Either value is enough to count as known: a photo with a model but no make is not read again,
  // so a stored value is not replaced here.
  const bool needsCamera = !photo->cameraMake && !photo->cameraModel;
  const bool needsSource =
      !photo->captureSource && intake_detail::beginsWithFileScheme(photo->receiptIdentity);
  if (!needsCamera && !needsSource) return *photo;
  if (needsCamera) {
    const ShootingCameraInfo camera = ShootingCameraMetadataReader::read(fileURL);
    if (camera.make || camera.model) {
      photo->cameraMake = camera.make;
      photo->cameraModel = camera.model;
    }
  }
  if (needsSource) photo->captureSource = LiveShootingCaptureSource::kelmora;
  // Copied out now because `photo` points into `session`, which is moved into the writer below.
  const LiveShootingPhoto result = *photo;
  session.updatedAt = Date::now().wholeSeconds();
  *it = session;
  // A failed write keeps the facts and marks the shooting unsaved, which the window shows and the store
  // writes again by itself; the caller gets the facts either way.
  writer_.persistOrKeepUnsavedUnlocked(std::move(session));
  return result;
}

// Photo and shooting are given the caller's `at` rather than the current time. An unknown shooting
// or photo is ignored.
void ShootingIntakeUpkeep::noteOriginalContentChanged(const UUID& sessionID, const std::string& photoID,
                                                      Date at) {
  MutexLock lock(records_.mutex());
  LiveShootingSession* it = records_.sessionUnlocked(sessionID);
  if (it == nullptr || std::as_const(*it).photo(photoID) == nullptr) return;
  LiveShootingSession session = *it;
  ShootingPhotoEdits::stampContentModified(session, photoID, at);
  session.updatedAt = at;
  writer_.persistSoonUnlocked(std::move(session));
}

// Re-links a photo whose committed file is gone to the file bearing the name the phone sent, if
// exactly one is listed and no record of the shooting claims it. Only `committedName` is changed;
// a Live Photo's paired name merely keeps its file from being claimed.
void ShootingIntakeUpkeep::recoverMissingOriginals(const UUID& sessionID) {
  fs::path originals;
  {
    MutexLock lock(records_.mutex());
    LiveShootingSession* it = records_.sessionUnlocked(sessionID);
    if (it == nullptr) return;
    auto container = records_.containerUnlocked(*it);
    if (!container) return;
    originals = *container / intake_detail::kOriginalsFolder;
  }
  std::vector<std::string> entries;
  std::error_code ec;
  for (fs::directory_iterator dir(originals, ec), end; !ec && dir != end; dir.increment(ec)) {
    entries.push_back(dir->path().filename().string());
  }
  // A listing that broke off is dropped whole: in half a list, one match could wrongly look like
  // the only one.
  if (ec) entries.clear();

  MutexLock lock(records_.mutex());
  LiveShootingSession* it = records_.sessionUnlocked(sessionID);
  if (it == nullptr) return;
  LiveShootingSession session = *it;
  // Names compare by canonical equivalence: a file system or a copy tool may have decomposed them.
  std::vector<std::string> listed;
  // Index i stands for the same file in `listed` and `entries`, so a match on the normalized name
  // leads back to the spelling on disk.
  listed.reserve(entries.size());
  for (const auto& entry : entries) listed.push_back(normalizedNFC(entry));
  std::set<std::string> used;
  for (const auto& photo : session.photos) {
    used.insert(normalizedNFC(photo.committedName));
    if (photo.mediaType == ShootingMediaType::livePhoto && photo.pairedCommittedName &&
        !photo.pairedCommittedName->empty()) {
      used.insert(normalizedNFC(*photo.pairedCommittedName));
    }
  }
  bool repaired = false;
  for (auto& photo : session.photos) {
    if (FileSystem::isSafeComponent(photo.committedName) &&
        intake_detail::pathTaken(originals / photo.committedName))
      continue;
    const std::string committed = normalizedNFC(photo.committedName);
    if (std::find(listed.begin(), listed.end(), committed) != listed.end()) {
      repaired = true;
      continue;
    }
    // With committedName "IMG_1-2.JPG" gone and filename "IMG_1.JPG", the loop takes a listed
    // IMG_1.JPG unless a record of this shooting already names it.
    const std::string sent = normalizedNFC(photo.filename);
    std::optional<std::size_t> match;
    bool several = false;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (listed[i] != sent || listed[i] == committed || used.contains(listed[i])) continue;
      // Two entries can share one normalized name, such as a composed and a decomposed é on a file
      // system that keeps both. Neither is then taken, as nothing tells which one is the photo's.
      if (match) several = true;
      match = i;
    }
    if (!match || several) continue;
    used.erase(committed);
    // Claimed at once, so a later photo sent under the same filename cannot be linked to the same
    // file.
    used.insert(listed[*match]);
    photo.committedName = entries[*match];  // the name as it is on disk, so the path opens
    repaired = true;
  }
  if (!repaired) return;
  session.updatedAt = Date::now().wholeSeconds();
  *it = session;
  // A failed write keeps the re-links and marks the shooting unsaved, which the window shows and the
  // store writes again by itself.
  writer_.persistOrKeepUnsavedUnlocked(std::move(session));
}

std::optional<std::size_t> ShootingIntakeUpkeep::unnamedOriginalCount(const UUID& sessionID) const {
  const auto names = unnamedOriginals(sessionID);
  if (!names) return std::nullopt;
  return names->size();
}

std::optional<std::vector<std::string>> ShootingIntakeUpkeep::unnamedOriginals(const UUID& sessionID) const {
  fs::path originals;
  {
    MutexLock lock(records_.mutex());
    LiveShootingSession* it = records_.sessionUnlocked(sessionID);
    if (it == nullptr) return std::nullopt;
    auto container = records_.containerUnlocked(*it);
    if (!container) return std::nullopt;
    originals = *container / intake_detail::kOriginalsFolder;
  }
  std::vector<std::string> entries;
  std::error_code ec;
  for (fs::directory_iterator dir(originals, ec), end; !ec && dir != end; dir.increment(ec)) {
    const std::string name = dir->path().filename().string();
    // Hidden files are the store's own work in progress (imports being copied), not originals.
    if (!name.starts_with(".")) entries.push_back(name);
  }
  // A missing folder gives an empty list, since it holds no originals. Any other error gives none,
  // so a caller does not take a partial list for the full one.
  if (ec && ec != std::errc::no_such_file_or_directory) return std::nullopt;

  MutexLock lock(records_.mutex());
  LiveShootingSession* it = records_.sessionUnlocked(sessionID);
  if (it == nullptr) return std::nullopt;
  // The records are read after the listing, so a photo recorded in between counts as named.
  std::set<std::string> named = intake_detail::namedOriginals(*it);
  // A staged still has its file but no record yet, so its name has to come from the staging map.
  for (const auto& [photoID, staged] : stagedLivePhotos_) named.insert(normalizedNFC(staged.committedName));
  std::erase_if(entries, [&](const std::string& entry) { return named.contains(normalizedNFC(entry)); });
  return entries;
}

}  // namespace kelmora
