// File imports and photo transfers between shootings. Every file is first copied by the kernel, in
// steps that can be cancelled, into a hidden ".importing-" file beside the originals, and then committed
// through the store's intake exactly like a received photo; the picked files and the source shooting are
// only read. An import or a transfer copies a batch of files, syncs their data, and commits the batch at
// once: one folder sync and one write of shooting.json per batch, not per file.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <set>
#include <string_view>
#include <thread>

#include "Mac/Import/ShootingImageFiles.hpp"
#include "Mac/Import/ShootingImportMetadata.hpp"
#include "Mac/Import/ShootingImportPlan.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingPrefix = ".importing-";
constexpr std::size_t kCopyChunk = 1 << 20;
// An import's batch closes at whichever comes first: this many photos, this many bytes, or this long since
// its first copy, so the filmstrip shows photos as they come and a cancel loses no finished copy.
// In a large shooting one write of its record costs more: the window then grows to this many times the
// last batch's commit, so that write stays a small part of the cost per file, up to the longest window.
// An import's first window starts from the shooting's last write in this run, when there was one.
// A copy stays open until its data is synced; at kOpenCopies photos (a Live Photo is two files, so at most
// 256 descriptors, well within the soft limit of 1,024 most desktops give a program) the open copies are
// synced and closed and the batch goes on gathering, so the descriptors do not cut short the window.
constexpr std::size_t kBatchFiles = 1024;
constexpr std::size_t kOpenCopies = 128;
constexpr std::int64_t kBatchBytes = std::int64_t{512} << 20;
constexpr std::chrono::steady_clock::duration kBatchWindow = std::chrono::milliseconds(250);
constexpr std::chrono::steady_clock::duration kLongestBatchWindow = std::chrono::milliseconds(1000);
constexpr int kWindowPerCommit = 8;
// Threads that sync a batch's copies together.
constexpr std::size_t kSyncThreads = 8;

// When an import's or a transfer's open batch is committed: at kBatchFiles files, kBatchBytes bytes or
// once its window has passed since its first file; each commit sets the next window from its own cost.
// Before that, at kOpenCopies copies still open, their data is synced.
class CommitBatchWindow {
 public:
  enum class Step { gather, syncOpenCopies, commit };
  // `lastWrite`: what the shooting's last record write took, if it is known.
  explicit CommitBatchWindow(std::optional<std::chrono::steady_clock::duration> lastWrite) {
    if (lastWrite) committedIn(*lastWrite);
  }
  // Counts a file added to a batch that held `before` files, `open` of them not yet synced.
  Step add(std::size_t before, std::size_t open, std::int64_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    if (before == 0) start_ = now;
    bytes_ += bytes;
    if (before + 1 >= kBatchFiles || bytes_ >= kBatchBytes || now - start_ >= window_) return Step::commit;
    return open + 1 >= kOpenCopies ? Step::syncOpenCopies : Step::gather;
  }
  void emptied() { bytes_ = 0; }
  void committedIn(std::chrono::steady_clock::duration took) {
    window_ = std::clamp(took * kWindowPerCommit, kBatchWindow, kLongestBatchWindow);
  }

 private:
  std::int64_t bytes_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration window_ = kBatchWindow;
};
// The device named in the records of imported files.
constexpr std::string_view kFileImportDevice = "file-import";

enum class CopyError { cancelled, empty, copy };

std::optional<std::int64_t> fileSize(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(info.st_size);
}

// A staged copy whose data is not synced yet: its open file and its size.
struct StagedCopy {
  FileHandle file;
  std::int64_t bytes = 0;
};

// Copies `from` into the new file `to` (created exclusively) with the kernel's copy, a chunk at a time,
// asking `cancelled` before and after each chunk. Nothing is synced: the caller syncs the handle it gets
// back. The partial file is the caller's to remove.
std::expected<StagedCopy, CopyError> stageCopy(const fs::path& from, const fs::path& to,
                                               const ShootingImportCancellation& cancellation,
                                               const std::function<void(std::int64_t)>& onBytes) {
  if (DispatchQueue::main().isCurrent()) return std::unexpected(CopyError::copy);
  auto destination = FileSystem::createExclusive(to);
  if (!destination) return std::unexpected(CopyError::copy);
  if (cancellation.isCancelled()) return std::unexpected(CopyError::cancelled);
  const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(CopyError::copy);
  FileHandle source(fd, from);
  auto copied = FileSystem::copyContents(source, *destination, kCopyChunk, [&](std::uint64_t chunk) {
    if (onBytes) onBytes(static_cast<std::int64_t>(chunk));
    return !cancellation.isCancelled();
  });
  if (!copied) return std::unexpected(CopyError::copy);
  if (copied->stopped) return std::unexpected(CopyError::cancelled);
  if (copied->bytes == 0) return std::unexpected(CopyError::empty);
  // The page cache starts writing now, so the batch's syncs find most of the data already on its way.
  destination->startWriteback();
  return StagedCopy{std::move(*destination), static_cast<std::int64_t>(copied->bytes)};
}

// Syncs and closes the staged copies of the entries of a batch that `durable` has no flag for yet and
// gives each its flag, false when one of its copies could not be synced. The copies are synced side by side:
// the file system then takes many of them into one journal commit, where one sync after another waits for a
// commit each.
template <class Entry>
void syncCopiesSideBySide(std::vector<Entry>& batch, std::vector<char>& durable) {
  const std::size_t first = durable.size();
  durable.resize(batch.size(), 1);
  std::atomic<std::size_t> next{first};
  std::vector<std::thread> syncers;
  const std::size_t count = std::min(kSyncThreads, batch.size() - first);
  for (std::size_t t = 0; t < count; ++t) {
    syncers.emplace_back([&] {
      for (std::size_t i = next++; i < batch.size(); i = next++) {
        for (auto& copy : batch[i].copies) durable[i] = copy.file.sync() && copy.file.close() && durable[i];
      }
    });
  }
  for (auto& syncer : syncers) syncer.join();
  for (std::size_t i = first; i < batch.size(); ++i) batch[i].copies.clear();
}

// A fresh hidden name beside the originals for one copy; the intake gives the file its committed name.
fs::path stagingFile(const fs::path& originals) {
  return originals / (std::string(kStagingPrefix) + UUID::random().string());
}

const char* reasonOf(CopyError error) {
  return error == CopyError::empty ? "empty" : "copy";
}

// Leftovers of a run that did not finish; they are never originals.
void removeStagingLeftovers(const fs::path& originals) {
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(originals, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(kStagingPrefix)) leftovers.push_back(it->path());
  }
  for (const auto& path : leftovers) (void)FileSystem::remove(path);
}

// The device and source identity a photo record stands for; equal for a photo and its copies.
std::string captureOf(const LiveShootingPhoto& photo) {
  std::string capture = trimmingWhitespaceAndNewlines(photo.sourceDeviceID);
  capture += '\0';
  capture += trimmingWhitespaceAndNewlines(photo.receiptIdentity.value_or(""));
  return capture;
}

// The capture part of a photo key made by the live intake; the whole key for any other key.
std::string sourceIdentity(const LiveShootingPhoto& photo) {
  const std::string prefix = photo.sessionID.lowercaseString() + "-" + photo.sourceDeviceID + "-";
  if (photo.photoID.size() > prefix.size() && photo.photoID.starts_with(prefix))
    return photo.photoID.substr(prefix.size());
  return photo.photoID;
}

// Copies the entry of `from` into `to` of the target map, when the source has one.
template <class T>
bool copyEntry(const PhotoKeyedMap<T>& source, PhotoKeyedMap<T>& target, const std::string& from,
               const std::string& to) {
  if (!source) return false;
  auto it = source->find(from);
  if (it == source->end()) return false;
  if (!target) target.emplace();
  (*target)[to] = it->second;
  return true;
}

}  // namespace

void LiveShootingStore::carryMarks(const UUID& to,
                                   const std::vector<std::pair<std::string, std::string>>& fromTo,
                                   const PhotoKeyedMap<PortableShootingReview>& reviews,
                                   const PhotoKeyedMap<PortableDepthEdit>& edits,
                                   const PhotoKeyedMap<PhotoCropGeometry>& crops) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(to);
  if (it == sessions_.end()) return;
  LiveShootingSession session = it->second;
  bool changed = false;
  for (const auto& [fromPhotoID, toPhotoID] : fromTo) {
    if (session.photo(toPhotoID) == nullptr) continue;
    changed = copyEntry(reviews, session.reviews, fromPhotoID, toPhotoID) || changed;
    changed = copyEntry(edits, session.edits, fromPhotoID, toPhotoID) || changed;
    changed = copyEntry(crops, session.crops, fromPhotoID, toPhotoID) || changed;
  }
  if (!changed) return;
  sessions_[to] = session;
  (void)persistUnlocked(std::move(session));
}

std::optional<std::chrono::steady_clock::duration> LiveShootingStore::lastWriteTook(
    const UUID& sessionID) const {
  std::lock_guard lock(mutex_);
  const auto took = lastWriteTook_.find(sessionID);
  if (took == lastWriteTook_.end()) return std::nullopt;
  return took->second;
}

std::optional<LiveShootingStore::ShootingPhotoSlice> LiveShootingStore::sessionPhotos(
    const UUID& sessionID, const std::set<std::string>& photoIDs) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return std::nullopt;
  const LiveShootingSession& session = it->second;
  ShootingPhotoSlice slice;
  slice.attributes = session.attributes;
  for (const auto& photo : session.photos) {
    if (!photoIDs.contains(photo.photoID)) continue;
    slice.photos.push_back(photo);
    if (!session.photoAttributes) continue;
    if (auto map = session.photoAttributes->find(photo.photoID); map != session.photoAttributes->end())
      slice.photoAttributes.emplace(map->first, map->second);
  }
  return slice;
}

std::shared_ptr<ShootingImportCancellation> LiveShootingStore::startImageImport(
    const UUID& sessionID, std::vector<fs::path> fileURLs, std::optional<UUID> groupID,
    ImportProgress onProgress, std::function<void(const LiveShootingPhoto&)> onImported,
    std::function<void(const ShootingFileImportReport&)> completion) {
  auto cancellation = std::make_shared<ShootingImportCancellation>();
  importQueue().async([this, sessionID, fileURLs = std::move(fileURLs), groupID, cancellation,
                       onProgress = std::move(onProgress), onImported = std::move(onImported),
                       completion = std::move(completion)]() mutable {
    auto report = performImageImport(sessionID, fileURLs, groupID, *cancellation, onProgress, onImported);
    DispatchQueue::main().async([report = std::move(report), completion = std::move(completion)] {
      if (completion) completion(report);
    });
  });
  return cancellation;
}

std::shared_ptr<ShootingImportCancellation> LiveShootingStore::startShootingTransfer(
    const UUID& from, const UUID& to, std::vector<std::string> photoIDs, TransferProgress onProgress,
    std::function<void(const LibraryShootTransferReport&)> completion) {
  auto cancellation = std::make_shared<ShootingImportCancellation>();
  importQueue().async([this, from, to, photoIDs = std::move(photoIDs), cancellation,
                       onProgress = std::move(onProgress), completion = std::move(completion)]() mutable {
    auto report = performShootingTransfer(from, to, photoIDs, *cancellation, onProgress);
    DispatchQueue::main().async([report = std::move(report), completion = std::move(completion)] {
      if (completion) completion(report);
    });
  });
  return cancellation;
}

ShootingFileImportReport LiveShootingStore::performImageImport(
    const UUID& sessionID, const std::vector<fs::path>& fileURLs, const std::optional<UUID>& groupID,
    const ShootingImportCancellation& cancellation, const ImportProgress& onProgress,
    const std::function<void(const LiveShootingPhoto&)>& onImported) {
  const std::vector<fs::path> files = ShootingImageFiles::mediaFiles(fileURLs);
  ShootingFileImportReport report;
  auto fail = [&report](const std::string& name, const char* reason) {
    report.failures.push_back({name, reason});
    report.failedNames.push_back(name);
  };
  auto failAll = [&] {
    for (const auto& file : files) fail(file.filename().string(), "copy");
    return report;
  };

  const ShootingImportPlan plan = ShootingImportPlan::make(files);
  // The shooting's names this run can meet: the rest of a large shooting's names are never asked for.
  std::set<std::string> pickedNames;
  for (const auto& group : plan.groups) {
    for (const auto& member : group.members) pickedNames.insert(importNameKey(member.filename));
  }
  fs::path originals;
  std::set<std::string> existingNames;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionID);
    if (it == sessions_.end() || (groupID && it->second.group(*groupID) == nullptr)) return failAll();
    auto container = containerUnlocked(it->second);
    if (!container || !isWritableUnlocked(it->second)) return failAll();
    originals = *container / "Originals";
    auto noteIfPicked = [&](std::string_view filename) {
      if (auto key = importNameKey(filename); pickedNames.contains(key)) existingNames.insert(std::move(key));
    };
    for (const auto& photo : it->second.photos) {
      noteIfPicked(photo.filename);
      if (photo.pairedOriginalFilename) noteIfPicked(*photo.pairedOriginalFilename);
    }
  }
  (void)FileSystem::createDirectories(originals);
  removeStagingLeftovers(originals);

  const std::optional<std::int64_t> totalBytes = plan.totalBytes(existingNames);
  const auto total = static_cast<std::int64_t>(plan.groups.size());
  auto progress = [&](ShootingImportPhase phase, std::string name, std::int64_t completed,
                      std::int64_t bytes) {
    if (onProgress) onProgress({phase, std::move(name), completed, total, bytes, totalBytes});
  };
  progress(ShootingImportPhase::copying, "", 0, 0);
  // Each group of the run is dated a second after the one before, so they keep their order by date.
  const Date start = Date::now().wholeSeconds();

  // A pair whose video could not be recorded leaves no still waiting and no file behind.
  auto dropStagedStill = [&](const std::string& photoID) {
    std::optional<StagedLivePhoto> still;
    {
      std::lock_guard lock(mutex_);
      if (auto staged = stagedLivePhotos_.find(photoID); staged != stagedLivePhotos_.end()) {
        still = staged->second;
        stagedLivePhotos_.erase(staged);
      }
    }
    if (still && still->createdByStore) (void)FileSystem::remove(still->url);
  };

  struct Resource {
    const ShootingImportDescribedFile* file;
    std::string name;
    ShootingResourceRole role;
  };
  // One group copied and waiting for its batch: its staged files, still open for their data sync.
  struct Pending {
    std::int64_t index = 0;
    const ShootingImportGroup* group = nullptr;
    std::vector<Resource> resources;
    std::vector<StagedCopy> copies;
    std::vector<fs::path> staged;
    std::int64_t bytes = 0;
    std::string photoID;
  };
  std::vector<Pending> batch;
  // One flag per entry of the batch whose copies are synced: whether they are durable.
  std::vector<char> durable;
  std::set<std::string> batchNames;
  CommitBatchWindow window(lastWriteTook(sessionID));
  // Bytes copied in this run, committed or waiting in the batch, and the groups reached: what progress
  // shows (it never goes back when a batch is committed).
  std::int64_t copiedBytes = 0;
  std::int64_t reached = 0;
  auto failGroup = [&](const ShootingImportGroup& group, const char* reason) {
    for (const auto& member : group.members) fail(member.filename, reason);
  };
  auto removeStaged = [](const Pending& pending) {
    for (const auto& path : pending.staged) (void)FileSystem::remove(path);
  };

  // Syncs the batch's data, commits it in one go and reports each photo; empties the batch.
  auto commitBatch = [&] {
    if (batch.empty()) return;
    // Every copy is on disk before anything names it; one that cannot be synced fails alone.
    syncCopiesSideBySide(batch, durable);
    std::vector<Pending> synced;
    synced.reserve(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      Pending& pending = batch[i];
      if (!durable[i]) {
        removeStaged(pending);
        failGroup(*pending.group, "copy");
        continue;
      }
      synced.push_back(std::move(pending));
    }
    batch.clear();
    durable.clear();
    batchNames.clear();
    window.emptied();

    std::vector<CommitRequest> requests;
    std::vector<std::size_t> firstRequest;
    for (const auto& pending : synced) {
      firstRequest.push_back(requests.size());
      const bool pair = pending.resources.size() == 2;
      // Read from the staged copy: the picked file may change or vanish meanwhile.
      const std::optional<Date> captureDate = ShootingImportMetadata::captureDate(
          pending.staged.front(), pending.resources.front().file->creation);
      for (std::size_t r = 0; r < pending.resources.size(); ++r) {
        CommitRequest request;
        request.sessionID = sessionID;
        request.sourceURL = pending.staged[r];
        request.sourceDeviceID = std::string(kFileImportDevice);
        request.filename = pending.resources[r].name;
        request.photoID = pending.photoID;
        request.captureDate = captureDate;
        request.groupIntent = LivePhotoGroupIntent::explicitGroup(groupID);
        request.allowDormant = true;
        request.mediaType = pair ? std::optional(ShootingMediaType::livePhoto)
                                 : ShootingMediaRules::singleFileType(pending.resources[r].name);
        request.resourceRole = pending.resources[r].role;
        request.resourceCount = static_cast<std::int64_t>(pending.resources.size());
        request.origin = LiveShootingPhotoOrigin::fileImport;
        request.receivedAt = start.addingSeconds(static_cast<double>(pending.index));
        request.addedAt = request.receivedAt;
        request.appliesCaptureAttributes = false;
        requests.push_back(std::move(request));
      }
    }
    const auto committing = std::chrono::steady_clock::now();
    const auto answers = commitOriginals(requests);
    window.committedIn(std::chrono::steady_clock::now() - committing);
    for (std::size_t g = 0; g < synced.size(); ++g) {
      const Pending& pending = synced[g];
      const bool pair = pending.resources.size() == 2;
      // A pair's answer is its video's once its still waited for it, else its still's.
      const auto& still = answers[firstRequest[g]];
      const bool stillWaits = pair && still && still->kind == CommitOutcome::Kind::staged;
      const auto& outcome = stillWaits ? answers[firstRequest[g] + 1] : still;
      // The intake never deletes its source; after a refusal the staged copies are still here.
      removeStaged(pending);
      if (!outcome || outcome->kind != CommitOutcome::Kind::received || !outcome->photo) {
        if (pair) dropStagedStill(pending.photoID);
        failGroup(*pending.group, "copy");
        continue;
      }
      for (const auto& resource : pending.resources) existingNames.insert(importNameKey(resource.name));
      report.transferredBytes += pending.bytes;
      report.imported.push_back(*outcome->photo);
      if (onImported) onImported(*outcome->photo);
      progress(ShootingImportPhase::copying, pending.resources.front().name, reached,
               report.transferredBytes);
    }
    copiedBytes = report.transferredBytes;
  };

  for (std::int64_t k = 0; k < total; ++k) {
    if (cancellation.isCancelled()) {
      commitBatch();
      progress(ShootingImportPhase::cancelling, "", k, report.transferredBytes);
      report.cancelled = true;
      break;
    }
    const ShootingImportGroup& group = plan.groups[static_cast<std::size_t>(k)];
    // A pair's still is its primary and its video the paired resource, whatever their order.
    std::vector<Resource> resources;
    auto firstOf = [&](bool video) {
      return std::ranges::find_if(
          group.members, [&](const auto& m) { return (m.kind == ShootingMediaType::video) == video; });
    };
    if (group.mediaType == ShootingMediaType::livePhoto && firstOf(false) != group.members.end() &&
        firstOf(true) != group.members.end()) {
      resources.push_back(
          {&plan.file(*firstOf(false)), firstOf(false)->filename, ShootingResourceRole::primary});
      resources.push_back(
          {&plan.file(*firstOf(true)), firstOf(true)->filename, ShootingResourceRole::pairedVideo});
    } else {
      resources.push_back(
          {&plan.file(group.members.front()), group.members.front().filename, ShootingResourceRole::primary});
    }
    const std::string& name = resources.front().name;
    reached = k + 1;

    // A name the batch holds is only known to be taken once the batch is committed (it may fail).
    if (std::ranges::any_of(resources,
                            [&](const Resource& r) { return batchNames.contains(importNameKey(r.name)); })) {
      commitBatch();
    }
    if (std::ranges::any_of(
            resources, [&](const Resource& r) { return existingNames.contains(importNameKey(r.name)); })) {
      for (const auto& member : group.members) report.skippedNames.push_back(member.filename);
      progress(ShootingImportPhase::copying, name, k + 1, copiedBytes);
      continue;
    }
    progress(ShootingImportPhase::copying, name, k + 1, copiedBytes);

    Pending pending;
    pending.index = k;
    pending.group = &group;
    pending.photoID = UUID::random().string();
    std::optional<CopyError> failure;
    for (const auto& resource : resources) {
      pending.staged.push_back(stagingFile(originals));
      auto copied =
          stageCopy(resource.file->url, pending.staged.back(), cancellation, [&](std::int64_t chunk) {
            pending.bytes += chunk;
            progress(
                cancellation.isCancelled() ? ShootingImportPhase::cancelling : ShootingImportPhase::copying,
                resource.name, k + 1, copiedBytes + pending.bytes);
          });
      if (!copied) {
        failure = copied.error();
        break;
      }
      pending.copies.push_back(std::move(*copied));
    }
    if (failure) {
      pending.copies.clear();
      removeStaged(pending);
      if (*failure == CopyError::cancelled) {
        commitBatch();
        report.cancelled = true;
        break;
      }
      failGroup(group, reasonOf(*failure));
      progress(ShootingImportPhase::copying, name, k + 1, copiedBytes);
      continue;
    }
    pending.resources = std::move(resources);
    for (const auto& resource : pending.resources) batchNames.insert(importNameKey(resource.name));
    copiedBytes += pending.bytes;
    const auto step = window.add(batch.size(), batch.size() - durable.size(), pending.bytes);
    batch.push_back(std::move(pending));
    if (step == CommitBatchWindow::Step::commit) {
      commitBatch();
    } else if (step == CommitBatchWindow::Step::syncOpenCopies) {
      syncCopiesSideBySide(batch, durable);
    }
  }
  commitBatch();
  return report;
}

LibraryShootTransferReport LiveShootingStore::performShootingTransfer(
    const UUID& from, const UUID& to, const std::vector<std::string>& photoIDs,
    const ShootingImportCancellation& cancellation, const TransferProgress& onProgress) {
  LibraryShootTransferReport report;
  std::vector<std::string> keys;
  for (const auto& key : photoIDs) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  report.requested = static_cast<std::int64_t>(keys.size());
  auto failKeys = [&](const std::vector<std::string>& failed) {
    for (const auto& key : failed) report.failures.push_back({key, "copy"});
  };
  if (from == to) {
    failKeys(keys);
    return report;
  }

  std::vector<LiveShootingPhoto> selected;
  std::vector<LiveShootingGroup> sourceGroups;
  // The review, depth edit and crop of each photo travel with it.
  struct Marks {
    PhotoKeyedMap<PortableShootingReview> reviews;
    PhotoKeyedMap<PortableDepthEdit> edits;
    PhotoKeyedMap<PhotoCropGeometry> crops;
  } sourceMarks;
  std::optional<fs::path> targetOriginals;
  // The target's photos by key with the capture each stands for, kept up to date by this run. A key
  // held by another capture is no reason to skip (the intake gives this photo a key of its own); a
  // photo that arrives meanwhile is still caught by the intake as a duplicate.
  std::map<std::string, std::string> targetCaptures;
  {
    std::lock_guard lock(mutex_);
    auto source = sessions_.find(from);
    auto target = sessions_.find(to);
    if (source == sessions_.end() || target == sessions_.end()) {
      failKeys(keys);
      return report;
    }
    for (const auto& photo : source->second.photos) {
      if (std::find(keys.begin(), keys.end(), photo.photoID) != keys.end()) selected.push_back(photo);
    }
    sourceGroups = source->second.groups;
    sourceMarks = {source->second.reviews, source->second.edits, source->second.crops};
    for (const auto& photo : target->second.photos) targetCaptures[photo.photoID] = captureOf(photo);
    auto container = containerUnlocked(target->second);
    if (container && isWritableUnlocked(target->second)) targetOriginals = *container / "Originals";
  }
  for (const auto& key : keys) {
    if (std::none_of(selected.begin(), selected.end(), [&](const auto& p) { return p.photoID == key; }))
      report.failures.push_back({key, "copy"});
  }
  if (!targetOriginals) {
    for (const auto& photo : selected) report.failures.push_back({photo.filename, "copy"});
    return report;
  }
  (void)FileSystem::createDirectories(*targetOriginals);
  removeStagingLeftovers(*targetOriginals);

  struct Resource {
    std::optional<fs::path> url;
    std::string filename;
    ShootingResourceRole role;
    std::optional<std::int64_t> bytes;
  };
  struct Planned {
    LiveShootingPhoto photo;
    std::string key;
    std::vector<Resource> resources;
  };
  auto heldByTarget = [&](const Planned& planned) {
    auto held = targetCaptures.find(planned.key);
    return held != targetCaptures.end() && held->second == captureOf(planned.photo);
  };
  std::vector<Planned> plan;
  std::optional<std::int64_t> totalBytes = 0;
  for (const auto& photo : selected) {
    Planned planned{
        photo, LiveShootingPhotoIdentity::photoID(to, photo.sourceDeviceID, sourceIdentity(photo)), {}};
    auto resource = [&](const std::optional<std::string>& committedName, std::string filename,
                        ShootingResourceRole role) {
      std::optional<fs::path> url = committedName ? originalURL(from, *committedName) : std::nullopt;
      planned.resources.push_back({url, std::move(filename), role, url ? fileSize(*url) : std::nullopt});
    };
    resource(photo.committedName, photo.filename, ShootingResourceRole::primary);
    if (photo.mediaType == ShootingMediaType::livePhoto) {
      resource(photo.pairedCommittedName, photo.pairedOriginalFilename.value_or(photo.filename),
               ShootingResourceRole::pairedVideo);
    }
    if (!heldByTarget(planned)) {
      for (const auto& r : planned.resources) {
        totalBytes = totalBytes && r.bytes ? std::optional(*totalBytes + *r.bytes) : std::nullopt;
      }
    }
    plan.push_back(std::move(planned));
  }

  const auto total = static_cast<std::int64_t>(plan.size());
  auto progress = [&](LibraryShootTransferPhase phase, std::string name, std::int64_t completed,
                      std::int64_t bytes) {
    if (onProgress) onProgress({phase, std::move(name), completed, total, bytes, totalBytes});
  };
  progress(LibraryShootTransferPhase::copying, "", 0, 0);
  const Date start = Date::now();

  // Source group name -> target group, so every photo of one group lands in the same group.
  std::map<std::string, UUID> groupCache;
  auto targetGroup = [&](const std::optional<UUID>& sourceGroupID) -> std::optional<UUID> {
    if (!sourceGroupID) return std::nullopt;
    auto group = std::find_if(sourceGroups.begin(), sourceGroups.end(),
                              [&](const auto& g) { return g.groupID == *sourceGroupID; });
    if (group == sourceGroups.end()) return std::nullopt;
    const std::string name = trimmingWhitespaceAndNewlines(group->displayName);
    if (name.empty()) return std::nullopt;
    if (auto cached = groupCache.find(name); cached != groupCache.end()) return cached->second;
    std::optional<UUID> match;
    int matches = 0;
    if (auto target = session(to)) {
      for (const auto& g : target->groups) {
        if (trimmingWhitespaceAndNewlines(g.displayName) == name) {
          match = g.groupID;
          ++matches;
        }
      }
    }
    if (matches != 1) {
      auto created = createGroup(to, name, false);
      match = created ? std::optional(created->groupID) : std::nullopt;
    }
    if (match) groupCache[name] = *match;
    return match;
  };

  // One photo copied and waiting for its batch: its staged files, still open for their data sync.
  struct Copied {
    std::int64_t index = 0;
    const Planned* planned = nullptr;
    std::optional<UUID> groupID;
    std::vector<StagedCopy> copies;
    std::vector<fs::path> staged;
    std::int64_t bytes = 0;
  };
  std::vector<Copied> batch;
  std::vector<char> durable;  // as the import's
  std::set<std::string> batchKeys;
  CommitBatchWindow window(lastWriteTook(to));
  // Bytes committed or waiting in the batch, and the photos reached: what progress shows (it never goes
  // back when a batch is committed).
  std::int64_t copiedBytes = 0;
  std::int64_t reached = 0;
  auto removeStaged = [](const Copied& copied) {
    for (const auto& path : copied.staged) (void)FileSystem::remove(path);
  };

  // As the import's: the batch's data synced, its photos committed in one write of the target's record,
  // then the marks of every photo committed carried over in one more.
  auto commitBatch = [&] {
    if (batch.empty()) return;
    syncCopiesSideBySide(batch, durable);
    std::vector<Copied> synced;
    synced.reserve(batch.size());
    for (std::size_t b = 0; b < batch.size(); ++b) {
      if (!durable[b]) {
        removeStaged(batch[b]);
        report.failures.push_back({batch[b].planned->photo.filename, "copy"});
        continue;
      }
      synced.push_back(std::move(batch[b]));
    }
    batch.clear();
    durable.clear();
    batchKeys.clear();
    window.emptied();

    std::vector<CommitRequest> requests;
    std::vector<std::size_t> firstRequest;
    for (const auto& copied : synced) {
      firstRequest.push_back(requests.size());
      const Planned& planned = *copied.planned;
      for (std::size_t r = 0; r < planned.resources.size(); ++r) {
        const Resource& resource = planned.resources[r];
        CommitRequest request;
        request.sessionID = to;
        request.sourceURL = copied.staged[r];
        request.sourceDeviceID = planned.photo.sourceDeviceID;
        request.sourcePersonID = planned.photo.sourcePersonID;
        request.filename = resource.filename;
        request.photoID = planned.key;
        request.captureDate = planned.photo.captureDate;
        request.receiptIdentity = planned.photo.receiptIdentity;
        request.groupIntent = LivePhotoGroupIntent::explicitGroup(copied.groupID);
        request.allowDormant = true;
        request.mediaType = planned.photo.mediaType;
        request.resourceRole = resource.role;
        request.resourceCount = static_cast<std::int64_t>(planned.resources.size());
        request.durationSeconds = planned.photo.durationSeconds;
        request.origin = planned.photo.origin;
        request.receivedAt = planned.photo.receivedAt;
        request.addedAt = start.addingSeconds(0.001 * static_cast<double>(copied.index));
        request.captureSource = planned.photo.captureSource;
        request.appliesCaptureAttributes = false;
        requests.push_back(std::move(request));
      }
    }
    const auto committing = std::chrono::steady_clock::now();
    const auto answers = commitOriginals(requests);
    window.committedIn(std::chrono::steady_clock::now() - committing);
    std::vector<std::pair<std::string, std::string>> marks;
    for (std::size_t g = 0; g < synced.size(); ++g) {
      const Copied& copied = synced[g];
      const Planned& planned = *copied.planned;
      const std::string& name = planned.photo.filename;
      const bool pair = planned.resources.size() == 2;
      // A pair's answer is its video's once its still waited for it, else its still's.
      const auto& still = answers[firstRequest[g]];
      const bool stillWaits = pair && still && still->kind == CommitOutcome::Kind::staged;
      const auto& outcome = stillWaits ? answers[firstRequest[g] + 1] : still;
      removeStaged(copied);  // what the intake did not take
      if (outcome && outcome->kind == CommitOutcome::Kind::duplicate) {
        report.skipped.push_back(name);
        continue;
      }
      if (!outcome || outcome->kind != CommitOutcome::Kind::received) {
        report.failures.push_back({name, "copy"});
        continue;
      }
      marks.emplace_back(planned.photo.photoID, outcome->photoID);
      if (outcome->photo) targetCaptures[outcome->photoID] = captureOf(*outcome->photo);
      report.transferredBytes += copied.bytes;
      report.transferred.push_back({planned.photo.photoID, outcome->photoID});
      progress(LibraryShootTransferPhase::copying, name, reached, report.transferredBytes);
    }
    copiedBytes = report.transferredBytes;
    carryMarks(to, marks, sourceMarks.reviews, sourceMarks.edits, sourceMarks.crops);
  };

  for (std::int64_t i = 0; i < total; ++i) {
    if (cancellation.isCancelled()) {
      commitBatch();
      progress(LibraryShootTransferPhase::cancelling, "", i, report.transferredBytes);
      report.cancelled = true;
      break;
    }
    const Planned& planned = plan[static_cast<std::size_t>(i)];
    const std::string& name = planned.photo.filename;
    reached = i + 1;
    // A key the batch holds is only known to be taken once the batch is committed.
    if (batchKeys.contains(planned.key)) commitBatch();
    if (heldByTarget(planned)) {
      report.skipped.push_back(name);
      progress(LibraryShootTransferPhase::copying, name, i + 1, copiedBytes);
      continue;
    }
    progress(LibraryShootTransferPhase::copying, name, i + 1, copiedBytes);
    if (std::any_of(planned.resources.begin(), planned.resources.end(),
                    [](const auto& r) { return !r.url; })) {
      report.failures.push_back({name, "copy"});
      continue;
    }

    Copied copied;
    copied.index = i;
    copied.planned = &planned;
    std::optional<CopyError> failure;
    for (const auto& resource : planned.resources) {
      copied.staged.push_back(stagingFile(*targetOriginals));
      auto copy = stageCopy(*resource.url, copied.staged.back(), cancellation, [&](std::int64_t chunk) {
        copied.bytes += chunk;
        progress(cancellation.isCancelled() ? LibraryShootTransferPhase::cancelling
                                            : LibraryShootTransferPhase::copying,
                 name, i + 1, copiedBytes + copied.bytes);
      });
      if (!copy) {
        failure = copy.error();
        break;
      }
      // A file that changed size while it was read is not the photo the source holds.
      const std::int64_t bytes = copy->bytes;
      copied.copies.push_back(std::move(*copy));
      if (fileSize(copied.staged.back()) != bytes || (resource.bytes && *resource.bytes != bytes)) {
        failure = CopyError::empty;
        break;
      }
    }
    if (failure) {
      copied.copies.clear();
      removeStaged(copied);
      if (*failure == CopyError::cancelled) {
        commitBatch();
        report.cancelled = true;
        break;
      }
      report.failures.push_back({name, reasonOf(*failure)});
      continue;
    }
    copied.groupID = targetGroup(planned.photo.groupID);
    batchKeys.insert(planned.key);
    copiedBytes += copied.bytes;
    const auto step = window.add(batch.size(), batch.size() - durable.size(), copied.bytes);
    batch.push_back(std::move(copied));
    if (step == CommitBatchWindow::Step::commit) {
      commitBatch();
    } else if (step == CommitBatchWindow::Step::syncOpenCopies) {
      syncCopiesSideBySide(batch, durable);
    }
  }
  commitBatch();
  return report;
}

}  // namespace kelmora
