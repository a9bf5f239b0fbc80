/*
 * Supplies a do-nothing viewer host that tests subclass, so a test overrides just the calls it
 * cares about. Most answers are fixed constants, but the reads of stored data go through the
 * virtual `store()`, so overriding that one method connects them all to a real store.
 * `viewerProviders` then passes a single host object in all four provider roles, which means state
 * kept in a derived host is shared by the roles.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingPhotoVersions.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"

namespace kelmora::test {

// A viewer host of a workspace without photos, edits or thumbnails, answering for all four providers:
// every fact reads as nothing, false or 0 (a file counts as present) and every action does nothing.
// Tests derive from it, answer what they look at and hand it in as every provider (`viewerProviders`).
struct ViewerHostDefaults : ShootingViewerModelHost,
                            ShootingViewerEditsHost,
                            ShootingViewerThumbnailsHost,
                            ShootingViewerRemovalHost {
  // The result is a reference, so the empty list has to outlive the call; a function-local static
  // does, and being const it can be shared by all hosts.
  const std::vector<ShootingFilmstripItem>& filmstripItems() override {
    static const std::vector<ShootingFilmstripItem> none;
    return none;
  }
  // `change` is never invoked, so a test that expects an item to be altered must override this
  // together with `filmstripItems`.
  void updateFilmstripItem(const std::string& /*id*/,
                           const std::function<void(ShootingFilmstripItem&)>& /*change*/) override {}
  std::vector<std::string> visibleFilmstripIDs() override { return {}; }
  std::optional<std::string> selectedPhotoID() override { return std::nullopt; }
  // The id is dropped: `selectedPhotoID` still answers nullopt after this call unless a test
  // overrides both.
  void setSelectedPhotoID(const std::string& /*id*/) override {}
  std::optional<UUID> reviewingLiveSessionID() override { return std::nullopt; }
  // Independent of `store()`: a host that supplies a store still reports no current session until
  // this is overridden as well.
  std::optional<UUID> sessionID() override { return std::nullopt; }
  const LiveShootingSession* reviewedShooting() override { return nullptr; }
  // The store the reads below answer from; none by default.
  virtual LiveShootingStore* store() { return nullptr; }
  // Wrapping the root in an optional gives both branches of the conditional a common type, since
  // nullopt alone converts to an optional but not to a path. `store()` is called once for the
  // check and again for the use, here and in the reads below, so an override must not return a
  // pointer first and null on the second call.
  std::optional<std::filesystem::path> libraryRoot() override {
    return store() ? std::optional(store()->root()) : std::nullopt;
  }
  std::optional<ShootingRenderedWhiteBalance> renderedCorrection(
      const std::string& photoID, const std::string& fileName, const std::optional<UUID>& session) override {
    return store() ? store()->edits().renderedCorrection(photoID, fileName, session) : std::nullopt;
  }
  std::optional<ShootingDevelopSettings> storedDevelopSettings(const UUID& session,
                                                               const std::string& photoID) override {
    return store() ? store()->edits().developSettings(session, photoID) : std::nullopt;
  }
  std::optional<ShootingVersionDisplaySource> versionDisplaySource(
      const UUID& session, const ShootingPhotoVersion& version) override {
    // With an early return the result converts to the optional by itself; a conditional expression
    // with nullopt would need the call to yield an optional already.
    if (!store()) return std::nullopt;
    return store()->versions().displaySourceForPhotoVersion(session, version);
  }
  std::optional<std::filesystem::path> versionFileURL(const UUID& session,
                                                      const std::string& relativePath) override {
    return store() ? store()->versions().absoluteURLForPhotoVersion(session, relativePath) : std::nullopt;
  }
  std::optional<LiveShootingSession> storedShooting(const UUID& session) override {
    return store() ? store()->session(session) : std::nullopt;
  }
  std::optional<std::filesystem::path> originalURL(const UUID& session,
                                                   const std::string& committedName) override {
    return store() ? store()->places().originalURL(session, committedName) : std::nullopt;
  }
  std::optional<LiveShootingPhoto> ensureCameraMetadata(const UUID& session, const std::string& photoID,
                                                        const std::filesystem::path& path) override {
    return store() ? store()->intake().ensureCameraMetadata(session, photoID, path) : std::nullopt;
  }
  // Constant, so a generation remembered earlier always equals the current one. A test of work
  // that has become outdated must override this with a value that changes.
  std::int64_t workspaceGeneration() override { return 0; }
  void refreshQueueCounts() override {}
  void log(const std::string& /*line*/) override {}
  std::optional<PhotoCropGeometry> photoCrops(const std::string& /*id*/) override { return std::nullopt; }
  std::optional<ShootingDevelopSettings> developDraft(const std::string& /*id*/) override {
    return std::nullopt;
  }
  void clearDevelopDraft() override {}
  void releaseDevelopPreview() override {}
  void cancelShootingPreviewWork() override {}
  bool whiteBalanceDraft() override { return false; }
  // The preview answers agree with each other: not active, no balance, applies to no photo.
  // Overriding this alone would give an active preview whose balance is still empty.
  bool shootingPreviewActive() override { return false; }
  std::optional<ShootingWhiteBalance> shootingPreviewBalance() override { return std::nullopt; }
  bool shootingPreviewApplies(const std::string& /*id*/) override { return false; }
  std::int64_t whiteBalanceRevision() override { return 0; }
  void advanceFileNeutralGeneration() override {}
  void refreshFileNeutral(const std::string& /*id*/, const std::string& /*path*/) override {}
  // Nothing is loaded and no completion is reported, so code waiting for a depth result gets none
  // from this host.
  void startDepthLoad(const std::string& /*id*/, const std::string& /*path*/, std::int64_t /*generation*/,
                      bool /*largePreviewIsFinal*/) override {}
  void resetDepthState() override {}
  void pumpDepthLoadIfQueued() override {}
  void scheduleDepthRenderIfAvailable() override {}
  void invalidateDepthForPlayback(const std::string& /*id*/) override {}
  bool shootingPreviewCommitShowsBusy() override { return false; }
  void clearShootingPreviewCommitShowsBusy() override {}
  // Every lookup is a miss, even for an id asked for before.
  std::optional<ShootingDisplayImage> bitmapCache(const std::string& /*id*/) override { return std::nullopt; }
  bool takeMissingOriginal(const std::string& /*path*/) override { return false; }
  // Neither argument is looked at and the disk is not touched, so made-up paths pass as present; a
  // test of a missing photo must return false here.
  bool photoFileExists(const std::string& /*id*/, const std::string& /*path*/) override { return true; }
  void stageOpenViewerFilmstripThumb(const std::string& /*id*/) override {}
  void resetColdThumbWarm() override {}
  std::optional<std::string> developedThumbnailKey(const std::string& /*id*/,
                                                   const std::filesystem::path& /*original*/) override {
    return std::nullopt;
  }
  std::optional<std::string> temporaryViewPhotoID() override { return std::nullopt; }
  std::optional<UUID> temporaryViewVersionID() override { return std::nullopt; }
  void clearTemporaryView() override {}
};

// The one host as each of the viewer's providers.
inline ShootingWorkspaceViewer::Providers viewerProviders(const std::shared_ptr<ViewerHostDefaults>& host) {
  // The same pointer fills each position, converted to the type expected there, so the order
  // cannot be mixed up. A null `host` is passed on unchecked.
  return {host, host, host, host};
}

}  // namespace kelmora::test
