/*
 * Takes filmstrip thumbnails from request to cell: cached bitmaps go out at once, others are
 * decoded through a scheduler, staged, and flushed in bursts to the cache and the cells' handlers.
 * requestThumbnail() admits a decode, completeDecode() turns its result into a staged image, a
 * retry or a failure, and flushThumbnails() hands out the batch. A generation number travels with
 * each request, and a result whose number is outdated is not staged. Pixel sizes and video
 * durations are read from the files on a background queue and written back on the main queue, if
 * the host's workspace generation is still the same.
 */
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "Mac/Filmstrip/ShootingWorkspaceThumbnailsInternal.hpp"
#include "Mac/ImagePipeline/ShootingImageFileProbes.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Platform/Dispatch/WeakAsync.hpp"
#include "Shared/Filmstrip/FilmstripThumbSupplyPlan.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"

namespace kelmora {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Staged thumbnails reach the cells in one batch per burst.
constexpr auto kFlushDelay = 16ms;

// The error_code overload answers false instead of throwing, so a path whose state can't be read
// counts as missing.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

// The object must be owned by a shared_ptr: its callbacks are built on weak_from_this(), which
// yields an empty pointer for an object without such an owner, and they would then do nothing.
std::shared_ptr<ShootingWorkspaceThumbnails> ShootingWorkspaceThumbnails::make(std::shared_ptr<Host> host) {
  return std::make_shared<ShootingWorkspaceThumbnails>(std::move(host));
}

ShootingWorkspaceThumbnails::ShootingWorkspaceThumbnails(std::shared_ptr<Host> host)
    : host_(std::move(host)) {}

ShootingWorkspaceThumbnails::~ShootingWorkspaceThumbnails() {
  thumbFlush_.cancel();
  thumbReconcile_.cancel();
  rawPrewarmWork_.cancel();
}

const ShootingWorkspaceThumbnails::Image& ShootingWorkspaceThumbnails::placeholderThumb() {
  // Built on the first call and kept for the life of the process; the image is never deleted, so
  // references to it stay valid even during shutdown.
  static const Image* placeholder = [] {
    constexpr int side = 72;
    // Black at 12 % opacity, premultiplied: only alpha is not zero.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4, 0);
    // 0.12 * 255 is 30.6, which rounds to 31. Alpha is the fourth byte of each BGRA pixel, so the
    // loop starts at index 3 and steps by 4.
    const auto alpha = static_cast<std::uint8_t>(std::lround(0.12 * 255));
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = alpha;
    auto bitmap = ImageBitmap::fromPremultipliedBGRA(side, side, side * 4, std::move(pixels), {}, true);
    auto* image = new Image(ShootingDisplayGeometry::displayImage(bitmap ? *bitmap : nullptr, nullptr,
                                                                  ShootingDisplaySize{side, side}));
    image->pointSize = {side, side};
    image->filmstripPlaceholder = true;
    return image;
  }();
  return *placeholder;
}

FilmstripThumbScheduler& ShootingWorkspaceThumbnails::thumbScheduler() {
  // Created on first use rather than in the constructor, where weak_from_this() would still be
  // empty. Both callbacks hold the object weakly, so the scheduler it owns does not keep it alive
  // in return.
  if (!thumbScheduler_) {
    std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
    thumbScheduler_ = FilmstripThumbScheduler::make(
        [weak](const std::string& photoID, const fs::path& original,
               const std::optional<fs::path>& persistent, bool bypass,
               std::int64_t generation) -> std::optional<Image> {
          auto self = weak.lock();
          // A decode whose turn comes after the generation moved on is answered with no image,
          // which spares the load.
          if (!self || generation != self->thumbGeneration()) return std::nullopt;
          return self->loadFilmstripImage(photoID, original, persistent, bypass, generation);
        },
        [weak](const std::string& photoID, const std::optional<Image>& image, std::int64_t generation) {
          if (auto self = weak.lock()) self->completeDecode(photoID, image, generation);
        });
  }
  return *thumbScheduler_;
}

// Asking does not create the scheduler: without one nothing can be queued, and the answer is
// false.
bool ShootingWorkspaceThumbnails::thumbQueued(const std::string& photoID) const {
  return thumbScheduler_ && thumbScheduler_->isQueued(photoID);
}

bool ShootingWorkspaceThumbnails::thumbInFlight(const std::string& photoID) const {
  return thumbScheduler_ && thumbScheduler_->isInFlight(photoID);
}

std::int64_t ShootingWorkspaceThumbnails::advanceThumbGeneration() {
  return ++thumbGeneration_;
}

// A photo without a handler is no error. flushThumbnails() caches the image before it calls this,
// so a cell that registers later can still get it from the cache.
void ShootingWorkspaceThumbnails::deliver(const std::string& photoID, const Image& image) {
  const auto it = bitmapHandlers_.find(photoID);
  if (it != bitmapHandlers_.end() && it->second.deliver) it->second.deliver(image);
}

UUID ShootingWorkspaceThumbnails::observeFilmstripBitmap(const std::string& photoID,
                                                         std::function<void(const Image&)> handler) {
  // The handler is stored before the thumbnail is asked for, because a cached image is delivered
  // within that call. The handler can therefore run before the caller has received its token. A
  // second registration for the same photo replaces the first handler.
  const UUID token = bitmapHandlerOwnership_.registerPhoto(photoID);
  bitmapHandlers_.insert_or_assign(photoID, FilmstripBitmapHandler{token, std::move(handler)});
  ensureThumbnailAvailable(photoID);
  return token;
}

FilmstripBitmapHandlerRemoval ShootingWorkspaceThumbnails::removeFilmstripBitmapHandler(
    const std::string& photoID, const UUID& token) {
  const auto removal = bitmapHandlerOwnership_.remove(photoID, token);
  // The handler goes only when the ownership record answers `removed`; on any other answer the
  // present handler stays.
  if (removal == FilmstripBitmapHandlerRemoval::removed) bitmapHandlers_.erase(photoID);
  return removal;
}

void ShootingWorkspaceThumbnails::ensureThumbnailAvailable(const std::string& photoID) {
  const auto cached = bitmapCache_.get(photoID);
  FilmstripThumbScheduler& scheduler = thumbScheduler();
  // The plan weighs cache, queue and running decode. An answer other than deliverRAM or request
  // ends the call here without a new request.
  const auto supply = FilmstripThumbSupplyPlan::action(cached.has_value(), scheduler.isQueued(photoID),
                                                       scheduler.isInFlight(photoID));
  if (supply == FilmstripThumbSupply::deliverRAM) {
    deliver(photoID, *cached);
    return;
  }
  if (supply != FilmstripThumbSupply::request) return;
  const auto item = host_->filmstripItem(photoID);
  if (!item) return;
  requestThumbnail(photoID, item->path, host_->selectedPhotoID() == photoID, thumbGeneration(), false);
  scheduleThumbReconcile();
}

UUID ShootingWorkspaceThumbnails::flightSessionID() const {
  if (auto session = host_->currentSessionID()) return *session;
  return UUID::random();
}

// The checks run from cheapest refusal to real work: outdated generation, a white-balance job that
// owns the photo, a known missing file, then the cache. Only after these is a flight opened and a
// decode enqueued. `bypass` skips the cache and overtakes a running flight; `urgent` affects only
// the place in the queue.
void ShootingWorkspaceThumbnails::requestThumbnail(const std::string& photoID, const fs::path& original,
                                                   bool urgent, std::int64_t generation, bool bypass,
                                                   const std::optional<std::set<std::string>>& reloadOnly) {
  if (generation != thumbGeneration()) return;
  if (host_->whiteBalanceThumbOutstanding(photoID)) return;  // a white-balance thumbnail job owns it
  // A file already found missing is not decoded again, but the white-balance side is still told
  // the outcome.
  if (missingOriginals_.paths.contains(original.string())) {
    host_->finishWhiteBalanceThumb(photoID, true, false);
    return;
  }
  // Photos outside the reload set keep what they have: a cached image is delivered again, and a
  // ready item is left alone. One with neither falls through and is requested like the others.
  if (reloadOnly && !reloadOnly->contains(photoID)) {
    if (const auto cached = bitmapCache_.get(photoID)) {
      deliver(photoID, *cached);
      return;
    }
    if (const auto item = host_->filmstripItem(photoID); item && item->thumbReady) return;
  }
  if (!bypass) {
    if (const auto cached = bitmapCache_.get(photoID)) {
      deliver(photoID, *cached);
      return;
    }
  }

  const UUID session = flightSessionID();
  const std::optional<ShootingFileStamp> stamp =
      bypass ? std::nullopt : host_->cachedStamp(original.string());
  FilmstripThumbScheduler& scheduler = thumbScheduler();
  auto admission = thumbFlights_.start(session, photoID, stamp, bypass);
  if (admission != ShootingThumbFlight::Admission::started) {
    // A joined request is served by the decode already under way. For a forced one start() has
    // marked the flight, and completeDecode() asks again with bypass once that decode ends. So
    // only the urgency needs passing on.
    if (scheduler.isQueued(photoID) || scheduler.isInFlight(photoID)) {
      if (urgent) scheduler.promote(photoID);
      return;
    }
    // The flight outlived its decode (its queued request was dropped): start afresh.
    thumbFlights_.finish(session, photoID);
    admission = thumbFlights_.start(session, photoID, stamp, bypass);
    if (admission != ShootingThumbFlight::Admission::started) return;
  }

  if (scheduler.isInFlight(photoID)) return;
  // The facts a decode depends on are captured now, so that a later change of session, library or
  // crop does not alter them midway. The host is asked before the lock is taken, which keeps the
  // lock short.
  auto context = std::make_shared<DecodeContext>();
  context->sessionID = host_->currentSessionID();
  context->libraryRoot = host_->libraryRoot();
  if (const auto crop = host_->photoCrop(photoID)) context->cropToken = crop->cacheToken();
  context->rendered = renderedKeyParts(photoID, original);
  {
    std::lock_guard guard(decodeContextsLock_);
    decodeContexts_.insert_or_assign(photoID, std::move(context));
  }
  // Enqueued only after the context is in the map, so a decode that starts at once can look it up
  // there.
  scheduler.enqueue(photoID,
                    {original, ShootingThumbnailStore::persistentFile(original, photoID), generation, bypass},
                    urgent);
}

bool ShootingWorkspaceThumbnails::finishThumbFlight(const std::string& photoID) {
  return thumbFlights_.finish(flightSessionID(), photoID);
}

void ShootingWorkspaceThumbnails::completeDecode(const std::string& photoID,
                                                 const std::optional<Image>& image, std::int64_t generation) {
  if (generation != thumbGeneration()) {
    // Overtaken by a newer generation. A cell still waiting for this photo would keep its placeholder
    // until the next scroll, so it is asked for again, on the next turn: the scheduler counts the decode
    // as running until its task ends right after this completion.
    if (!bitmapHandlers_.contains(photoID) || bitmapCache_.contains(photoID)) return;
    // The flight's key is not removed on this path. If it is still there, requestThumbnail() finds
    // no queued or running decode behind it, ends it and starts a new one.
    std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
    DispatchQueue::main().async([weak, photoID] {
      auto self = weak.lock();
      // Checked again because a turn of the queue has passed: the cell may have gone, or another
      // decode may have filled the cache.
      if (!self || !self->bitmapHandlers_.contains(photoID) || self->bitmapCache_.contains(photoID)) return;
      if (const auto current = self->host_->filmstripItem(photoID))
        self->requestThumbnail(photoID, current->path, self->host_->selectedPhotoID() == photoID,
                               self->thumbGeneration(), false);
    });
    return;
  }
  // The flight ends before the result is looked at, whether the decode succeeded or not; otherwise
  // the next request for the photo would join a decode that is over.
  const bool superseded = finishThumbFlight(photoID);
  const auto item = host_->filmstripItem(photoID);
  if (superseded) {
    // The decode still counts as running until its task ends right after this completion, and a request
    // for a photo in flight is refused; so the reload is asked for on the next turn of the main queue.
    std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
    DispatchQueue::main().async([weak, photoID, generation] {
      auto self = weak.lock();
      if (!self || generation != self->thumbGeneration()) return;
      if (const auto current = self->host_->filmstripItem(photoID))
        self->requestThumbnail(photoID, current->path, self->host_->selectedPhotoID() == photoID, generation,
                               true);
    });
    return;
  }
  if (image) {
    // Where the host counts the photo's white-balance thumbnail as RAW, staging this image must
    // not settle that job, so the flag is false.
    stageThumbnail(photoID, *image, generation, !host_->whiteBalanceThumbIsRaw(photoID));
    return;
  }
  // A RAW's thumbnail comes from its RAW render, which delivers or fails on its own.
  if (item && ShootingMediaRules::isRawFilename(fs::path(item->path).filename().string())) return;
  const bool missing = host_->whiteBalanceThumbMissing(photoID) || (item && !fileExists(item->path));
  // Also remembers the path if the file is gone, so that later requests stop at the missing-file
  // check.
  noteThumbnailFailed(photoID, generation);
  host_->finishWhiteBalanceThumb(photoID, missing, false);
}

void ShootingWorkspaceThumbnails::stageThumbnail(const std::string& photoID, const Image& image,
                                                 std::int64_t generation, bool settlesWhiteBalance) {
  if (generation != thumbGeneration()) return;
  if (settlesWhiteBalance) host_->settleWhiteBalanceThumb(photoID);
  const auto item = host_->filmstripItem(photoID);
  if (item && item->thumbFailed)
    host_->updateFilmstripItem(photoID, [](ShootingFilmstripItem& changed) { changed.thumbFailed = false; });
  // The order list holds each photo once, at its first arrival, while the map keeps the newest
  // image. If A, B and then A again are staged, the flush delivers A's second image, then B's.
  if (!stagedThumbs_.contains(photoID)) stagedThumbOrder_.push_back(photoID);
  stagedThumbs_.insert_or_assign(photoID, image);
  if (item) hydrateFilmstripPixelMetaIfNeeded(photoID, item->path);
  // Only the first image of a burst starts the timer, and later ones don't push it back. Images
  // staged at 0, 5 and 12 ms all go out in the flush due at 16 ms.
  if (!thumbFlush_) {
    std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
    thumbFlush_ = DispatchWorkItem([weak] {
      if (auto self = weak.lock()) {
        self->thumbFlush_ = {};
        self->flushThumbnails();
      }
    });
    DispatchQueue::main().asyncAfter(kFlushDelay, thumbFlush_);
  }
}

void ShootingWorkspaceThumbnails::flushThumbnails() {
  thumbFlush_ = {};
  // The batch is moved into locals before any handler runs, so a handler that stages another image
  // adds to the next batch and not to the one being walked. The members are cleared afterwards
  // because a moved-from container has no guaranteed content.
  std::vector<std::string> order = std::move(stagedThumbOrder_);
  std::map<std::string, Image> staged = std::move(stagedThumbs_);
  stagedThumbOrder_.clear();
  stagedThumbs_.clear();
  if (order.empty()) return;
  for (const auto& photoID : order) {
    const auto it = staged.find(photoID);
    if (it == staged.end()) continue;
    // Cached first, so a handler that asks for this photo again during delivery already finds the
    // image.
    bitmapCache_.set(photoID, it->second);
    deliver(photoID, it->second);
  }
  // The selected photo's thumbnail stands in for its missing large preview.
  const auto selected = host_->selectedPhotoID();
  if (!selected || host_->largePreviewIsFinal()) return;
  const auto it = staged.find(*selected);
  if (it == staged.end()) return;
  const auto [occupied, playing] = host_->playbackOccupancy();
  if (occupied && playing == selected) return;
  if (host_->hasLargePreview() || it->second.cropBakedRevision) return;
  host_->setLargePreview(it->second);
  // The tier moves only from loading or failed; any other tier is left as it is.
  const ShootingPreviewTier tier = host_->viewerPreviewTier();
  if (tier == ShootingPreviewTier::loadingLargePreview || tier == ShootingPreviewTier::failed)
    host_->setViewerPreviewTier(ShootingPreviewTier::thumbnailOnly);
}

void ShootingWorkspaceThumbnails::noteThumbnailFailed(const std::string& photoID, std::int64_t generation) {
  if (generation != thumbGeneration()) return;
  const auto item = host_->filmstripItem(photoID);
  if (!item) return;
  // Remembered even when the item is already marked failed, so this must stay above the early
  // return.
  if (!fileExists(item->path)) missingOriginals_.paths.insert(item->path);
  if (item->thumbFailed) return;
  host_->updateFilmstripItem(photoID, [](ShootingFilmstripItem& changed) { changed.thumbFailed = true; });
  host_->updateFilmstripItem(photoID, [](ShootingFilmstripItem& changed) { changed.thumbReady = false; });
}

void ShootingWorkspaceThumbnails::hydrateFilmstripPixelMetaIfNeeded(const std::string& photoID,
                                                                    const fs::path& file) {
  const auto item = host_->filmstripItem(photoID);
  if (!item) return;
  const bool lacksDuration = item->mediaType == ShootingMediaType::video && !item->durationSeconds;
  // A video needs its duration as well: one with 1920 x 1080 on record but no duration is still
  // read.
  if (item->pixelWidth > 0 && item->pixelHeight > 0 && !lacksDuration) return;
  // A photo whose header the opening's batch is reading gets its facts with the whole shooting: a
  // publish of its own would copy and lay out the strip once more for every photo shown meanwhile.
  if (pixelMetaBatchIDs_.contains(photoID)) return;
  // The header is read off the main thread; applying it writes each field once.
  const std::int64_t generation = host_->workspaceGeneration();
  std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
  DispatchQueue::global().async([weak, photoID, file, generation] {
    const ShootingImageMeta meta = ShootingImageFileProbes::imageMeta(file);
    DispatchQueue::main().async([weak, photoID, meta, generation] {
      auto self = weak.lock();
      if (!self || self->host_->workspaceGeneration() != generation) return;
      self->applyFilmstripPixelMeta(photoID, meta);
    });
  });
}

namespace {

// Writes the facts of `meta` the item lacks; false when it held them all. Each fact is written once:
// every publish of the item array re-lays out the whole filmstrip.
bool takePixelMeta(ShootingFilmstripItem& item, const ShootingImageMeta& meta) {
  // Width and height are replaced as a pair. An item with 0 x 4000 counts as having no size and
  // takes both sides from a 6000 x 4000 header; a header that lacks either side sets neither.
  const bool setsSize = !(item.pixelWidth > 0 && item.pixelHeight > 0) && meta.width >= 1 && meta.height >= 1;
  const bool setsDuration =
      !item.durationSeconds && meta.durationSeconds && item.mediaType == ShootingMediaType::video;
  if (!setsSize && !setsDuration) return false;
  if (setsSize) {
    // The byte count is filled in only along with a size, and a positive count already on record
    // is kept.
    if (meta.bytes >= 1 && item.byteCount <= 0) item.byteCount = meta.bytes;
    // The header's 64-bit sides are capped before the cast, since a larger value would not fit the
    // item's int.
    item.pixelWidth = static_cast<int>(std::min<std::int64_t>(meta.width, INT32_MAX));
    item.pixelHeight = static_cast<int>(std::min<std::int64_t>(meta.height, INT32_MAX));
    item.orientation = meta.orientation;
  }
  if (setsDuration) item.durationSeconds = meta.durationSeconds;
  return true;
}

}  // namespace

void ShootingWorkspaceThumbnails::applyFilmstripPixelMeta(const std::string& photoID,
                                                          const ShootingImageMeta& meta) {
  auto item = host_->filmstripItem(photoID);
  // The first takePixelMeta() call decides whether there is anything to write; without it the host
  // would be asked to update an item that already holds its facts.
  if (!item || !takePixelMeta(*item, meta)) return;
  host_->updateFilmstripItem(photoID, [&](ShootingFilmstripItem& changed) { takePixelMeta(changed, meta); });
}

void ShootingWorkspaceThumbnails::scheduleFilmstripPixelMetaHydration(
    const std::vector<std::pair<std::string, fs::path>>& files) {
  if (files.empty()) return;
  const std::int64_t generation = host_->workspaceGeneration();
  // The number tells overlapping batches apart. If batch 2 starts while batch 1 is still reading,
  // batch 1 finds 2 on its return and leaves the ID set, which now belongs to batch 2.
  const std::int64_t batch = ++pixelMetaBatch_;
  pixelMetaBatchIDs_.clear();
  for (const auto& entry : files) pixelMetaBatchIDs_.insert(entry.first);
  std::weak_ptr<ShootingWorkspaceThumbnails> weak = weak_from_this();
  DispatchQueue::global().async([weak, files, generation, batch] {
    std::vector<std::pair<std::string, ShootingImageMeta>> metas;
    metas.reserve(files.size());
    for (const auto& [photoID, file] : files)
      metas.emplace_back(photoID, ShootingImageFileProbes::imageMeta(file));
    DispatchQueue::main().async([weak, metas = std::move(metas), generation, batch] {
      auto self = weak.lock();
      if (!self) return;
      // Comes before the workspace check: left in the set, these IDs would keep
      // hydrateFilmstripPixelMetaIfNeeded() from reading their files one by one.
      if (self->pixelMetaBatch_ == batch) self->pixelMetaBatchIDs_.clear();
      if (self->host_->workspaceGeneration() != generation) return;
      // One publish for the whole shooting: one per photo copied and laid out the strip once per photo.
      std::unordered_map<std::string_view, const ShootingImageMeta*> byID;
      byID.reserve(metas.size());
      // The keys are views into the strings of `metas`, which must stay unchanged while the map is
      // in use. If an ID occurs twice, emplace() keeps the first entry.
      for (const auto& [photoID, meta] : metas) byID.emplace(photoID, &meta);
      const bool batched = self->host_->updateFilmstripItems([&](ShootingFilmstripItem& item) {
        const auto found = byID.find(item.id);
        return found != byID.end() && takePixelMeta(item, *found->second);
      });
      // When the host answers false, each photo is applied by itself. An item that already has its
      // facts is skipped, so the fallback doesn't write them twice.
      if (!batched) {
        for (const auto& [photoID, meta] : metas) self->applyFilmstripPixelMeta(photoID, meta);
      }
    });
  });
}

void ShootingWorkspaceThumbnails::resetForPresentation() {
  // Decodes still running now end in the overtaken branch of completeDecode(). As the handlers are
  // cleared below, that branch returns without asking for the old photos again.
  ++thumbGeneration_;
  thumbFlights_ = {};
  if (thumbScheduler_) thumbScheduler_->reset();
  bitmapCache_.removeAll();
  bitmapHandlerOwnership_.removeAll();
  bitmapHandlers_.clear();
  stagedThumbs_.clear();
  stagedThumbOrder_.clear();
  thumbFlush_.cancel();
  // The handle is emptied as well as cancelled, because stageThumbnail() starts a new timer only
  // when it finds none.
  thumbFlush_ = {};
  // A batch still reading no longer matches this number, so its return can't clear the IDs of a
  // batch started after the reset.
  ++pixelMetaBatch_;
  pixelMetaBatchIDs_.clear();
  desiredThumbIDs_.clear();
  thumbReconcile_.cancel();
  thumbReconcile_ = {};
  // Only the context map needs the lock. It holds shared pointers, so a context that is still in
  // use elsewhere outlives the clearing.
  std::lock_guard guard(decodeContextsLock_);
  decodeContexts_.clear();
}

void ShootingWorkspaceThumbnails::endColdWarmup() {
  // thumbGeneration_ is left alone, so thumbnail requests under way are not outdated by the end of
  // the warm-up.
  ++coldThumbWarmGeneration_;
  coldThumbWarmIDs_.clear();
}

}  // namespace kelmora
