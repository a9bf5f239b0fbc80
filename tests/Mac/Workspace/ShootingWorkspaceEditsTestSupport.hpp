/*
 * Surrounds the edits component with a scripted workspace, so that tests can drive it and then
 * check what it asked for. placePhotos writes originals to disk, saves a shooting in the store and
 * fills the filmstrip of a FakeWorkspace. A FakeWorkspaceHost answers the component's questions
 * from that state and writes its requests back into it, as log lines or as plain fields. Hosts
 * share the workspace through a raw pointer, so a test can change the state between calls and the
 * next answer follows. The test sets the store pointer and the selection itself.
 */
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
#include <string_view>
#include <vector>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Workspace/ShootingWorkspaceEdits.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/Undo/UndoManager.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Mac/Workspace/EditsHostDefaults.hpp"

namespace kelmora::test {

// A plain grey bitmap of the given size.
inline ImageBitmapRef greyBitmap(int width, int height, std::uint8_t level = 128) {
  // Widening before the multiplication keeps the byte count out of int arithmetic; 400 by 300
  // gives 480,000 bytes. The level fills all four channels, and the loop then makes every fourth
  // byte, the alpha, opaque.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, level);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  return *ImageBitmap::fromPremultipliedBGRA(width, height, static_cast<std::size_t>(width) * 4,
                                             std::move(pixels), {}, false);
}

// The folder must already exist, since opening an output stream does not create it; placePhotos
// makes it first.
inline void writeJpeg(const std::filesystem::path& file, int width, int height) {
  ImageEncodeOptions options;
  options.format = ImageEncodeFormat::jpeg;
  auto bytes = ImageEncoder::encode(*greyBitmap(width, height), options);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

struct FakeWorkspaceHost;

// The workspace model as far as the edits component sees it: filmstrip, selection, viewer state and a
// log of every action asked of it. Facts the component must read on the main queue count the reads
// made anywhere else. Main queue, except where noted.
struct FakeWorkspace {
  // Null until the test assigns it; placePhotos takes its store as a separate argument and does
  // not set this one.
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
  // Images per photo in order of arrival; the generation passed along with them is not kept.
  std::map<std::string, std::vector<ShootingDisplayImage>> staged;
  std::map<std::string, Date> contentModified;
  // Empty until the component sets a tier, so a test can tell "never touched" from any value.
  std::optional<ShootingPreviewTier> tier;
  std::optional<bool> largePreviewIsFinal;
  std::set<std::string> missingOriginals;
  // Atomic because the reads it counts are the ones made off the main queue, possibly several at
  // once.
  std::atomic<int> offMainReads{0};

  // Guards both vectors below, which grow together so that the same index describes the same call.
  std::mutex correctedLock;  // the white-balance queue calls `corrected`
  std::vector<std::pair<std::string, ShootingRenderedWhiteBalance>> correctedCalls;  // file identity, balance
  std::vector<std::optional<ShootingDevelopSettings>> correctedDevelop;  // beside each of correctedCalls

  // Matches whole lines, not prefixes: "queueLargePreview a bypass" does not count an entry
  // "queueLargePreview a bypass force". Details must therefore be spelled in the order the host
  // writes them.
  int count(const std::string& entry) const {
    int n = 0;
    for (const auto& line : log) n += line == entry;
    return n;
  }

  // Only counts and never fails by itself, so a test that cares has to check offMainReads. The
  // selection, the large preview and its token are the reads that report here.
  void noteRead() {
    if (!DispatchQueue::main().isCurrent()) ++offMainReads;
  }

  std::shared_ptr<FakeWorkspaceHost> host();
};

// The edits component's host over a FakeWorkspace, which outlives it. Copyable, so that a test can
// change a slot before it makes a component without touching one made earlier.
struct FakeWorkspaceHost : EditsHostDefaults {
  FakeWorkspace* w;
  explicit FakeWorkspaceHost(FakeWorkspace& workspace) : w(&workspace) {
    // Captures the workspace pointer by value rather than the host, so the slot in a copied host
    // keeps working after the host it was copied from is gone.
    corrected = [w = w](const ImageBitmapRef& image, const ShootingRenderedWhiteBalance& balance,
                        const std::string& identity, const std::optional<ShootingDevelopSettings>& develop) {
      std::lock_guard lock(w->correctedLock);
      w->correctedCalls.emplace_back(identity, balance);
      w->correctedDevelop.push_back(develop);
      // The image comes back unchanged, so a test sees the correction through the recorded calls
      // and not through the pixels.
      return image;
    };
  }

  const std::vector<ShootingFilmstripItem>& filmstripItems() override { return w->items; }
  std::optional<std::string> selectedPhotoID() override {
    w->noteRead();
    return w->selected;
  }
  std::optional<UUID> reviewingLiveSessionID() override { return w->reviewing; }
  LiveShootingStore* store() override { return w->store; }
  UndoManager* undoManager() override { return &w->undo; }
  std::string largePreviewToken() override {
    w->noteRead();
    return w->largePreviewToken;
  }
  std::optional<ShootingDisplayImage> largePreview() override {
    w->noteRead();
    return w->largePreview;
  }
  // Depends on the ID alone, so the token stays the same however often the photo is edited.
  std::string currentViewerEditToken(const std::string& id) override { return "token:" + id; }
  // With nothing playing the optional is empty and equals no ID, not even an empty one.
  bool playbackOccupiesVideo(const std::string& id) override { return w->playingPhotoID == id; }
  std::int64_t viewerSelectionGeneration() override { return w->viewerSelectionGeneration; }
  std::int64_t thumbGeneration() override { return w->thumbGeneration; }
  std::optional<std::string> inspectionIdentity() override { return w->inspectionIdentity; }
  std::vector<std::string> visibleWindowIDs() override { return w->visible; }
  // Filmstrip order as it stands, without sorting; after placePhotos that is the order of its
  // photo list.
  std::vector<std::string> sortedFilmstripIDs() override {
    std::vector<std::string> ids;
    for (const auto& item : w->items) ids.push_back(item.id);
    return ids;
  }
  std::string fileIdentity(const std::string& id, const std::string&) override { return "identity:" + id; }
  // An unknown ID changes nothing, and if two items share an ID both are changed.
  void updateFilmstripItem(const std::string& id,
                           const std::function<void(ShootingFilmstripItem&)>& change) override {
    for (auto& item : w->items) {
      if (item.id == id) change(item);
    }
  }
  void noteContentModified(const std::set<std::string>& ids, Date at) override {
    for (const auto& id : ids) w->contentModified[id] = at;
  }
  // The state is replaced first and the entry is chosen from the result, so passing nullopt logs
  // "clearLargePreview". Neither entry names a photo.
  void setLargePreview(std::optional<ShootingDisplayImage> image) override {
    w->largePreview = std::move(image);
    w->log.push_back(w->largePreview ? "setLargePreview" : "clearLargePreview");
  }
  void setLargePreviewIsFinal(bool value) override { w->largePreviewIsFinal = value; }
  void setViewerPreviewTier(ShootingPreviewTier value) override { w->tier = value; }
  void queueLargePreview(const std::string& id, const std::string&, bool bypass, bool force) override {
    w->log.push_back("queueLargePreview " + id + (bypass ? " bypass" : "") + (force ? " force" : ""));
  }
  void removeFitAndPreviewEntries(const std::string& id, std::string_view reason) override {
    w->log.push_back("removeFitAndPreviewEntries " + id + " " + std::string(reason));
  }
  void removePreviewCacheEntry(const std::string& id) override {
    w->log.push_back("removePreviewCacheEntry " + id);
  }
  void removeViewerBitmaps(const std::string& id) override { w->log.push_back("removeViewerBitmaps " + id); }
  void scheduleCroppedFilmstripThumb(const std::string& id) override {
    w->log.push_back("scheduleCroppedFilmstripThumb " + id);
  }
  void pumpFitPrefetch() override { w->log.push_back("pumpFitPrefetch"); }
  void forgetCachedPictures(const std::string& id, const std::string&) override {
    w->log.push_back("forgetCachedPictures " + id);
  }
  ShootingDisplayImage placeholderThumb() override {
    ShootingDisplayImage placeholder;
    placeholder.filmstripPlaceholder = true;
    return placeholder;
  }
  // The path and the generation are left out of the entry; "urgent" comes before "bypass" when
  // both apply.
  void requestThumbnail(const std::string& id, const std::string&, bool urgent, std::int64_t,
                        bool bypass) override {
    w->log.push_back("requestThumbnail " + id + (urgent ? " urgent" : "") + (bypass ? " bypass" : ""));
  }
  void reloadInspection(const std::string& id, std::string_view reason) override {
    w->log.push_back("reloadInspection " + id + " " + std::string(reason));
  }
  // Returns the new value, so the first call on a fresh workspace gives 1.
  std::int64_t advanceThumbGeneration() override { return ++w->thumbGeneration; }
  // The delay is dropped and nothing is scheduled; the log entry is the only effect.
  void scheduleThumbReconcile(ShootingWorkspaceEdits::Clock::duration) override {
    w->log.push_back("scheduleThumbReconcile");
  }
  void stageThumbnail(const std::string& id, const ShootingDisplayImage& image, std::int64_t) override {
    w->staged[id].push_back(image);
  }
  // True only the first time a path is reported; a repeat returns false and leaves the set as it
  // was.
  bool insertMissingOriginal(const std::string& path) override {
    return w->missingOriginals.insert(path).second;
  }
  void noteThumbnailFailed(const std::string& id, std::int64_t) override {
    w->log.push_back("noteThumbnailFailed " + id);
  }
};

// Defined down here because make_shared needs the complete host type. Each call makes a separate
// host over the same workspace.
inline std::shared_ptr<FakeWorkspaceHost> FakeWorkspace::host() {
  return std::make_shared<FakeWorkspaceHost>(*this);
}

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
    // The comparison is exact, so "dng" gets a short text file: it exists on disk but cannot be
    // decoded as a picture.
    if (extension == "jpg" || extension == "jpeg") {
      writeJpeg(path, 64, 48);
    } else {
      std::ofstream(path) << "not an image";
    }
    ShootingFilmstripItem item;
    item.id = id;
    item.path = path.string();
    // Appends, so a second call on the same workspace keeps the earlier items: placing "r" after
    // "a" and "b" puts it at index 2.
    workspace.items.push_back(item);
  }
  // Saved once, after all photos are added, so the stored shooting is complete. Throwing stops the
  // test here instead of letting later expectations fail for an unrelated reason.
  if (!store.save(shooting)) throw std::runtime_error("save failed");
  return shooting;
}

}  // namespace kelmora::test
