/*
 * Turns the list of shown shootings into slots of decoded thumbnails in three steps: values are
 * gathered on the main queue, files are checked, written and decoded on a serial queue, and the
 * finished images are swapped in back on the main queue. The queue step works only from a Job and
 * a weak pointer, so it reads no member of the model. The steps are tied together by a number per
 * shooting that rises with each scheduling; a result carrying an older number, or one for a
 * shooting no longer listed, is dropped.
 */
#include "Mac/Overview/ShootingOverviewThumbnailModel.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "Mac/Overview/ShootingOverviewThumbnailCache.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/Observation/NotificationCenter.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// Passed to readFile as its limit, 16,777,216 bytes; a read that yields nothing leaves that slot
// without an image.
constexpr std::size_t kMaxThumbnailBytes = 16 * 1024 * 1024;

// stat follows symbolic links, so a link to a regular file counts. A folder, or a path that cannot
// be examined, gives false.
bool fileExists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Everything a job needs, as plain values gathered on the main queue.
struct ShootingOverviewThumbnailModel::Job {
  UUID sessionID;
  // The shooting's generation_ value at scheduling, compared again in publish.
  std::uint64_t token = 0;
  fs::path directory;
  std::optional<fs::path> mirror;
  std::vector<std::string> desired;
  std::map<std::string, fs::path> originals;       // expected places, not yet checked
  std::map<std::string, PhotoCropGeometry> crops;  // of the desired photos
  // True when a slot was scheduled without an image; it makes run decode even if the folder is
  // already up to date.
  bool imagesNeeded = false;
};

// The functions capture store and flags by reference, so both must outlive the returned Sources
// and each model holding a copy.
ShootingOverviewThumbnailModel::Sources ShootingOverviewThumbnailModel::Sources::of(
    const LiveShootingStore& store, const ShootingPhotoFlags& flags) {
  Sources sources;
  sources.session = [&store](const UUID& id) { return store.session(id); };
  sources.expectedOriginal = [&store](const UUID& id, std::string_view name) {
    return store.places().expectedOriginalURL(id, name);
  };
  sources.thumbnailDirectory = [&store](const UUID& id) {
    return store.places().overviewThumbnailDirectory(id);
  };
  // None while storage is unavailable, in which case run leaves out the mirror step.
  sources.mirrorDirectory = [&store](const UUID& id) -> std::optional<fs::path> {
    if (!store.places().storageStatus(id).available) return std::nullopt;
    return store.places().disposableThumbnailCacheUnlocked(id);
  };
  sources.candidate = [&flags](const std::string& photoID, std::int64_t order) {
    const ShootingReviewRecord record = flags.record(photoID);
    return OverviewThumbnailSelection::candidate(photoID, order, record.pick, record.reject,
                                                 record.userDeleted || flags.isUserDeleted(photoID));
  };
  return sources;
}

std::shared_ptr<ShootingOverviewThumbnailModel> ShootingOverviewThumbnailModel::make(
    Sources sources, std::optional<DispatchQueue> queue, NotificationCenter* center) {
  // The constructor is private, so std::make_shared cannot call it. Shared ownership is required
  // because scheduleLive uses weak_from_this.
  auto model = std::shared_ptr<ShootingOverviewThumbnailModel>(new ShootingOverviewThumbnailModel(
      std::move(sources),
      queue ? std::move(*queue) : DispatchQueue::serial("app.kelmora.overview-thumbnails")));
  std::weak_ptr<ShootingOverviewThumbnailModel> weak = model;
  NotificationCenter& notifications = center != nullptr ? *center : NotificationCenter::shared();
  model->reviewObserver_ = notifications.observe<ShootingPhotoFlags::DidChange>([weak](const auto&) {
    if (auto self = weak.lock()) self->refreshCurrent();
  });
  return model;
}

ShootingOverviewThumbnailModel::ShootingOverviewThumbnailModel(Sources sources, DispatchQueue queue)
    : sources_(std::move(sources)), queue_(std::move(queue)) {}

// Works on a copy of the slots and assigns it only if an entry went, so an unchanged list does not
// replace the published value here.
void ShootingOverviewThumbnailModel::refresh(std::vector<UUID> liveIDs) {
  liveIDs_ = std::move(liveIDs);
  const std::set<UUID> listed(liveIDs_.begin(), liveIDs_.end());
  Slots kept = *slots;
  bool dropped = false;
  for (auto it = kept.begin(); it != kept.end();) {
    if (listed.contains(it->first)) {
      ++it;
      continue;
    }
    generation_.erase(it->first);
    it = kept.erase(it);
    dropped = true;
  }
  // Also clears numbers that have no slots entry. With its number gone, a job still running for an
  // unlisted shooting finds nothing to match in publish.
  for (auto it = generation_.begin(); it != generation_.end();) {
    it = listed.contains(it->first) ? std::next(it) : generation_.erase(it);
  }
  if (dropped) slots = std::move(kept);
  refreshCurrent();
}

void ShootingOverviewThumbnailModel::refreshCurrent() {
  // Iterates over a copy, because changing slots can notify observers, and one that calls refresh
  // would replace liveIDs_ during the loop.
  const std::vector<UUID> ids = liveIDs_;
  for (const UUID& id : ids) scheduleLive(id);
}

void ShootingOverviewThumbnailModel::scheduleLive(const UUID& sessionID) {
  const std::optional<LiveShootingSession> session =
      sources_.session ? sources_.session(sessionID) : std::nullopt;
  // An unknown shooting keeps its current slots and number, and no job is queued.
  if (!session) return;

  Job job;
  job.sessionID = sessionID;
  std::vector<OverviewThumbnailCandidate> candidates;
  candidates.reserve(session->photos.size());
  for (std::size_t i = 0; i < session->photos.size(); ++i) {
    const LiveShootingPhoto& photo = session->photos[i];
    candidates.push_back(sources_.candidate ? sources_.candidate(photo.photoID, static_cast<std::int64_t>(i))
                                            : OverviewThumbnailCandidate{
                                                  photo.photoID, static_cast<std::int64_t>(i), false, false});
  }
  job.desired = OverviewThumbnailSelection::desiredIDs(std::move(candidates), kSlots);
  // Only the desired photos' originals are looked at; the existence checks run on the queue.
  const std::set<std::string> wanted(job.desired.begin(), job.desired.end());
  for (const LiveShootingPhoto& photo : session->photos) {
    // For a repeated photo ID the first entry that yields a path wins.
    if (!wanted.contains(photo.photoID) || job.originals.contains(photo.photoID)) continue;
    // expectedOriginal and thumbnailDirectory must be set: unlike the other sources they are
    // called without a check, and an empty std::function throws.
    if (auto url = sources_.expectedOriginal(sessionID, photo.committedName))
      job.originals[photo.photoID] = *url;
  }
  if (session->crops) {
    for (const std::string& id : job.desired) {
      if (auto crop = session->crops->find(id); crop != session->crops->end())
        job.crops.emplace(id, crop->second);
    }
  }
  job.directory = sources_.thumbnailDirectory(sessionID);
  job.mirror = sources_.mirrorDirectory ? sources_.mirrorDirectory(sessionID) : std::nullopt;

  // Images already on screen stay while the job runs; new photos show an empty slot.
  const auto current = slots->find(sessionID);
  const std::vector<ShootingOverviewSlot> shown =
      current != slots->end() ? current->second : std::vector<ShootingOverviewSlot>{};
  std::vector<ShootingOverviewSlot> next;
  // With A and B on screen and B and C desired, this gives B with its image and C without one, so
  // imagesNeeded becomes true.
  for (const std::string& id : job.desired) {
    auto found =
        std::find_if(shown.begin(), shown.end(), [&id](const auto& slot) { return slot.photoID == id; });
    auto crop = job.crops.find(id);
    next.push_back({id, found != shown.end() ? found->image : nullptr,
                    crop != job.crops.end() ? std::optional(crop->second) : std::nullopt});
  }
  job.imagesNeeded = std::any_of(next.begin(), next.end(), [](const auto& slot) { return !slot.image; });
  // The first scheduling adds an entry even when no photo is desired.
  if (current == slots->end() || current->second != next) {
    slots.update([&](Slots& all) { all[sessionID] = next; });
  }
  // Raised even if the slots did not change. If two schedulings take 1 and 2, the job holding 1 no
  // longer matches once the second is made.
  job.token = ++generation_[sessionID];

  std::weak_ptr<ShootingOverviewThumbnailModel> weak = weak_from_this();
  queue_.async([job = std::move(job), weak] { run(job, weak); });
}

void ShootingOverviewThumbnailModel::run(const Job& job,
                                         std::weak_ptr<ShootingOverviewThumbnailModel> model) {
  std::map<std::string, fs::path> files;
  for (const auto& [id, url] : job.originals) {
    if (fileExists(url)) files.emplace(id, url);
  }
  const std::optional<ShootingOverviewThumbnailCache::Manifest> manifest =
      ShootingOverviewThumbnailCache::readManifest(job.directory);
  // Without a version 1 manifest the plan is built from the desired photos alone, and folder work
  // is forced even if none are desired.
  const bool trusted = manifest && manifest->version == 1;
  const OverviewThumbnailPlan plan =
      trusted ? OverviewThumbnailSelection::reconcile(job.desired, manifest->photoIDs)
              : OverviewThumbnailPlan{job.desired, {}, {}};
  const bool folderWork = !plan.generate.empty() || !plan.remove.empty() || !trusted;
  // A change of crop alone ends here: scheduleLive has already put the new crop in the slots, so
  // there is nothing to decode or publish.
  if (!folderWork && !job.imagesNeeded) return;
  if (folderWork) {
    // Must come before the mirror and the reads below, which both use the folder as this call
    // leaves it.
    ShootingOverviewThumbnailCache::apply(job.directory, job.desired, plan.generate, files, trusted);
    if (job.mirror) ShootingOverviewThumbnailCache::mirror(job.directory, *job.mirror);
  }
  // Decoded here, so the main queue only swaps the slots in.
  std::map<std::string, ImageBitmapRef> images;
  for (const std::string& id : job.desired) {
    auto bytes =
        FileSystem::readFile(ShootingOverviewThumbnailCache::file(job.directory, id), kMaxThumbnailBytes);
    // A thumbnail that cannot be read or decoded is skipped, and the others still go out.
    if (!bytes) continue;
    auto decoded = ImageReader::decode(std::span<const std::uint8_t>(*bytes));
    if (decoded) images.emplace(id, decoded->bitmap);
  }
  // The weak pointer is locked only on the main queue, so the serial queue never holds the model's
  // last reference.
  DispatchQueue::main().async([model, job, images = std::move(images)] {
    if (auto self = model.lock()) self->publish(job, images);
  });
}

// Replaces the whole row from the job. A photo missing from images gets an empty slot even if one
// was on screen before.
void ShootingOverviewThumbnailModel::publish(const Job& job,
                                             const std::map<std::string, ImageBitmapRef>& images) {
  auto generation = generation_.find(job.sessionID);
  if (generation == generation_.end() || generation->second != job.token) return;
  std::vector<ShootingOverviewSlot> next;
  for (const std::string& id : job.desired) {
    auto found = images.find(id);
    auto crop = job.crops.find(id);
    next.push_back({id, found != images.end() ? found->second : nullptr,
                    crop != job.crops.end() ? std::optional(crop->second) : std::nullopt});
  }
  slots.update([&](Slots& all) { all[job.sessionID] = std::move(next); });
}

}  // namespace kelmora
