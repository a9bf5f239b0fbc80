// Photo versions in the workspace and the hand-off of the selected photo to Lightroom.
#include <algorithm>

#include "Mac/Foundation/L.hpp"
#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingPhotoVersions.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/Log/LogArgument.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// The logger is built on the first call and never deleted, so it stays usable while other static
// objects are torn down at exit.
const Logger& icbg() {
  static const Logger* logger = new Logger(std::string(AppBrand::reverseDomainIdentifier), "ICBG");
  return *logger;
}

// These names go into log entries and technical summaries, not into text for the user. The switch
// has no default, so a compiler can warn when a new enumerator lacks a name; the return after it
// covers a value outside the enumeration.
std::string_view errorName(ShootingPhotoVersionError error) {
  switch (error) {
    case ShootingPhotoVersionError::photoNotFound:
      return "photoNotFound";
    case ShootingPhotoVersionError::versionNotFound:
      return "versionNotFound";
    case ShootingPhotoVersionError::originalProtected:
      return "originalProtected";
    case ShootingPhotoVersionError::externalEditInProgress:
      return "externalEditInProgress";
    case ShootingPhotoVersionError::invalidRelativePath:
      return "invalidRelativePath";
    case ShootingPhotoVersionError::parentVersionMissing:
      return "parentVersionMissing";
    case ShootingPhotoVersionError::packageMissing:
      return "packageMissing";
    case ShootingPhotoVersionError::trashFailed:
      return "trashFailed";
    case ShootingPhotoVersionError::restoreFailed:
      return "restoreFailed";
    case ShootingPhotoVersionError::unsupportedExportSource:
      return "unsupportedExportSource";
  }
  return "unknown";
}

}  // namespace

// Stands in when the host supplies no hand-off. It fails every request with applicationMissing, so
// the caller needs no separate branch: the failure takes the usual way through finishLightroom and
// ends as the "Lightroom missing" message.
ShootingLightroomHandoff lightroomHandoffWithoutApplication() {
  return
      [](const ShootingLightroomRequest&) -> std::expected<ShootingLightroomResult, ShootingLightroomError> {
        ShootingLightroomError error;
        error.kind = ShootingLightroomError::Kind::applicationMissing;
        error.technicalSummary = "applicationMissing";
        return std::unexpected(error);
      };
}

// Empty when no live session is under review or when the store no longer has it. Otherwise the
// engine chooses from the session just read, so the answer is only as fresh as that read.
std::optional<UUID> ShootingWorkspaceRemoval::preferredVersionID(const std::string& photoID) const {
  const auto sessionID = host_->reviewingLiveSessionID();
  if (!sessionID) return std::nullopt;
  auto session = store().session(*sessionID);
  if (!session) return std::nullopt;
  return ShootingPhotoVersionEngine::preferredVersionID(photoID, *session);
}

// Counts below 2 are shown as 1, so a photo without stored versions still counts as one: 0 and 1
// both give 1, while 3 stays 3.
void ShootingWorkspaceRemoval::updateFilmstripVersionCount(const std::string& photoID, std::int64_t count) {
  host_->updateFilmstripItem(photoID, [count](ShootingFilmstripItem& item) {
    item.versionCount = count < 2 ? 1 : static_cast<int>(count);
  });
}

// Replaces the filmstrip image with that of the preferred version, if that is not the original.
// Each early return leaves the present thumbnail alone; the decoding runs on the work queue and
// the result is applied on the main queue.
void ShootingWorkspaceRemoval::applyPreferredVersionFilmstripPreview(const std::string& photoID,
                                                                     const UUID& sessionID) {
  const auto items = host_->filmstripItems();
  if (std::none_of(items.begin(), items.end(), [&](const auto& item) { return item.id == photoID; })) return;
  auto session = store().session(sessionID);
  if (!session) return;
  auto version = ShootingPhotoVersionEngine::preferredVersion(photoID, *session);
  // For an original nothing is loaded here, so a caller that has just made the original preferred
  // again must reload the thumbnail itself, as trashPhotoVersion does.
  if (!version || version->isOriginal) return;
  const auto source = store().versions().displaySourceForPhotoVersion(sessionID, *version);
  std::string relativePath;
  if (auto* primary = std::get_if<ShootingVersionDisplaySource::PrimaryFile>(&source.value)) {
    relativePath = primary->relativePath;
  } else if (auto* preview = std::get_if<ShootingVersionDisplaySource::PreviewFile>(&source.value)) {
    relativePath = preview->relativePath;
  } else {
    return;
  }
  auto url = store().versions().absoluteURLForPhotoVersion(sessionID, relativePath);
  if (!url) return;

  // A version may be a 100 MB TIFF: it is shrunk while it loads, off the main queue, to the size the
  // filmstrip shows, so the thumbnail cache holds a thumbnail and not the whole picture.
  const std::uint64_t ticket = ++nextTicket_;
  // The newest request for a photo overwrites the older ticket. If two calls take tickets 7 and 8,
  // the map holds 8, and the load with 7 is dropped on the main queue whichever of the two
  // finishes first.
  previewTickets_[photoID] = ticket;
  // The queued work holds only a weak reference, so a slow decode does not keep this object alive;
  // the result is discarded if the object is gone by then.
  std::weak_ptr<ShootingWorkspaceRemoval> weak = weak_from_this();
  work_.async([weak, photoID, ticket, file = *url] {
    ImageDecodeOptions options;
    options.maxPixelSize = ShootingThumbnailStore::kFilmstripMaxPixel;
    auto decoded = ImageReader::decode(file, options);
    ImageBitmapRef bitmap = decoded ? decoded->bitmap : nullptr;
    // A failed decode also comes back to the main queue, with a null bitmap, so that its ticket is
    // removed there. The ticket map is touched in this block and not on the work queue.
    DispatchQueue::main().async([weak, photoID, ticket, bitmap] {
      auto self = weak.lock();
      if (!self) return;
      auto at = self->previewTickets_.find(photoID);
      if (at == self->previewTickets_.end() || at->second != ticket) return;
      // Erased before the bitmap is checked, otherwise a failed decode would leave its entry in
      // the map.
      self->previewTickets_.erase(at);
      if (!bitmap) return;
      const auto image = ShootingDisplayGeometry::displayImage(bitmap, nullptr, std::nullopt);
      const bool shown = self->host_->updateFilmstripItem(photoID, [&](ShootingFilmstripItem& item) {
        item.thumb = image;
        item.thumbReady = true;
      });
      // The bitmap is stored only if the host reports that it updated the item, so a photo that
      // left the strip during the decode adds nothing.
      if (shown) self->host_->storeFilmstripBitmap(photoID, image);
    });
  });
}

// Trashes a version of the currently selected photo; versionID must belong to that photo, since no
// other one is looked up. On failure only the message changes. On success the count, the caches
// and the thumbnail are brought up to date before the viewer starts again.
void ShootingWorkspaceRemoval::trashPhotoVersion(const UUID& versionID) {
  const auto photoID = host_->selectedPhotoID();
  const auto sessionID = host_->reviewingLiveSessionID();
  if (!photoID || !sessionID) return;
  std::optional<ShootingFilmstripItem> item;
  // The item is taken before anything is trashed, because its path is needed at the end for the
  // thumbnail and the viewer. A photo that is not in the strip stops here with its versions
  // untouched.
  for (auto& candidate : host_->filmstripItems())
    if (candidate.id == *photoID) {
      item = std::move(candidate);
      break;
    }
  if (!item) return;
  auto result = store().versions().trashPhotoVersion(*sessionID, *photoID, versionID);
  if (!result) {
    // A running external edit and a protected original are refusals with their own message and are
    // not logged. All other errors share the general message, and their name goes to the log.
    std::string_view key = "shooting.versions.delete.failed";
    if (result.error() == ShootingPhotoVersionError::externalEditInProgress) {
      key = "shooting.versions.delete.busy";
    } else if (result.error() == ShootingPhotoVersionError::originalProtected) {
      key = "shooting.versions.delete.originalProtected";
    } else {
      icbg().info("PHOTO VERSION trash failed",
                  {logPublic("photo", *photoID), logPublic("error", std::string(errorName(result.error())))});
    }
    lastExternalEditMessage = L::text(key);
    return;
  }
  // A temporary view of the trashed version must end before the viewer restarts below. Version and
  // photo are cleared as a pair; a temporary view of another version stays.
  if (temporaryViewVersionID.value() == versionID) {
    temporaryViewVersionID = std::nullopt;
    temporaryViewPhotoID = std::nullopt;
  }
  updateFilmstripVersionCount(*photoID, result->versionCount);
  photoVersionDisplayRevision = photoVersionDisplayRevision.value() + 1;
  host_->dropPreviewCache(*photoID);
  applyPreferredVersionFilmstripPreview(*photoID, *sessionID);
  // With the original preferred again, the filmstrip would keep showing the trashed version's image.
  const auto session = store().session(*sessionID);
  const auto preferred =
      session ? ShootingPhotoVersionEngine::preferredVersion(*photoID, *session) : std::nullopt;
  // A missing session or a missing preferred version is treated like a preferred original: the
  // thumbnail is loaded again from the item's own path.
  if (!preferred || preferred->isOriginal) host_->reloadFilmstripThumbnail(*photoID, item->path);
  // This comes last so that the viewer starts after the temporary view and the cached preview of
  // the trashed version are gone.
  host_->beginViewerSelection(*photoID, item->path);
}

// Reads the versions from the store rather than taking a count, so it must run after the change
// has been stored. Raising the revision gives a new value even when the number of versions is the
// same.
void ShootingWorkspaceRemoval::refreshVersionUI(const UUID& sessionID, const std::string& photoID) {
  const auto versions = store().versions().photoVersions(sessionID, photoID);
  updateFilmstripVersionCount(photoID, static_cast<std::int64_t>(versions.size()));
  photoVersionDisplayRevision = photoVersionDisplayRevision.value() + 1;
  host_->dropPreviewCache(photoID);
}

// Watches the version's file and, if it has one, its sidecar, both under the same photo ID. Each
// path is resolved on its own, so one that cannot be resolved does not keep the other from being
// watched.
void ShootingWorkspaceRemoval::watchExternalVersionPackage(const ShootingPhotoVersion& version) {
  const auto sessionID = host_->reviewingLiveSessionID();
  if (!sessionID) return;
  if (auto file = store().versions().absoluteURLForPhotoVersion(*sessionID, version.relativeFilePath))
    host_->watchExternalEdit(version.photoID, file->string());
  if (version.sidecarRelativePath)
    if (auto sidecar =
            store().versions().absoluteURLForPhotoVersion(*sessionID, *version.sidecarRelativePath))
      host_->watchExternalEdit(version.photoID, sidecar->string());
}

// Judges by the file name alone and does not open the file, so it does not tell whether the file
// still exists or can be read.
bool ShootingWorkspaceRemoval::canEditInLightroom(const std::string& photoID, const std::string& path) const {
  return !photoID.empty() && host_->reviewingLiveSessionID() &&
         ShootingMediaRules::isRawFilename(fs::path(path).filename().string());
}

// Gathers the request on the calling thread, runs the hand-off on the work queue and returns
// before it has finished. The outcome arrives on the main queue in finishLightroom, with the
// session and photo captured here, even if the user has selected another photo meanwhile.
void ShootingWorkspaceRemoval::editSelectedInLightroom(bool forceCreate,
                                                       const std::optional<UUID>& continueVersionID) {
  const auto sessionID = host_->reviewingLiveSessionID();
  const auto photoID = host_->selectedPhotoID();
  if (!sessionID || !photoID) return;
  // A temporarily viewed version wins. Without one the preferred version is used, but only if the
  // caller names no version to continue; with continueVersionID given and no temporary view,
  // selectedVersion stays empty.
  std::optional<UUID> selectedVersion = temporaryViewVersionID.value();
  if (!selectedVersion && !continueVersionID) selectedVersion = preferredVersionID(*photoID);

  // The store's copy, taken with its own short lock; the hand-off (copies, tools, the application's
  // start) runs without it.
  auto session = store().session(*sessionID);
  // This points into the local session, which must therefore stay unchanged until the request has
  // been built from both.
  const LiveShootingPhoto* photo = session ? session->photo(*photoID) : nullptr;
  auto container = store().places().containerFolder(*sessionID);
  if (!session || !photo || !container) {
    ShootingLightroomError error;
    error.kind = ShootingLightroomError::Kind::sessionNotFound;
    error.technicalSummary = "sessionNotFound";
    reportLightroomFailure(*photoID, error);
    return;
  }
  ShootingLightroomRequest request{*container,  *session,          *photo,         true,
                                   forceCreate, continueVersionID, selectedVersion};
  auto handoff = host_->lightroomHandoff ? host_->lightroomHandoff : lightroomHandoffWithoutApplication();
  // Raised once per queued hand-off and lowered on the main queue before the outcome is handled,
  // so finishLightroom no longer counts its own hand-off as pending.
  ++pendingHandoffs_;
  std::weak_ptr<ShootingWorkspaceRemoval> weak = weak_from_this();
  work_.async([weak, handoff = std::move(handoff), request = std::move(request), sessionID = *sessionID,
               photoID = *photoID] {
    auto outcome = handoff(request);
    DispatchQueue::main().async([weak, outcome = std::move(outcome), sessionID, photoID] {
      auto self = weak.lock();
      if (!self) return;
      --self->pendingHandoffs_;
      self->finishLightroom(sessionID, photoID, outcome);
    });
  });
}

// Stores the version first and only then reports success, refreshes the display and watches the
// files. A failed hand-off changes nothing in the store.
void ShootingWorkspaceRemoval::finishLightroom(
    const UUID& sessionID, const std::string& photoID,
    const std::expected<ShootingLightroomResult, ShootingLightroomError>& outcome) {
  if (!outcome) {
    reportLightroomFailure(photoID, outcome.error());
    return;
  }
  // Only the version goes into the shooting as it stands now, changed under the store's lock: a photo a
  // phone committed or a mark set while the hand-off ran stays, and nothing of the hand-off's older copy
  // comes back. (The store's guarded change of a copy keeps photos, groups, selection and review marks.)
  std::optional<ShootingPhotoVersionError> refused;
  // The lambda returns whether the registration succeeded, and refused carries the reason out of
  // it, since the return value cannot. Migration comes first so that the version is registered in
  // a session already in the current form.
  const auto stored = store().attributes().mutateAttributes(sessionID, [&](LiveShootingSession& live) {
    (void)ShootingPhotoVersionEngine::migrateIfNeeded(live);
    auto registered = ShootingPhotoVersionEngine::registerVersion(outcome->version, live, false);
    if (!registered) refused = registered.error();
    return registered.has_value();
  });
  // Success needs all three: a stored session, no refusal and the version found under this photo.
  // A refusal gives, for example, "registerVersion photoNotFound"; without one the summary ends in
  // "shootingGone".
  if (!stored || refused ||
      !ShootingPhotoVersionEngine::version(outcome->version.versionID, photoID, *stored)) {
    ShootingLightroomError error;
    error.kind = ShootingLightroomError::Kind::other;
    error.technicalSummary =
        "registerVersion " + std::string(refused ? errorName(*refused) : std::string_view("shootingGone"));
    reportLightroomFailure(photoID, error);
    return;
  }
  lightroomVersionPickCandidates.set({});
  refreshVersionUI(sessionID, photoID);
  std::string message;
  // One message is shown, the most serious first: not opened, then settings that were only partly
  // carried over, then another application used instead. The version is already stored in each of
  // these cases, including the one where nothing opened.
  if (!outcome->openedWith) {
    message = L::text("shooting.versions.external.openFailed");
  } else if (!outcome->unsupportedNames.empty()) {
    std::string names;
    // The separator is added from the second name on, so A and B become "A, B".
    for (const auto& name : outcome->unsupportedNames) names += (names.empty() ? "" : ", ") + name;
    message = L::format("shooting.versions.external.partialXMP", {names});
  } else if (outcome->missingPreferredApp) {
    message = L::text("shooting.versions.external.lightroomFallback");
  } else {
    message = L::text("shooting.versions.external.lightroomOpened");
  }
  lastExternalEditMessage = message;
  watchExternalVersionPackage(outcome->version);
}

// Turns a failure into what the user sees. An ambiguous version produces a list to pick from and
// leaves the last message as it is; the other kinds set a message.
void ShootingWorkspaceRemoval::reportLightroomFailure(const std::string& photoID,
                                                      const ShootingLightroomError& error) {
  using Kind = ShootingLightroomError::Kind;
  switch (error.kind) {
    case Kind::lightroomVersionAmbiguous: {
      std::vector<ShootingPhotoVersion> candidates;
      const auto sessionID = host_->reviewingLiveSessionID();
      if (sessionID)
        for (const auto& version : store().versions().photoVersions(*sessionID, photoID))
          if (std::find(error.candidateVersionIDs.begin(), error.candidateVersionIDs.end(),
                        version.versionID) != error.candidateVersionIDs.end())
            candidates.push_back(version);
      lightroomVersionPickCandidates = std::move(candidates);
      return;
    }
    case Kind::notRAW:
      lastExternalEditMessage = L::text("shooting.versions.external.needsRAW");
      return;
    case Kind::applicationMissing:
      lastExternalEditMessage = L::text("shooting.versions.external.lightroomMissing");
      return;
    case Kind::metadataToolMissing:
      icbg().info("PHOTO VERSION lightroom failed",
                  {logPublic("photo", photoID), logPublic("error", std::string("metadataToolMissing")),
                   logPublic("bundled", std::string(error.bundledMetadataToolAvailable ? "true" : "false"))});
      lastExternalEditMessage = L::text("shooting.versions.external.metadataToolMissing");
      return;
    default:
      // Session and registration failures end up here. A missing description is logged as empty
      // text, while the user gets the general failure message in its place.
      icbg().info(
          "PHOTO VERSION lightroom failed",
          {logPublic("photo", photoID), logPublic("technical", error.technicalSummary),
           logPublic("localized", error.description.value_or("")), logPublic("domain", std::string("none")),
           logPublic("code", std::string("none")), logPublic("underlying", std::string("none"))});
      lastExternalEditMessage =
          error.description ? *error.description : L::text("shooting.versions.external.failed");
      return;
  }
}

}  // namespace kelmora
