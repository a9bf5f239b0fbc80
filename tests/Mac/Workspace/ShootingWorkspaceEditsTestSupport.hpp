#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"

namespace kelmora::test {

// A plain grey bitmap of the given size.
inline ImageBitmapRef greyBitmap(int width, int height, std::uint8_t level = 128) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, level);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return *ImageBitmap::fromPremultipliedBGRA(width, height, static_cast<std::size_t>(width) * 4,
                                             std::move(pixels), {}, false);
}

inline void writeJpeg(const std::filesystem::path& file, int width, int height) {
  ImageEncodeOptions options;
  options.format = ImageEncodeFormat::jpeg;
  auto bytes = ImageEncoder::encode(*greyBitmap(width, height), options);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// The workspace model as far as the edits component sees it: filmstrip, selection, viewer state and a
// log of every action asked of it. Facts the component must read on the main queue count the reads
// made anywhere else. Main queue, except where noted.
struct FakeWorkspace {
  LiveShootingStore* store = nullptr;
  UndoManager undo;
  std::vector<ShootingFilmstripItem> items;
  std::optional<std::string> selected;
  std::optional<UUID> reviewing;
  std::string largePreviewToken;
  std::optional<ShootingDisplayImage> largePreview;
  std::optional<std::string> inspectionIdentity;
  std::optional<std::string> playingPhotoID;
  std::int64_t thumbGeneration = 0;
  std::int64_t viewerSelectionGeneration = 1;
  std::vector<std::string> visible;

  // What was asked of the model.
  std::vector<std::string> log;  // "<action> <photo id>[ <detail>]"
  std::map<std::string, std::vector<ShootingDisplayImage>> staged;
  std::map<std::string, Date> contentModified;
  std::optional<ShootingPreviewTier> tier;
  std::optional<bool> largePreviewIsFinal;
  std::set<std::string> missingOriginals;
  std::atomic<int> offMainReads{0};

  std::mutex correctedLock;  // the white-balance queue calls `corrected`
  std::vector<std::pair<std::string, ShootingRenderedWhiteBalance>> correctedCalls;  // file identity, balance

  int count(const std::string& entry) const {
    int n = 0;
    for (const auto& line : log) n += line == entry;
    return n;
  }

  void noteRead() {
    if (!DispatchQueue::main().isCurrent()) ++offMainReads;
  }

  ShootingWorkspaceEdits::Host host() {
    ShootingWorkspaceEdits::Host h;
    h.filmstripItems = [this]() -> const std::vector<ShootingFilmstripItem>& { return items; };
    h.selectedPhotoID = [this] {
      noteRead();
      return selected;
    };
    h.reviewingLiveSessionID = [this] { return reviewing; };
    h.store = [this] { return store; };
    h.undoManager = [this] { return &undo; };
    h.largePreviewToken = [this] {
      noteRead();
      return largePreviewToken;
    };
    h.largePreview = [this] {
      noteRead();
      return largePreview;
    };
    h.currentViewerEditToken = [](const std::string& id) { return "token:" + id; };
    h.playbackOccupiesVideo = [this](const std::string& id) { return playingPhotoID == id; };
    h.viewerSelectionGeneration = [this] { return viewerSelectionGeneration; };
    h.thumbGeneration = [this] { return thumbGeneration; };
    h.inspectionIdentity = [this] { return inspectionIdentity; };
    h.visibleWindowIDs = [this] { return visible; };
    h.sortedFilmstripIDs = [this] {
      std::vector<std::string> ids;
      for (const auto& item : items) ids.push_back(item.id);
      return ids;
    };
    h.fileIdentity = [](const std::string& id, const std::string&) { return "identity:" + id; };
    h.updateFilmstripItem = [this](const std::string& id,
                                   const std::function<void(ShootingFilmstripItem&)>& change) {
      for (auto& item : items) {
        if (item.id == id) change(item);
      }
    };
    h.noteContentModified = [this](const std::set<std::string>& ids, Date at) {
      for (const auto& id : ids) contentModified[id] = at;
    };
    h.setLargePreview = [this](std::optional<ShootingDisplayImage> image) {
      largePreview = std::move(image);
      log.push_back(largePreview ? "setLargePreview" : "clearLargePreview");
    };
    h.setLargePreviewIsFinal = [this](bool value) { largePreviewIsFinal = value; };
    h.setViewerPreviewTier = [this](ShootingPreviewTier value) { tier = value; };
    h.queueLargePreview = [this](const std::string& id, const std::string&, bool bypass, bool force) {
      log.push_back("queueLargePreview " + id + (bypass ? " bypass" : "") + (force ? " force" : ""));
    };
    h.removeFitAndPreviewEntries = [this](const std::string& id, std::string_view reason) {
      log.push_back("removeFitAndPreviewEntries " + id + " " + std::string(reason));
    };
    h.removePreviewCacheEntry = [this](const std::string& id) {
      log.push_back("removePreviewCacheEntry " + id);
    };
    h.removeViewerBitmaps = [this](const std::string& id) { log.push_back("removeViewerBitmaps " + id); };
    h.scheduleCroppedFilmstripThumb = [this](const std::string& id) {
      log.push_back("scheduleCroppedFilmstripThumb " + id);
    };
    h.pumpFitPrefetch = [this] { log.push_back("pumpFitPrefetch"); };
    h.forgetCachedPictures = [this](const std::string& id, const std::string&) {
      log.push_back("forgetCachedPictures " + id);
    };
    h.placeholderThumb = [] {
      ShootingDisplayImage placeholder;
      placeholder.filmstripPlaceholder = true;
      return placeholder;
    };
    h.requestThumbnail = [this](const std::string& id, const std::string&, bool urgent, std::int64_t,
                                bool bypass) {
      log.push_back("requestThumbnail " + id + (urgent ? " urgent" : "") + (bypass ? " bypass" : ""));
    };
    h.reloadInspection = [this](const std::string& id, std::string_view reason) {
      log.push_back("reloadInspection " + id + " " + std::string(reason));
    };
    h.advanceThumbGeneration = [this] { return ++thumbGeneration; };
    h.scheduleThumbReconcile = [this](auto) { log.push_back("scheduleThumbReconcile"); };
    h.stageThumbnail = [this](const std::string& id, const ShootingDisplayImage& image, std::int64_t) {
      staged[id].push_back(image);
    };
    h.insertMissingOriginal = [this](const std::string& path) {
      return missingOriginals.insert(path).second;
    };
    h.noteThumbnailFailed = [this](const std::string& id, std::int64_t) {
      log.push_back("noteThumbnailFailed " + id);
    };
    h.corrected = [this](const ImageBitmapRef& image, const ShootingRenderedWhiteBalance& balance,
                         const std::string& identity, const std::optional<ShootingDevelopSettings>&) {
      std::lock_guard lock(correctedLock);
      correctedCalls.emplace_back(identity, balance);
      return image;
    };
    return h;
  }
};

// A shooting of photos named "<id>.<extension>" whose originals exist in `folder` (JPEGs for rendered
// names, a few bytes otherwise), held by `store`, with filmstrip items for each.
inline LiveShootingSession placePhotos(LiveShootingStore& store, FakeWorkspace& workspace,
                                       const std::filesystem::path& folder,
                                       const std::vector<std::pair<std::string, std::string>>& photos,
                                       LiveShootingLifecycle state = LiveShootingLifecycle::ended,
                                       double createdAt = 1'000) {
  std::filesystem::create_directories(folder);
  auto shooting = makeShooting("edits", createdAt, state);
  for (const auto& [id, extension] : photos) {
    LiveShootingPhoto photo;
    photo.photoID = id;
    photo.sessionID = shooting.sessionID;
    photo.filename = id + "." + extension;
    shooting.photos.push_back(photo);
    const auto path = folder / photo.filename;
    if (extension == "jpg" || extension == "jpeg") {
      writeJpeg(path, 64, 48);
    } else {
      std::ofstream(path) << "not an image";
    }
    ShootingFilmstripItem item;
    item.id = id;
    item.path = path.string();
    workspace.items.push_back(item);
  }
  if (!store.save(shooting)) throw std::runtime_error("save failed");
  return shooting;
}

}  // namespace kelmora::test
