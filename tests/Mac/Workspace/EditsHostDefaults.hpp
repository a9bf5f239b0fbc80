#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"

namespace kelmora::test {

// An edits host of a workspace without photos or viewer: every fact reads as nothing, false or 0 (a
// file counts as present, a file's identity is its photo ID, the original version is on screen) and
// every action does nothing. Tests derive from it, answer what they look at, set the hooks they need and
// hand it in as every provider (`makeEdits`).
struct EditsHostDefaults : ShootingEditsModelHost,
                           ShootingEditsViewerHost,
                           ShootingEditsThumbnailsHost,
                           ShootingWorkspaceEdits::Hooks {
  const std::vector<ShootingFilmstripItem>& filmstripItems() override {
    static const std::vector<ShootingFilmstripItem> none;
    return none;
  }
  std::optional<std::string> selectedPhotoID() override { return std::nullopt; }
  std::optional<UUID> reviewingLiveSessionID() override { return std::nullopt; }
  LiveShootingStore* store() override { return nullptr; }
  UndoManager* undoManager() override { return nullptr; }
  std::vector<std::string> visibleWindowIDs() override { return {}; }
  std::vector<std::string> sortedFilmstripIDs() override { return {}; }
  bool photoFileExists(const std::string& /*photoID*/, const std::string& /*path*/) override { return true; }
  void updateFilmstripItem(const std::string& /*photoID*/,
                           const std::function<void(ShootingFilmstripItem&)>& /*change*/) override {}
  void noteContentModified(const std::set<std::string>& /*photoIDs*/, Date /*at*/) override {}
  std::string largePreviewToken() override { return {}; }
  std::optional<ShootingDisplayImage> largePreview() override { return std::nullopt; }
  std::string currentViewerEditToken(const std::string& /*photoID*/) override { return {}; }
  bool playbackOccupiesVideo(const std::string& /*photoID*/) override { return false; }
  std::int64_t viewerSelectionGeneration() override { return 0; }
  bool nativeZoomDemandActive() override { return false; }
  bool inspectionPreview() override { return false; }
  std::optional<std::string> inspectionIdentity() override { return std::nullopt; }
  std::string fileIdentity(const std::string& photoID, const std::string& /*path*/) override {
    return photoID;
  }
  bool isDisplayingOriginalVersion(const std::string& /*photoID*/) override { return true; }
  DispatchQueue inspectionQueue() override { return inspection; }
  std::optional<std::string> viewerEditTokenIgnoringDevelopDraft(const std::string& /*photoID*/) override {
    return std::nullopt;
  }
  ImageBitmapRef viewerDevelopBase(const std::string& /*photoID*/) override { return nullptr; }
  void setLargePreview(std::optional<ShootingDisplayImage> /*image*/) override {}
  void setLargePreviewIsFinal(bool /*isFinal*/) override {}
  void setViewerPreviewTier(ShootingPreviewTier /*tier*/) override {}
  void setLoadingOriginalResolution(bool /*loading*/) override {}
  void queueLargePreview(const std::string& /*photoID*/, const std::string& /*path*/, bool /*bypassCache*/,
                         bool /*forceReload*/) override {}
  void removeFitAndPreviewEntries(const std::string& /*photoID*/, std::string_view /*reason*/) override {}
  void removePreviewCacheEntry(const std::string& /*photoID*/) override {}
  void removeViewerBitmaps(const std::string& /*photoID*/) override {}
  void clearRawPreviewNotice() override {}
  void pumpFitPrefetch() override {}
  void reloadInspection(const std::string& /*photoID*/, std::string_view /*reason*/) override {}
  void clearInspectionPreview(const std::string& /*reason*/) override {}
  void forgetCachedPictures(const std::string& /*photoID*/, const std::string& /*path*/) override {}
  std::int64_t thumbGeneration() override { return 0; }
  std::int64_t advanceThumbGeneration() override { return 0; }
  ShootingDisplayImage placeholderThumb() override { return {}; }
  void requestThumbnail(const std::string& /*photoID*/, const std::string& /*path*/, bool /*urgent*/,
                        std::int64_t /*generation*/, bool /*bypassCache*/) override {}
  void scheduleThumbReconcile(DispatchQueue::Clock::duration /*delay*/) override {}
  void scheduleCroppedFilmstripThumb(const std::string& /*photoID*/) override {}
  void stageThumbnail(const std::string& /*photoID*/, const ShootingDisplayImage& /*image*/,
                      std::int64_t /*generation*/) override {}
  bool stageOpenViewerFilmstripThumb(const std::string& /*photoID*/) override { return false; }
  void removeFilmstripBitmap(const std::string& /*photoID*/) override {}
  bool insertMissingOriginal(const std::string& /*path*/) override { return false; }
  void noteThumbnailFailed(const std::string& /*photoID*/, std::int64_t /*generation*/) override {}

  DispatchQueue inspection = DispatchQueue::serial("kelmora.test.inspection");
};

// The edits component over the one host as each provider, with its hooks.
inline std::shared_ptr<ShootingWorkspaceEdits> makeEdits(const std::shared_ptr<EditsHostDefaults>& host) {
  return ShootingWorkspaceEdits::make({host, host, host}, host);
}

}  // namespace kelmora::test
