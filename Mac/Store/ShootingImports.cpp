// File imports and photo transfers between shootings: what each copies, skips and records. Both go through
// the one copy pipeline (ShootingCopyBatch), which commits through the store's intake exactly like a
// received photo; the picked files and the source shooting are only read.
#include "Mac/Store/ShootingImports.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <span>
#include <string_view>

#include "Mac/Import/ShootingImageFiles.hpp"
#include "Mac/Import/ShootingImportMetadata.hpp"
#include "Mac/Import/ShootingImportPlan.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingCopyBatch.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

using CommitRequest = ShootingIntake::CommitRequest;
using CommitOutcome = ShootingIntake::CommitOutcome;

// The device named in the records of imported files.
constexpr std::string_view kFileImportDevice = "file-import";

// Regular files give their size in bytes. A missing path, a folder or a failed stat gives nullopt.
// A symbolic link is followed, so a link to a regular file counts as its target.
std::optional<std::int64_t> fileSize(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(info.st_size);
}

// The device and source identity a photo record stands for; equal for a photo and its copies.
std::string captureOf(const LiveShootingPhoto& photo) {
  // The NUL between the two parts keeps different pairs apart: "ab" with "c" and "a" with "bc"
  // would otherwise both read "abc". A missing receipt identity counts as empty, so this string is
  // compared only between photos whose keys already match (heldByTarget).
  std::string capture = trimmingWhitespaceAndNewlines(photo.sourceDeviceID);
  capture += '\0';
  capture += trimmingWhitespaceAndNewlines(photo.receiptIdentity.value_or(""));
  return capture;
}

// The capture part of a photo key made by the live intake; the whole key for any other key.
std::string sourceIdentity(const LiveShootingPhoto& photo) {
  // With device "cam1", the key "<session id in lower case>-cam1-0007" gives "0007". A key with
  // another prefix, such as the random one an import assigns, comes back whole, and so does a key
  // that ends right after the prefix: the result is not cut down to an empty string.
  const std::string prefix = photo.sessionID.lowercaseString() + "-" + photo.sourceDeviceID + "-";
  if (photo.photoID.size() > prefix.size() && photo.photoID.starts_with(prefix))
    return photo.photoID.substr(prefix.size());
  return photo.photoID;
}

// Copies the entry of `from` into `to` of the target map, when the source has one.
template <class T>
bool copyEntry(const PhotoKeyedMap<T>& source, PhotoKeyedMap<T>& target, const std::string& from,
               const std::string& to) {
  // The result tells whether `target` was written, which carryMarks uses to decide if the record
  // needs saving.
  if (!source) return false;
  auto it = source->find(from);
  if (it == source->end()) return false;
  // The target map is created with its first entry, so a shooting that receives no marks keeps its
  // map unset. An entry already under `to` is replaced.
  if (!target) target.emplace();
  (*target)[to] = it->second;
  return true;
}

}  // namespace

// The review, depth edit and crop of each photo travel with it.
struct ShootingImports::CarriedMarks {
  // The three maps are keyed by the source shooting's photo keys; carryMarks moves the entries to
  // the target's keys.
  PhotoKeyedMap<PortableShootingReview> reviews;
  PhotoKeyedMap<PortableDepthEdit> edits;
  PhotoKeyedMap<PhotoCropGeometry> crops;
};

// Runs after a batch was committed, when the target photos have their final keys. Every lookup and
// the write happen under one hold of the records mutex, so the caller must not hold it already.
void ShootingImports::carryMarks(const UUID& to,
                                 const std::vector<std::pair<std::string, std::string>>& fromTo,
                                 const CarriedMarks& marks) {
  MutexLock lock(records_.mutex());
  LiveShootingSession* held = records_.sessionUnlocked(to);
  if (held == nullptr) return;
  // The marks go into a copy that replaces the held record after the loop. `held` points into the
  // records and is valid here because the mutex stays locked to the end of the method.
  LiveShootingSession session = *held;
  bool changed = false;
  for (const auto& [fromPhotoID, toPhotoID] : fromTo) {
    // A target photo that is no longer in the shooting gets no marks, so no entry is left without
    // its photo.
    if (session.photo(toPhotoID) == nullptr) continue;
    // copyEntry stands to the left of `||` on purpose. With `changed ||` first, the first copied
    // mark would short-circuit the rest and the later reviews, edits and crops would not be
    // copied.
    changed = copyEntry(marks.reviews, session.reviews, fromPhotoID, toPhotoID) || changed;
    changed = copyEntry(marks.edits, session.edits, fromPhotoID, toPhotoID) || changed;
    changed = copyEntry(marks.crops, session.crops, fromPhotoID, toPhotoID) || changed;
  }
  if (!changed) return;
  *held = session;
  // The record in memory is updated before the write, so the marks are visible whatever becomes of
  // the write. `session` can be moved from here because the line above has copied it.
  writer_.persistOrKeepUnsavedUnlocked(std::move(session));
}

ShootingImports::ShootingImports(ShootingRecordsView records, ShootingRecordWriter& writer,
                                 ShootingIntake& intake, const ShootingStoragePlaces& places,
                                 ShootingLifecycle& lifecycle)
    : records_(records), writer_(writer), intake_(intake), places_(places), lifecycle_(lifecycle) {}

ShootingImports::~ShootingImports() {
  drain();
}

DispatchQueue& ShootingImports::importQueue() {
  // Starters may be called from several threads, and call_once lets exactly one of them create the
  // queue. It is created at the first use, so a store that imports nothing has none.
  std::call_once(importQueueOnce_, [this] {
    importQueue_ = std::make_unique<DispatchQueue>(DispatchQueue::serial("app.kelmora.mac.shooting-import"));
  });
  return *importQueue_;
}

// Imports and transfers still queued run against the store: they end before it goes.
void ShootingImports::drain() {
  // On a serial queue an empty block sent with sync runs after the blocks queued before it, which
  // is what makes this a wait. On the import queue itself the same call would wait for its own
  // block forever, hence the isCurrent test. The pointer is read directly, not through
  // importQueue(), so that draining does not create a queue.
  if (importQueue_ && !importQueue_->isCurrent()) importQueue_->sync([] {});
}

std::shared_ptr<ShootingImportCancellation> ShootingImports::startImageImport(
    const UUID& sessionID, std::vector<fs::path> fileURLs, std::optional<UUID> groupID,
    ImportProgress onProgress, std::function<void(const LiveShootingPhoto&)> onImported,
    std::function<void(const ShootingFileImportReport&)> completion) {
  // The caller and the queued block share the handle, so it stays valid for the run even when the
  // caller lets go of it.
  auto cancellation = std::make_shared<ShootingImportCancellation>();
  // The arguments are held by value because the caller has returned by the time the block runs.
  // `mutable` lets the block move `completion` onwards instead of copying it.
  importQueue().async([this, sessionID, fileURLs = std::move(fileURLs), groupID, cancellation,
                       onProgress = std::move(onProgress), onImported = std::move(onImported),
                       completion = std::move(completion)]() mutable {
    auto report = performImageImport(sessionID, fileURLs, groupID, *cancellation, onProgress, onImported);
    // This block holds the report and the callback but not `this`: drain does not wait for the
    // main queue, so the block may run after this object is gone.
    DispatchQueue::main().async([report = std::move(report), completion = std::move(completion)] {
      if (completion) completion(report);
    });
  });
  return cancellation;
}

std::shared_ptr<ShootingImportCancellation> ShootingImports::startShootingTransfer(
    const UUID& from, const UUID& to, std::vector<std::string> photoIDs, TransferProgress onProgress,
    std::function<void(const LibraryShootTransferReport&)> completion) {
  auto cancellation = std::make_shared<ShootingImportCancellation>();
  // Same path as an image import: the run blocks the import queue, and the finished report goes to
  // the main queue without `this`.
  importQueue().async([this, from, to, photoIDs = std::move(photoIDs), cancellation,
                       onProgress = std::move(onProgress), completion = std::move(completion)]() mutable {
    auto report = performShootingTransfer(from, to, photoIDs, *cancellation, onProgress);
    DispatchQueue::main().async([report = std::move(report), completion = std::move(completion)] {
      if (completion) completion(report);
    });
  });
  return cancellation;
}

// An import's side of the copy pipeline: each group of the plan is one item, keyed by its files' names.
class ShootingImports::FileImportRun final : public ShootingCopyBatch::Run {
 public:
  // The run keeps references to the plan, the names, the report and the callbacks, so the caller's
  // objects must outlive it. The byte total is taken here, before committed() starts to add names
  // to `existingNames`.
  FileImportRun(ShootingIntake& intake, const UUID& sessionID, const std::optional<UUID>& groupID,
                const ShootingImportPlan& plan, std::set<std::string>& existingNames,
                ShootingFileImportReport& report, const ImportProgress& onProgress,
                const std::function<void(const LiveShootingPhoto&)>& onImported)
      : intake_(intake),
        sessionID_(sessionID),
        groupID_(groupID),
        plan_(plan),
        existingNames_(existingNames),
        report_(report),
        onProgress_(onProgress),
        onImported_(onImported),
        totalBytes_(plan.totalBytes(existingNames)),
        // Each group of the run is dated a second after the one before, so they keep their order by date.
        start_(Date::now().wholeSeconds()) {
    for (const auto& group : plan.groups) add(group);
  }

  std::span<const ShootingCopyBatch::Item> items() const { return items_; }

  void progress(ShootingCopyBatch::Phase phase, const std::string& name, std::int64_t completed,
                std::int64_t bytes) override {
    if (!onProgress_) return;
    // A phase other than cancelling is reported as copying.
    const auto importPhase = phase == ShootingCopyBatch::Phase::cancelling ? ShootingImportPhase::cancelling
                                                                           : ShootingImportPhase::copying;
    onProgress_({importPhase, name, completed, static_cast<std::int64_t>(items_.size()), bytes, totalBytes_});
  }
  bool skips(std::size_t item) override {
    // One held name is enough to skip the whole group: if the shooting holds IMG_1.MOV, a picked
    // pair of IMG_1.HEIC and IMG_1.MOV is left out and both names are reported. The set also grows
    // with what this run records, so a second file of the same name from another folder matches
    // too.
    if (std::ranges::none_of(resources_[item], [&](const Resource& r) {
          return existingNames_.contains(importNameKey(r.name));
        }))
      return false;
    for (const auto& member : plan_.groups[item].members) report_.skippedNames.push_back(member.filename);
    return true;
  }
  void failed(std::size_t item, const char* reason) override {
    // The reason applies to the group as a whole, so both files of a pair are listed, once with
    // the reason and once in the plain list of names.
    for (const auto& member : plan_.groups[item].members) {
      report_.failures.push_back({member.filename, reason});
      report_.failedNames.push_back(member.filename);
    }
  }
  // Nothing to prepare here: the target group is the same for the whole run and known from the
  // start.
  void copied(std::size_t) override {}
  std::vector<CommitRequest> requests(std::size_t item, std::span<const fs::path> staged) override {
    // `staged[r]` belongs to `resources[r]`, because add() lists the item's sources in the order
    // of its resources.
    const std::vector<Resource>& resources = resources_[item];
    const bool pair = resources.size() == 2;
    // Read from the staged copy: the picked file may change or vanish meanwhile.
    const std::optional<Date> captureDate =
        ShootingImportMetadata::captureDate(staged.front(), resources.front().file->creation);
    std::vector<CommitRequest> requests;
    for (std::size_t r = 0; r < resources.size(); ++r) {
      CommitRequest request;
      request.sessionID = sessionID_;
      request.sourceURL = staged[r];
      request.sourceDeviceID = std::string(kFileImportDevice);
      request.filename = resources[r].name;
      // Both requests of a pair carry the same key and a resourceCount of 2, which ties the still
      // and the video into one photo.
      request.photoID = photoIDs_[item];
      request.captureDate = captureDate;
      request.groupIntent = LivePhotoGroupIntent::explicitGroup(groupID_);
      request.allowDormant = true;
      // A lone file gets its type from its name, even when the plan's group was marked as a Live
      // Photo.
      request.mediaType = pair ? std::optional(ShootingMediaType::livePhoto)
                               : ShootingMediaRules::singleFileType(resources[r].name);
      request.resourceRole = resources[r].role;
      request.resourceCount = static_cast<std::int64_t>(resources.size());
      request.origin = LiveShootingPhotoOrigin::fileImport;
      // The offset is the item's index in the plan, not the number imported so far: item 3 is
      // dated three seconds after the start even if items 1 and 2 were skipped.
      request.receivedAt = start_.addingSeconds(static_cast<double>(item));
      request.addedAt = request.receivedAt;
      request.appliesCaptureAttributes = false;
      requests.push_back(std::move(request));
    }
    return requests;
  }
  bool committed(std::size_t item, std::int64_t bytes, const ShootingCopyBatch::Answer& answer) override {
    // An answer of duplicate also counts as a failure here, unlike in a transfer, where it is a
    // skip.
    if (!answer || answer->kind != CommitOutcome::Kind::received || !answer->photo) {
      // A pair whose video could not be recorded leaves no still waiting and no file behind.
      if (resources_[item].size() == 2) intake_.dropStagedStill(photoIDs_[item]);
      failed(item, "copy");
      return false;
    }
    // The names join the set once the photo is recorded. A failed file therefore does not block a
    // later file of the same name.
    for (const auto& resource : resources_[item]) existingNames_.insert(importNameKey(resource.name));
    report_.transferredBytes += bytes;
    report_.imported.push_back(*answer->photo);
    if (onImported_) onImported_(*answer->photo);
    return true;
  }
  void batchCommitted() override {}

 private:
  struct Resource {
    // Points into `plan_`, which must stay unchanged and alive as long as the run.
    const ShootingImportDescribedFile* file;
    std::string name;
    ShootingResourceRole role;
  };
  void add(const ShootingImportGroup& group) {
    // A pair's still is its primary and its video the paired resource, whatever their order.
    std::vector<Resource> resources;
    // Finds the first member that is a video, or the first that is not. Anything other than a
    // video counts as the still.
    auto firstOf = [&](bool video) {
      return std::ranges::find_if(
          group.members, [&](const auto& m) { return (m.kind == ShootingMediaType::video) == video; });
    };
    // The pair is built when both halves are really there. Otherwise the group is taken as a
    // single file, its first member, so a group must have at least one member.
    if (group.mediaType == ShootingMediaType::livePhoto && firstOf(false) != group.members.end() &&
        firstOf(true) != group.members.end()) {
      // The primary has to come first: the item's name, the capture date and the first staged path
      // are read from the front of the list.
      resources.push_back(
          {&plan_.file(*firstOf(false)), firstOf(false)->filename, ShootingResourceRole::primary});
      resources.push_back(
          {&plan_.file(*firstOf(true)), firstOf(true)->filename, ShootingResourceRole::pairedVideo});
    } else {
      resources.push_back({&plan_.file(group.members.front()), group.members.front().filename,
                           ShootingResourceRole::primary});
    }
    ShootingCopyBatch::Item item;
    item.name = resources.front().name;
    for (const auto& resource : resources) {
      item.keys.push_back(importNameKey(resource.name));
      // The size stays unset here, as an import's byte total comes from the plan.
      item.sources.push_back({resource.file->url, resource.name, false, std::nullopt});
    }
    // `items_`, `resources_` and `photoIDs_` grow together and share their index with the plan's
    // groups. The item number the pipeline passes to the other methods is an index into all four.
    items_.push_back(std::move(item));
    resources_.push_back(std::move(resources));
    // The key is random, so importing the same file again is recognised by its name and not by its
    // key.
    photoIDs_.push_back(UUID::random().string());
  }

  ShootingIntake& intake_;
  UUID sessionID_;
  std::optional<UUID> groupID_;
  const ShootingImportPlan& plan_;
  std::set<std::string>& existingNames_;
  ShootingFileImportReport& report_;
  const ImportProgress& onProgress_;
  const std::function<void(const LiveShootingPhoto&)>& onImported_;
  std::optional<std::int64_t> totalBytes_;
  Date start_;
  std::vector<ShootingCopyBatch::Item> items_;
  std::vector<std::vector<Resource>> resources_;
  std::vector<std::string> photoIDs_;
};

ShootingFileImportReport ShootingImports::performImageImport(
    const UUID& sessionID, const std::vector<fs::path>& fileURLs, const std::optional<UUID>& groupID,
    const ShootingImportCancellation& cancellation, const ImportProgress& onProgress,
    const std::function<void(const LiveShootingPhoto&)>& onImported) {
  // Folders are already expanded at this point, so the failures below name the media files found
  // and not the folder that was picked.
  const std::vector<fs::path> files = ShootingImageFiles::mediaFiles(fileURLs);
  ShootingFileImportReport report;
  auto failAll = [&] {
    for (const auto& file : files) {
      report.failures.push_back({file.filename().string(), "copy"});
      report.failedNames.push_back(file.filename().string());
    }
    return report;
  };

  const ShootingImportPlan plan = ShootingImportPlan::make(files);
  // The shooting's names this run can meet: the rest of a large shooting's names are never asked for.
  std::set<std::string> pickedNames;
  for (const auto& group : plan.groups) {
    for (const auto& member : group.members) pickedNames.insert(importNameKey(member.filename));
  }
  // A batch an earlier process left half recorded comes first: its staging copies are about to go, and
  // its names count as the shooting's.
  (void)intake_.adoptInterruptedBatch(sessionID);
  fs::path originals;
  std::set<std::string> existingNames;
  {
    // The mutex is held just long enough to check the shooting and collect names. `held` must not
    // be used after this block; what the copying needs leaves it by value.
    MutexLock lock(records_.mutex());
    const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
    // Nothing has been copied yet when the shooting or the group is unknown, so the whole import
    // fails at once.
    if (held == nullptr || (groupID && held->group(*groupID) == nullptr)) return failAll();
    auto container = records_.containerUnlocked(*held);
    if (!container || !records_.isWritableUnlocked(*held)) return failAll();
    originals = *container / "Originals";
    auto noteIfPicked = [&](std::string_view filename) {
      if (auto key = importNameKey(filename); pickedNames.contains(key)) existingNames.insert(std::move(key));
    };
    // A Live Photo counts with both of its file names, so a picked video alone is also recognised
    // as already held.
    for (const auto& photo : held->photos) {
      noteIfPicked(photo.filename);
      if (photo.pairedOriginalFilename) noteIfPicked(*photo.pairedOriginalFilename);
    }
  }
  FileImportRun run(intake_, sessionID, groupID, plan, existingNames, report, onProgress, onImported);
  ShootingCopyBatch batch(intake_, originals, writer_.lastWriteTook(sessionID), cancellation, run);
  // The run has filled the rest of the report through its reference; the batch result adds whether
  // the run was cancelled.
  report.cancelled = batch.copy(run.items()).cancelled;
  return report;
}

// A transfer's side of the copy pipeline: each photo of the source is one item, keyed by the key it takes
// in the target (derived from its source key, so a second transfer of a photo is skipped).
class ShootingImports::ShootingTransferRun final : public ShootingCopyBatch::Run {
 public:
  using Marks = CarriedMarks;
  // `targetCaptures`: the target's photos by key with the capture each stands for, kept up to date by
  // this run. A key held by another capture is no reason to skip (the intake gives this photo a key of
  // its own); a photo that arrives meanwhile is still caught by the intake as a duplicate.
  ShootingTransferRun(ShootingImports& imports, const UUID& from, const UUID& to,
                      const std::vector<LiveShootingPhoto>& selected,
                      std::vector<LiveShootingGroup> sourceGroups, Marks sourceMarks,
                      std::map<std::string, std::string> targetCaptures, LibraryShootTransferReport& report,
                      const TransferProgress& onProgress)
      : imports_(imports),
        to_(to),
        sourceGroups_(std::move(sourceGroups)),
        sourceMarks_(std::move(sourceMarks)),
        targetCaptures_(std::move(targetCaptures)),
        report_(report),
        onProgress_(onProgress) {
    // The sum must start from a known zero, because add() keeps an unset total unset. add() also
    // looks into `targetCaptures_`, which is why the photos are added in the body, after the
    // members are initialised.
    totalBytes_ = 0;
    for (const auto& photo : selected) add(from, photo);
    start_ = Date::now();
  }

  std::span<const ShootingCopyBatch::Item> items() const { return items_; }

  void progress(ShootingCopyBatch::Phase phase, const std::string& name, std::int64_t completed,
                std::int64_t bytes) override {
    if (!onProgress_) return;
    const auto transferPhase = phase == ShootingCopyBatch::Phase::cancelling
                                   ? LibraryShootTransferPhase::cancelling
                                   : LibraryShootTransferPhase::copying;
    onProgress_(
        {transferPhase, name, completed, static_cast<std::int64_t>(items_.size()), bytes, totalBytes_});
  }
  bool skips(std::size_t item) override {
    if (!heldByTarget(item)) return false;
    report_.skipped.push_back(photos_[item].photo.filename);
    return true;
  }
  void failed(std::size_t item, const char* reason) override {
    report_.failures.push_back({photos_[item].photo.filename, reason});
  }
  // The group is looked up, or created, at this point and not in add(), so planning a photo does
  // not put a new group in the target. It has to happen before requests(), which reads the result.
  void copied(std::size_t item) override { photos_[item].groupID = targetGroup(photos_[item].photo.groupID); }
  std::vector<CommitRequest> requests(std::size_t item, std::span<const fs::path> staged) override {
    const Planned& planned = photos_[item];
    std::vector<CommitRequest> requests;
    for (std::size_t r = 0; r < planned.resources.size(); ++r) {
      CommitRequest request;
      request.sessionID = to_;
      request.sourceURL = staged[r];
      // The device and the receipt identity are passed on unchanged. captureOf then gives the copy
      // the same value as its source, and a second transfer finds it.
      request.sourceDeviceID = planned.photo.sourceDeviceID;
      request.sourcePersonID = planned.photo.sourcePersonID;
      request.filename = planned.resources[r].filename;
      request.photoID = planned.key;
      request.captureDate = planned.photo.captureDate;
      request.receiptIdentity = planned.photo.receiptIdentity;
      request.groupIntent = LivePhotoGroupIntent::explicitGroup(planned.groupID);
      request.allowDormant = true;
      request.mediaType = planned.photo.mediaType;
      request.resourceRole = planned.resources[r].role;
      request.resourceCount = static_cast<std::int64_t>(planned.resources.size());
      request.durationSeconds = planned.photo.durationSeconds;
      request.origin = planned.photo.origin;
      // The copy keeps the date its source was received; the date it was added is new. One
      // millisecond per item keeps the order: item 250 is dated 0.25 seconds after the start.
      request.receivedAt = planned.photo.receivedAt;
      request.addedAt = start_.addingSeconds(0.001 * static_cast<double>(item));
      request.captureSource = planned.photo.captureSource;
      request.appliesCaptureAttributes = false;
      requests.push_back(std::move(request));
    }
    return requests;
  }
  bool committed(std::size_t item, std::int64_t bytes, const ShootingCopyBatch::Answer& answer) override {
    const Planned& planned = photos_[item];
    // The photo reached the target by another way after skips() was asked. That is reported as a
    // skip, not a failure, and its marks are not carried over.
    if (answer && answer->kind == CommitOutcome::Kind::duplicate) {
      report_.skipped.push_back(planned.photo.filename);
      return false;
    }
    if (!answer || answer->kind != CommitOutcome::Kind::received) {
      failed(item, "copy");
      return false;
    }
    // The key in the answer counts, not the planned one, because the intake may have given the
    // photo another key. With the planned key the marks could land on a different photo.
    marks_.emplace_back(planned.photo.photoID, answer->photoID);
    if (answer->photo) targetCaptures_[answer->photoID] = captureOf(*answer->photo);
    report_.transferredBytes += bytes;
    report_.transferred.push_back({planned.photo.photoID, answer->photoID});
    return true;
  }
  // The marks of every photo of the batch carried over in one more write of the target's record.
  void batchCommitted() override {
    imports_.carryMarks(to_, marks_, sourceMarks_);
    // Cleared so that the next batch carries its own photos' marks and does not write these again.
    marks_.clear();
  }

 private:
  struct Resource {
    std::string filename;
    ShootingResourceRole role;
  };
  struct Planned {
    // A copy of the source's record from the start of the run, so later changes to the source
    // photo do not reach the transfer.
    LiveShootingPhoto photo;
    std::string key;
    std::vector<Resource> resources;
    std::optional<UUID> groupID;  // the target's, once copied
  };
  void add(const UUID& from, const LiveShootingPhoto& photo) {
    // The new key is built from the target, the device and the identity found in the source key. A
    // source key ending in "0007" leads to the same target key whichever shooting the photo comes
    // from, as long as its key has the intake's form.
    Planned planned{
        photo, LiveShootingPhotoIdentity::photoID(to_, photo.sourceDeviceID, sourceIdentity(photo)), {}, {}};
    ShootingCopyBatch::Item item{photo.filename, {planned.key}, {}};
    auto resource = [&](const std::optional<std::string>& committedName, std::string filename,
                        ShootingResourceRole role) {
      // Without a recorded file name, or without a place for it, the source gets an empty path and
      // no size. It is still added, so sources and resources stay in step and a Live Photo still
      // counts two.
      std::optional<fs::path> url =
          committedName ? imports_.places_.originalURL(from, *committedName) : std::nullopt;
      item.sources.push_back(
          {url.value_or(fs::path()), photo.filename, true, url ? fileSize(*url) : std::nullopt});
      planned.resources.push_back({std::move(filename), role});
    };
    resource(photo.committedName, photo.filename, ShootingResourceRole::primary);
    if (photo.mediaType == ShootingMediaType::livePhoto) {
      resource(photo.pairedCommittedName, photo.pairedOriginalFilename.value_or(photo.filename),
               ShootingResourceRole::pairedVideo);
    }
    // heldByTarget reads `photos_` by index, so the photo has to be in the list before the
    // question is asked.
    photos_.push_back(std::move(planned));
    if (!heldByTarget(photos_.size() - 1)) {
      for (const auto& source : item.sources) {
        // Photos the target already holds do not count. One unknown size makes the total unknown
        // for good: 3 MB and 2 MB give 5 MB, but a third file without a size leaves it unset
        // whatever follows.
        totalBytes_ =
            totalBytes_ && source.bytes ? std::optional(*totalBytes_ + *source.bytes) : std::nullopt;
      }
    }
    items_.push_back(std::move(item));
  }
  bool heldByTarget(std::size_t item) const {
    auto held = targetCaptures_.find(photos_[item].key);
    // Both the key and the capture must match. The same key with another capture is a different
    // photo and is copied.
    return held != targetCaptures_.end() && held->second == captureOf(photos_[item].photo);
  }
  // Source group name -> target group, so every photo of one group lands in the same group.
  std::optional<UUID> targetGroup(const std::optional<UUID>& sourceGroupID) {
    if (!sourceGroupID) return std::nullopt;
    auto group =
        std::ranges::find_if(sourceGroups_, [&](const auto& g) { return g.groupID == *sourceGroupID; });
    // A photo without a group, with a group the source does not list or with a blank group name
    // arrives without a group.
    if (group == sourceGroups_.end()) return std::nullopt;
    const std::string name = trimmingWhitespaceAndNewlines(group->displayName);
    if (name.empty()) return std::nullopt;
    // The cache goes by trimmed name, so two source groups called "Portraits" and "Portraits "
    // share one target group.
    if (auto cached = groupCache_.find(name); cached != groupCache_.end()) return cached->second;
    std::optional<UUID> match;
    int matches = 0;
    if (auto target = imports_.records_.session(to_)) {
      for (const auto& g : target->groups) {
        if (trimmingWhitespaceAndNewlines(g.displayName) == name) {
          match = g.groupID;
          ++matches;
        }
      }
    }
    // Exactly one group of that name is reused. With none, or with two and no way to tell which is
    // meant, a new group is created, and the cache sends the later photos of that name there as
    // well.
    if (matches != 1) {
      // A transferred group keeps where its photos were meant to go.
      auto created = imports_.lifecycle_.createGroup(to_, name, false, group->destinationID);
      match = created ? std::optional(created->groupID) : std::nullopt;
    }
    // A failed creation is not remembered: this photo goes without a group and the next one of the
    // group tries again.
    if (match) groupCache_[name] = *match;
    return match;
  }

  ShootingImports& imports_;
  UUID to_;
  std::vector<LiveShootingGroup> sourceGroups_;
  Marks sourceMarks_;
  std::map<std::string, std::string> targetCaptures_;
  LibraryShootTransferReport& report_;
  const TransferProgress& onProgress_;
  std::optional<std::int64_t> totalBytes_;
  Date start_;
  std::vector<ShootingCopyBatch::Item> items_;
  std::vector<Planned> photos_;
  std::map<std::string, UUID> groupCache_;
  std::vector<std::pair<std::string, std::string>> marks_;  // (source key, target key) of the batch
};

LibraryShootTransferReport ShootingImports::performShootingTransfer(
    const UUID& from, const UUID& to, const std::vector<std::string>& photoIDs,
    const ShootingImportCancellation& cancellation, const TransferProgress& onProgress) {
  LibraryShootTransferReport report;
  std::vector<std::string> keys;
  for (const auto& key : photoIDs) {
    // Repeated keys are dropped and the first place is kept, so "a", "b", "a" counts as two
    // requested photos.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  report.requested = static_cast<std::int64_t>(keys.size());
  auto failKeys = [&](const std::vector<std::string>& failed) {
    for (const auto& key : failed) report.failures.push_back({key, "copy"});
  };
  // A shooting cannot be its own target; the keys are reported as failed before anything is read
  // or adopted.
  if (from == to) {
    failKeys(keys);
    return report;
  }

  std::vector<LiveShootingPhoto> selected;
  std::vector<LiveShootingGroup> sourceGroups;
  ShootingTransferRun::Marks sourceMarks;
  std::optional<fs::path> targetOriginals;
  std::map<std::string, std::string> targetCaptures;
  // As at an import's start: what it recorded joins the shooting; a journal it could not record from stays
  // for the next start.
  (void)intake_.adoptInterruptedBatch(to);
  {
    MutexLock lock(records_.mutex());
    const LiveShootingSession* source = records_.sessionUnlocked(from);
    const LiveShootingSession* target = records_.sessionUnlocked(to);
    if (source == nullptr || target == nullptr) {
      failKeys(keys);
      return report;
    }
    for (const auto& photo : source->photos) {
      // The selection follows the order of the source shooting, not that of the request, and the
      // added dates follow it too.
      if (std::find(keys.begin(), keys.end(), photo.photoID) != keys.end()) selected.push_back(photo);
    }
    // Groups, marks and captures are copied under the same lock as the photos, so they fit
    // together. The two pointers are not used after the block.
    sourceGroups = source->groups;
    sourceMarks = {source->reviews, source->edits, source->crops};
    for (const auto& photo : target->photos) targetCaptures[photo.photoID] = captureOf(photo);
    auto container = records_.containerUnlocked(*target);
    // An unset path stands for a target without a writable folder. The check is acted on further
    // down, after the unknown keys are reported.
    if (container && records_.isWritableUnlocked(*target)) targetOriginals = *container / "Originals";
  }
  for (const auto& key : keys) {
    // A key the source does not have fails alone, under its key since no file name is known; the
    // other photos still go ahead.
    if (std::none_of(selected.begin(), selected.end(), [&](const auto& p) { return p.photoID == key; }))
      report.failures.push_back({key, "copy"});
  }
  if (!targetOriginals) {
    for (const auto& photo : selected) report.failures.push_back({photo.filename, "copy"});
    return report;
  }
  // The run gets this object because it needs the storage places, the records, the lifecycle and
  // carryMarks. `selected` is copied photo by photo into the run, while the other collections are
  // moved into it.
  ShootingTransferRun run(*this, from, to, selected, std::move(sourceGroups), std::move(sourceMarks),
                          std::move(targetCaptures), report, onProgress);
  ShootingCopyBatch batch(intake_, *targetOriginals, writer_.lastWriteTook(to), cancellation, run);
  report.cancelled = batch.copy(run.items()).cancelled;
  return report;
}

}  // namespace kelmora
