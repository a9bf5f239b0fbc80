/*
 * Hands a RAW photo of a shooting to Lightroom, either by going on with a version made earlier or
 * by building a new package beside the shooting's files. createLightroomVersion checks the
 * original and picks the road; continueVersion reuses a file already there, and deriveVersion
 * copies the original and adds the settings and a preview. A DNG copy carries its settings inside,
 * any other RAW gets a sidecar. A new package is built under a hidden name, renamed into place,
 * synced, optionally opened, and registered in the session last, so the record never names a
 * package still being built. Failures come back as one failure type that wraps a hand-off, version
 * or file system error.
 */
#include "Mac/Adobe/AdobeExternalEditHandoff.hpp"

#include <system_error>

#include "Platform/FileSystem/AtomicFileBatch.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/RawImageReader.hpp"
#include "Platform/Log/LogArgument.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Attributes/ShootingAttributeFilename.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Text/UnicodeText.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"

namespace kelmora {

namespace fs = std::filesystem;

// Answers the rows that did not reach Lightroom, in report order. This includes rows
// markNotWritten turned to notTransferred after the write, not only those the plan had ruled out
// beforehand.
std::vector<std::string> AdobeExternalEditCompatibilityReport::unsupportedNames() const {
  std::vector<std::string> out;
  for (const auto& item : items)
    if (item.status == AdobeCameraRawXMP::SupportStatus::notTransferred) out.push_back(item.name);
  return out;
}

// Tries the hand-off's own error first, then the version error. What remains is read as a
// FileSystemError, and std::get throws if the variant holds anything else, so a new alternative
// needs its own branch before the last line.
std::string AdobeExternalEditHandoffFailure::technicalSummary() const {
  if (const auto* own = handoffError()) return own->technicalSummary();
  if (const auto* version = std::get_if<ShootingPhotoVersionError>(&error))
    return "version error " + std::to_string(static_cast<int>(*version));
  return "file error " + std::string(toString(std::get<FileSystemError>(error)));
}

namespace AdobeExternalEditHandoff {

namespace {

using Error = AdobeExternalEditHandoffError;
using Kind = AdobeExternalEditHandoffError::Kind;
using Outcome = std::expected<LightroomCreateResult, AdobeExternalEditHandoffFailure>;
namespace Engine = ShootingPhotoVersionEngine;

// The logger is created on first use and never deleted, so it can still be used while other static
// objects are being destroyed.
const Logger& handoffLog() {
  static const Logger* logger = new Logger(std::string(AppBrand::reverseDomainIdentifier), "AdobeHandoff");
  return *logger;
}

std::unexpected<AdobeExternalEditHandoffFailure> fail(Kind kind) {
  return std::unexpected(AdobeExternalEditHandoffFailure{Error::of(kind)});
}
std::unexpected<AdobeExternalEditHandoffFailure> fail(Error error) {
  return std::unexpected(AdobeExternalEditHandoffFailure{std::move(error)});
}
// Takes a version engine or file system error as it is; its type decides which alternative of the
// failure it becomes, and technicalSummary later tells them apart by that.
template <class E>
std::unexpected<AdobeExternalEditHandoffFailure> failWith(E error) {
  return std::unexpected(AdobeExternalEditHandoffFailure{error});
}

// Looks at the entry itself without following a symbolic link, so a link whose target is gone
// still counts as existing. A status that cannot be read counts as not existing, because the error
// code is not looked at.
bool entryExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// An absent map and a photo without an entry give the same empty answer, so callers need not tell
// them apart. The value is copied out, so it stays valid when the session changes later.
template <class T>
std::optional<T> entryOf(const PhotoKeyedMap<T>& map, const std::string& photoID) {
  if (!map) return std::nullopt;
  const auto found = map->find(photoID);
  return found == map->end() ? std::nullopt : std::optional<T>(found->second);
}

// "a/b/c.dng" gives "c.dng"; a path without a slash comes back whole. It turns a path meant for
// the finished package into a file name inside the hidden one.
std::string lastComponent(const std::string& relativePath) {
  const auto slash = relativePath.rfind('/');
  return slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
}

// Removes the package being built unless it was moved into its place, and then the folders made for it
// that are still empty, so a failed hand-off leaves the shooting's folder as it found it.
class PartialPackage {
 public:
  // Expects the folders innermost first, the order missingFolders gives. The object takes over the
  // cleanup at once, before the hidden folder itself has been created.
  PartialPackage(fs::path folder, std::vector<fs::path> madeFolders)
      : folder_(std::move(folder)), madeFolders_(std::move(madeFolders)) {}
  ~PartialPackage() {
    if (kept_) return;
    // A package not removed stays unnamed beside the shooting's files; the hand-off already failed and said
    // so.
    (void)FileSystem::removeTree(folder_);
    // Innermost first; one another hand-off has put a package into meanwhile is not empty and stays.
    for (const auto& made : madeFolders_) (void)FileSystem::remove(made);
  }
  // A copy would run the cleanup a second time and could delete the folder while the other object
  // is still building in it.
  PartialPackage(const PartialPackage&) = delete;
  PartialPackage& operator=(const PartialPackage&) = delete;
  const fs::path& folder() const { return folder_; }
  // Ends the cleanup duty for both the hidden folder and the folders made around it. Until this is
  // called, every return from the hand-off undoes them.
  void keep() { kept_ = true; }

 private:
  fs::path folder_;
  std::vector<fs::path> madeFolders_;
  bool kept_ = false;
};

// The folders from `folder` up to, not including, `container` that do not exist yet, innermost first.
std::vector<fs::path> missingFolders(const fs::path& container, fs::path folder) {
  // With container /s, folder /s/a/b/c and only /s/a existing, the answer is /s/a/b/c, then
  // /s/a/b. The walk stops at the first folder that exists, and at the file system root, whose
  // parent is itself, so it ends even when the folder does not lie under the container.
  std::vector<fs::path> out;
  while (folder != container && folder != folder.parent_path() && !entryExists(folder)) {
    out.push_back(folder);
    folder = folder.parent_path();
  }
  return out;
}

// ExifTool keeps what it can; a value that did not land turns its row into one the user is told about,
// so the report never claims what the copy lacks.
void markNotWritten(std::vector<AdobeCameraRawXMP::CompatibilityItem>& items,
                    const std::vector<std::string>& tags) {
  namespace RowName = AdobeCameraRawXMP::RowName;
  // Lost tags are gathered into two texts, one for each kind of row. "Temperature", "Tint" and
  // "Contrast2012" give "crs:Temperature, crs:Tint" for the balance and "crs:Contrast2012" for
  // develop.
  std::string balance, develop;
  for (const auto& tag : tags) {
    auto& names = tag == "WhiteBalance" || tag == "Temperature" || tag == "Tint" ? balance : develop;
    names += (names.empty() ? "crs:" : ", crs:") + tag;
  }
  for (auto& item : items) {
    // Both white balance row names take the balance text, the develop row takes the other. Rows of
    // any other name get an empty text and keep their status.
    const bool isBalance = item.name == RowName::whiteBalance || item.name == RowName::whiteBalanceManual;
    const std::string& lost = isBalance ? balance : item.name == RowName::develop ? develop : std::string();
    if (lost.empty()) continue;
    item.status = AdobeCameraRawXMP::SupportStatus::notTransferred;
    item.detail = "Nicht in die Kopie geschrieben: " + lost;
  }
}

// An override for the photo decides alone, even when it is neutral: with an override of 0 and 0
// the answer is false although the session's own correction may shift the temperature. The
// session's value counts only for photos without an override.
bool hasRenderedCorrection(const LiveShootingSession& session, const std::string& photoID) {
  if (auto override = entryOf(session.renderedWhiteBalanceOverrides, photoID))
    return override->temperatureShift != 0 || override->tintShift != 0;
  return session.renderedWhiteBalance && (session.renderedWhiteBalance->temperatureShift != 0 ||
                                          session.renderedWhiteBalance->tintShift != 0);
}

// Opens the working copy; the version's state follows whether the launcher started the application.
std::optional<std::string> openCopy(const fs::path& workingCopy, const ResolvedApp& app) {
  // A refused launch is logged and answered as empty, not as an error: the files are in place and
  // the version stays usable, so callers only set its state back to idle.
  if (AdobeExternalEditorApps::open(workingCopy, app)) return app.displayName;
  handoffLog().error("Lightroom launch refused", {logPublic("app", app.url.string())});
  return std::nullopt;
}

// Reopens a version without writing to its files, so settings changed in the session since then
// are not carried over. The version is taken by value; the session sees the new state only through
// registerVersion, after every check has passed.
Outcome continueVersion(const fs::path& container, LiveShootingSession& session, ShootingPhotoVersion version,
                        bool openInApp, const ResolvedLightroom& lightroom) {
  if (!Engine::isSafeRelativePath(version.relativeFilePath)) return fail(Kind::packageFailed);
  const auto file = Engine::absoluteURL(container, version.relativeFilePath);
  if (!file || !entryExists(*file)) return fail(Kind::packageFailed);
  // A DNG holds its settings itself and needs no sidecar. For other types a recorded sidecar that
  // is gone stops the hand-off, since Lightroom would open the photo without its settings.
  if (lowercased(ShootingMediaRules::pathExtension(version.relativeFilePath)) != "dng" &&
      version.sidecarRelativePath && Engine::isSafeRelativePath(*version.sidecarRelativePath)) {
    const auto sidecar = Engine::absoluteURL(container, *version.sidecarRelativePath);
    if (!sidecar || !entryExists(*sidecar)) return fail(Kind::sidecarIncomplete);
  }
  if (openInApp && !lightroom.app) return fail(Kind::applicationMissing);
  version.editingState =
      openInApp ? ShootingVersionEditingState::externalOpen : ShootingVersionEditingState::idle;
  version.modifiedAt = Date::now();
  // The launch comes before the registration so that the state recorded is the one that came
  // about: externalOpen when the application started, idle when it was refused or not asked for.
  std::optional<std::string> openedWith;
  if (openInApp) {
    openedWith = openCopy(*file, *lightroom.app);
    if (!openedWith) version.editingState = ShootingVersionEditingState::idle;
  }
  if (auto registered = Engine::registerVersion(version, session, false); !registered)
    return failWith(registered.error());
  LightroomCreateResult result;
  result.version = version;
  result.openedWith = openedWith;
  result.usedFallbackApp = lightroom.usedFallback;
  result.missingPreferredApp = lightroom.missingPreferred;
  return result;
}

using Step = std::expected<void, AdobeExternalEditHandoffFailure>;

// Writes the plan into the DNG copy itself; a value ExifTool could not write marks its row in `items`.
Step embedIntoCopy(const AdobeCameraRawXMP::ExportPlan& plan, const fs::path& copy, const fs::path& folder,
                   const Environment& environment, std::vector<AdobeCameraRawXMP::CompatibilityItem>& items) {
  // Runs on the copy in the hidden folder, never on the original. A missing tool gets a kind of
  // its own, so that callers can tell it from a write that failed.
  auto applied = AdobeCameraRawMetadataWriter::apply(AdobeCameraRawMetadataWriter::Patch::from(plan), copy,
                                                     environment.exifTool);
  if (!applied) {
    const auto& error = applied.error();
    if (error.kind == AdobeCameraRawMetadataWriter::WriterError::Kind::exifToolMissing)
      return fail(Kind::metadataToolMissing);
    const auto description = error.errorDescription();
    return fail(Error::embedFailed("embed", description.empty() ? error.technicalSummary() : description));
  }
  // Values that did not land do not fail the step; they only change the report. The crop and the
  // settings flags never arrive here, as apply fails for those.
  markNotWritten(items, applied->notWritten);
  // exiftool writes the patched copy under a new name and renames it in without syncing either: it
  // must be on disk before the package takes its real name.
  if (auto synced = FileSystem::syncFile(copy); !synced) return failWith(synced.error());
  // The file's sync covers its contents, while the name it was renamed to belongs to the folder,
  // so both are synced.
  if (auto synced = FileSystem::syncDirectory(folder); !synced) return failWith(synced.error());
  return {};
}

// The sidecar and the preview are written as one batch: each as safely as alone, for one journal
// commit instead of two each.
Step writeSidecarAndPreview(const AdobeCameraRawXMP::ExportPlan& plan, const ShootingPhotoVersion& version,
                            const fs::path& original, const fs::path& folder, bool isDNG) {
  // For a DNG the batch holds the preview at most and may be empty. For other types the sidecar
  // path is used unchecked here; deriveVersion has made sure it is present and safe.
  AtomicFileBatch files;
  if (!isDNG) {
    files.add(folder / lastComponent(*version.sidecarRelativePath), AdobeCameraRawXMP::sidecarXML(plan));
  }
  if (version.previewRelativePath && Engine::isSafeRelativePath(*version.previewRelativePath)) {
    // The preview is an extra: when the original yields none, the package is written without it
    // and the hand-off goes on.
    if (auto preview = provisionalPreviewJPEG(original)) {
      files.add(folder / lastComponent(*version.previewRelativePath), *preview);
    }
  }
  if (auto written = files.commit(); !written) return failWith(written.error());
  return {};
}

// Works in a fixed order: decide names and paths, build in the hidden folder, rename, sync, open,
// register. Up to the rename, a plain return is enough to clean up, as PartialPackage does it.
Outcome deriveVersion(const fs::path& container, LiveShootingSession& session, const LiveShootingPhoto& photo,
                      const fs::path& original, const std::string& extension, bool openInApp,
                      const ResolvedLightroom& lightroom, const Environment& environment) {
  const std::string& photoID = photo.photoID;
  // The new version hangs from the preferred one, or from the photo's first version when none is
  // preferred. A photo without versions has nothing to derive from.
  auto parent = Engine::preferredVersion(photoID, session);
  if (!parent) {
    const auto all = Engine::versions(photoID, session);
    if (all.empty()) return fail(Kind::versionNotFound);
    parent = all.front();
  }

  const auto plan = AdobeCameraRawXMP::plan(
      ShootingWhiteBalanceResolution::effective(session.whiteBalance,
                                                entryOf(session.whiteBalanceOverrides, photoID)),
      entryOf(session.crops, photoID), entryOf(session.edits, photoID).has_value(),
      hasRenderedCorrection(session, photoID), entryOf(session.developSettings, photoID));

  const auto catalog = session.attributes.value_or(std::vector<LiveShootingAttribute>{});
  const std::string stem = ShootingAttributeFilename::stem(catalog, entryOf(session.photoAttributes, photoID),
                                                           photoID, maxStemCharacters);
  auto version = Engine::makeDerivedVersion(
      photo, parent->versionID, ShootingExternalApplication::lightroom, ShootingVersionFileType::rawCopy,
      stem, extension,
      lightroom.product == ShootingLightroomProduct::classic ? "Lightroom Classic" : "Lightroom", Date::now(),
      lightroom.product);

  // Paths are worked out and checked before anything is created, so a refusal here leaves the disk
  // untouched.
  const auto packageRelative = Engine::packageRelativeDirectory(version);
  const auto package = packageRelative ? Engine::absoluteURL(container, *packageRelative) : std::nullopt;
  const auto workingCopy = Engine::absoluteURL(container, version.relativeFilePath);
  if (!package || !workingCopy) return fail(Kind::packageFailed);
  // The case of the extension does not matter: "DNG" and "dng" both embed the settings. Everything
  // else must have a safe sidecar path, which writeSidecarAndPreview relies on.
  const bool isDNG = lowercased(extension) == "dng";
  if (!isDNG && (!version.sidecarRelativePath || !Engine::isSafeRelativePath(*version.sidecarRelativePath)))
    return fail(Kind::packageFailed);

  // Must be asked before the folders are created; afterwards all of them exist and the list would
  // be empty, leaving nothing to remove on failure.
  auto madeFolders = missingFolders(container, package->parent_path());
  if (auto made = FileSystem::createDirectoriesWithin(container, package->parent_path()); !made)
    return failWith(made.error());
  // Built under a hidden name beside its place and renamed in whole: a failure at any step leaves no
  // half-made package for the shooting to list.
  PartialPackage partial(package->parent_path() / ("." + package->filename().string() + ".partial"),
                         std::move(madeFolders));
  if (auto made = FileSystem::createDirectories(partial.folder()); !made) return failWith(made.error());
  // Files take their final names inside the hidden folder, so renaming the folder alone makes the
  // version's relative paths true.
  const fs::path copy = partial.folder() / lastComponent(version.relativeFilePath);
  if (auto copied = FileSystem::copyNoReplace(original, copy); !copied) return failWith(copied.error());

  // A copy of the plan's rows, since embedding may mark some as not transferred. The plan itself
  // stays as it was for the sidecar.
  auto items = plan.items;
  if (isDNG) {
    if (auto embedded = embedIntoCopy(plan, copy, partial.folder(), environment, items); !embedded)
      return std::unexpected(embedded.error());
  }
  if (auto written = writeSidecarAndPreview(plan, version, original, partial.folder(), isDNG); !written)
    return std::unexpected(written.error());

  if (openInApp && !lightroom.app) return fail(Kind::applicationMissing);
  // Hidden folder and package share a parent, so this is a rename of one directory entry. A
  // package already at that place is not replaced; the hand-off fails instead.
  if (auto moved = FileSystem::moveNoReplace(partial.folder(), *package); !moved)
    return failWith(moved.error());
  // The package's name is durable only once its folder is synced: a crash before that could take it back
  // while the record names the version. A folder that cannot be synced fails the hand-off and takes the
  // package away again, before any application opens it.
  // A package that cannot be taken away again stays under its unique name, unregistered; it is logged so
  // the leftover folder is heard of, and the hand-off still fails with the first error.
  const auto removePackage = [&package] {
    if (!FileSystem::removeTree(*package))
      handoffLog().error("Lightroom package left after a failed hand-off",
                         {logPrivate("path", package->string())});
  };
  if (auto synced = FileSystem::syncDirectory(package->parent_path()); !synced) {
    // The package goes first, because partial's destructor runs at the return and can only remove
    // the folders around it once they are empty.
    removePackage();
    return failWith(synced.error());
  }
  // From here on the destructor does nothing, and a later failure has to call removePackage
  // itself.
  partial.keep();

  version.editingState =
      openInApp ? ShootingVersionEditingState::externalOpen : ShootingVersionEditingState::idle;
  version.isAvailable = true;
  version.modifiedAt = Date::now();
  LightroomCreateResult result;
  if (openInApp) {
    // Opens the path in the finished package; the path in the hidden folder stopped existing with
    // the rename.
    result.openedWith = openCopy(*workingCopy, *lightroom.app);
    if (!result.openedWith) version.editingState = ShootingVersionEditingState::idle;
    result.usedFallbackApp = lightroom.usedFallback;
    result.missingPreferredApp = lightroom.missingPreferred;
  }
  // Registered after the launch so that the record carries the final state. If the session refuses
  // the version, the package is removed, as no record would name it.
  if (auto registered = Engine::registerVersion(version, session, false); !registered) {
    removePackage();
    return failWith(registered.error());
  }
  result.version = version;
  result.compatibility.items = std::move(items);
  return result;
}

}  // namespace

// Takes the preview embedded in the RAW file and encodes it again as JPEG at the set size and
// quality. No preview, or a failure in reading or encoding, gives an empty answer that callers
// take as "no preview".
std::optional<std::vector<std::uint8_t>> provisionalPreviewJPEG(const fs::path& original) {
  auto bitmap = RawImageReader::embeddedPreview(original, previewMaxPixel, std::uint64_t{1} << 28);
  if (!bitmap || !*bitmap) return std::nullopt;
  ImageEncodeOptions options;
  options.format = ImageEncodeFormat::jpeg;
  options.quality = previewQuality;
  auto encoded = ImageEncoder::encode(**bitmap, options);
  if (!encoded) return std::nullopt;
  return std::move(*encoded);
}

std::expected<LightroomCreateResult, AdobeExternalEditHandoffFailure> createLightroomVersion(
    const fs::path& container, LiveShootingSession& session, const LiveShootingPhoto& photo, bool openInApp,
    bool forceCreate, const std::optional<UUID>& continueVersionID,
    const std::optional<UUID>& selectedVersionID, const Environment& environment) {
  (void)Engine::migrateIfNeeded(session);
  // The original must exist and be RAW even when an earlier version is only continued.
  const auto relativeOriginal = photo.relativeOriginalPath();
  if (!relativeOriginal || !Engine::isSafeRelativePath(*relativeOriginal)) return fail(Kind::originalMissing);
  const auto original = Engine::absoluteURL(container, *relativeOriginal);
  if (!original || !entryExists(*original)) return fail(Kind::originalMissing);
  // The extension keeps its case for naming the new version's file; it is lowercased only for
  // comparing.
  const std::string extension = ShootingMediaRules::pathExtension(photo.committedName);
  if (!ShootingMediaRules::isRawExtension(lowercased(extension))) return fail(Kind::notRAW);

  const auto lightroom = AdobeExternalEditorApps::resolveLightroom(environment.preference);
  // Forcing a new version wins over continueVersionID and selectedVersionID, which are then not
  // looked at.
  if (forceCreate)
    return deriveVersion(container, session, photo, *original, extension, openInApp, lightroom, environment);

  // Only a Lightroom version of this photo that is not the original can be continued; anything
  // else counts as not found.
  auto continuable = [&](const UUID& id) -> std::optional<ShootingPhotoVersion> {
    auto found = Engine::version(id, photo.photoID, session);
    if (!found || found->application != ShootingExternalApplication::lightroom || found->isOriginal)
      return std::nullopt;
    return found;
  };
  // A version named by the caller is continued or refused. It never falls through to making a new
  // one.
  if (continueVersionID) {
    auto version = continuable(*continueVersionID);
    if (!version) return fail(Kind::versionNotFound);
    return continueVersion(container, session, *version, openInApp, lightroom);
  }
  // Without a named version the engine decides from the product, the selected version and the
  // preferred one.
  const auto road =
      Engine::resolveLightroomContinue(photo.photoID, session, lightroom.product, selectedVersionID,
                                       Engine::preferredVersionID(photo.photoID, session));
  using Road = ShootingPhotoVersionEngine::LightroomContinueResolution::Kind;
  switch (road.kind) {
    case Road::continueExisting: {
      // An empty list, or an ID the session does not know for this photo, fails here and does not
      // create a version.
      auto version = road.versionIDs.empty()
                         ? std::nullopt
                         : Engine::version(road.versionIDs.front(), photo.photoID, session);
      if (!version) return fail(Kind::versionNotFound);
      return continueVersion(container, session, *version, openInApp, lightroom);
    }
    // Nothing is written or opened; the error carries the candidates' IDs, and a caller can come
    // back with one of them as continueVersionID.
    case Road::ambiguous:
      return fail(Error::ambiguous(road.versionIDs));
    case Road::createDerived:
      break;
  }
  return deriveVersion(container, session, photo, *original, extension, openInApp, lightroom, environment);
}

}  // namespace AdobeExternalEditHandoff

}  // namespace kelmora
