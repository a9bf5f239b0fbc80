/*
 * Keeps a list of standalone files and shooting photos and converts them one after another in the
 * background. The list, progress and results are changed on the main queue; folder listing, header
 * probing, decoding and converting happen elsewhere and post their results back. A run goes from
 * startStandalone to runBatch, which for each job calls prepareJob on the main queue, builds the
 * job on the run queue, calls recordResult on the main queue and closes with finishRun. A run ID
 * and a per-job generation tell late messages apart from current ones. Background work holds the
 * controller weakly and gives up when it is gone.
 */
#include "Mac/Conversion/ImageConvertBatchController.hpp"

#include <algorithm>
#include <chrono>

#include "Mac/Conversion/ImageConvertTexts.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Conversion/ImageConvertStandaloneInput.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
using Status = ImageConvertItemStatus;

constexpr std::int32_t kListThumbnailPixels = 128;
// A square list thumbnail's bytes, the unit the cache's budget is counted in when rows are planned.
constexpr std::size_t kListThumbnailBytes = std::size_t{kListThumbnailPixels} * kListThumbnailPixels * 4;
// Each delay counts from the moment of scheduling, not from the attempt before it: all timers are
// posted together and fire 150, 400 and 1000 ms later.
constexpr std::array kThumbnailRetryDelays{150ms, 400ms, 1000ms};
// What a run may keep of the memory its finished jobs freed, for the next job to reuse: about what one
// streamed 2048 px conversion of a 24 MP photo touches; a job that decoded a large bitmap leaves more
// and gives it back.
constexpr std::uint64_t kRunKeptMemoryBytes = std::uint64_t{64} << 20;

const Logger& runLog() {
  static const Logger log("app.kelmora.mac", "conversion");
  return log;
}

// Makes a path comparable as text: absolute, "." and ".." folded, trailing slashes cut, so
// "/a/b/../c/" becomes "/a/c". The size check keeps the root "/" whole. Symbolic links are not
// resolved, so two links to one file stay two paths. If the absolute path cannot be found, the
// path as given is normalized instead.
std::filesystem::path standardized(const std::filesystem::path& p) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(p, ec);
  std::string s = (ec ? p : absolute).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Built from the standardized path, so two spellings of one path get the same ID. The prefix keeps
// file IDs apart from those of shootingID.
std::string fileID(const std::filesystem::path& url) {
  return "file:" + standardized(standardized(url)).string();
}

// A photo without a session gets "none" in the middle, for example "shooting:none:p7" for the
// photo ID "p7".
std::string shootingID(const std::optional<UUID>& session, const std::string& photoID) {
  return "shooting:" + (session ? session->string() : std::string("none")) + ":" + photoID;
}

bool isHidden(const std::filesystem::path& p) {
  return p.filename().string().starts_with('.');
}

// Replaces each folder by the files found below it and keeps the order of the input. Duplicates
// stay in; listCandidates drops them.
std::vector<std::filesystem::path> expandFolders(const std::vector<std::filesystem::path>& urls) {
  std::vector<std::filesystem::path> out;
  for (const auto& url : urls) {
    std::error_code ec;
    // A path that cannot be examined also counts as no folder and is passed on, to be judged by
    // its name and the probe. Paths given directly skip the hidden check, which applies to entries
    // found inside a folder.
    if (!std::filesystem::is_directory(url, ec)) {
      out.push_back(url);
      continue;
    }
    // Hidden entries are skipped (and not descended into); symbolic links to folders are not followed.
    std::filesystem::recursive_directory_iterator it(
        url, std::filesystem::directory_options::skip_permission_denied, ec);
    // An error while advancing ends the walk of this folder only; the files found before it are
    // kept.
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (isHidden(it->path())) {
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      // Folder entries are not files to convert; their contents are visited.
      if (it->is_directory(ec)) continue;
      out.push_back(it->path());
    }
  }
  return out;
}

// Runs on a background queue. An embedded thumbnail will do, so the full image need not be decoded
// when there is one. Gives null when decoding fails.
ImageBitmapRef makeListThumbnail(const std::filesystem::path& url) {
  ImageDecodeOptions options;
  options.maxPixelSize = kListThumbnailPixels;
  options.allowEmbeddedThumbnail = true;
  auto decoded = ImageReader::decode(url, options);
  return decoded ? decoded->bitmap : nullptr;
}

}  // namespace

// The object is created under a shared_ptr because the background work takes weak_from_this(),
// which is empty without such an owner. Passing probe lanes lets several controllers share them;
// null creates lanes sized by the active processor count.
std::shared_ptr<ImageConvertBatchController> ImageConvertBatchController::create(
    std::shared_ptr<ImageConvertProbeLanes> probeLanes) {
  auto made = std::shared_ptr<ImageConvertBatchController>(new ImageConvertBatchController());
  made->probeLanes_ = probeLanes ? std::move(probeLanes)
                                 : ImageConvertProbeLanes::create(ProcessInfo::activeProcessorCount());
  return made;
}

bool ImageConvertBatchController::containsShootingItems() const {
  return std::any_of(items->begin(), items->end(), [](const auto& i) { return i.origin.fromShooting; });
}

// Empty outside a run, even if the list holds pending items. The item being converted counts as
// unconverted.
std::vector<std::string> ImageConvertBatchController::unconvertedNames() const {
  std::vector<std::string> names;
  if (!*isRunning) return names;
  for (const ListedItem& item : *items) {
    if (item.status == ImageConvertItemStatus::pending || item.status == ImageConvertItemStatus::converting)
      names.push_back(item.url.filename().string());
  }
  return names;
}

// pendingAdds_ counts the adds still under way, so isAddingFiles stays true until the last of
// several overlapping adds is back. The generation decides which of them may set the notice. Call
// it on the main queue, as it changes that state directly.
void ImageConvertBatchController::addURLs(const std::vector<std::filesystem::path>& urls) {
  importNotice.set(std::nullopt);
  const std::uint64_t generation = ++addGeneration_;
  ++pendingAdds_;
  isAddingFiles.set(true);
  std::weak_ptr<ImageConvertBatchController> weak = weak_from_this();
  // Listing folders and probing headers read the disk: they run off the main queue, the headers on
  // the controller's probe lanes, which every add shares; the items arrive on the main queue in one
  // change and their thumbnails follow one by one.
  DispatchQueue::global().async([weak, lanes = probeLanes_, urls, generation] {
    // Shared because the probe's callback still needs the IDs and paths after this block has
    // returned.
    auto candidates = std::make_shared<Candidates>(listCandidates(urls));
    std::vector<std::filesystem::path> paths;
    paths.reserve(candidates->files.size());
    // Same order as candidates->files: probedFiles matches each probe result to its file by
    // position.
    for (const auto& [id, url] : candidates->files) paths.push_back(url);
    lanes->probe(std::move(paths),
                 [weak, candidates, generation, asked = !urls.empty()](ImageConvertProbeLanes::Infos infos) {
                   auto found = std::make_shared<FoundFiles>(probedFiles(*candidates, std::move(infos)));
                   DispatchQueue::main().async([weak, found, generation, asked] {
                     if (auto self = weak.lock()) self->listFoundFiles(*found, asked, generation);
                   });
                 });
  });
}

// Sorts files by name alone, without opening them. The raw test comes first so that raw files get
// a count and a notice of their own.
ImageConvertBatchController::Candidates ImageConvertBatchController::listCandidates(
    const std::vector<std::filesystem::path>& urls) {
  Candidates out;
  std::set<std::string> seen;
  for (const auto& url : expandFolders(urls)) {
    const std::string name = url.filename().string();
    if (ImageConvertStandaloneInput::isRawFilename(name)) {
      ++out.rejectedRaw;
      continue;
    }
    if (!ImageConvertStandaloneInput::isAllowedFilename(name)) {
      ++out.rejectedOther;
      continue;
    }
    const std::string id = fileID(url);
    // A file reached twice, say directly and through its folder, is taken once and not counted as
    // rejected.
    if (!seen.insert(id).second) continue;
    out.files.emplace_back(id, standardized(url));
  }
  return out;
}

// Joins files and probe results by index. A file whose result is empty or missing is counted as
// rejected: with three files and the results {info, empty}, one file is found and rejectedOther
// grows by two.
ImageConvertBatchController::FoundFiles ImageConvertBatchController::probedFiles(
    const Candidates& candidates, ImageConvertProbeLanes::Infos infos) {
  FoundFiles found;
  found.rejectedRaw = candidates.rejectedRaw;
  found.rejectedOther = candidates.rejectedOther;
  for (std::size_t i = 0; i < candidates.files.size(); ++i) {
    if (i >= infos.size() || !infos[i]) {
      ++found.rejectedOther;
      continue;
    }
    found.files.push_back({candidates.files[i].first, candidates.files[i].second, std::move(*infos[i])});
  }
  return found;
}

// The IDs are compared with the list as it is now, not as it was when the add began, since other
// adds or removals may have happened while the disk was read. Every add is counted off and lists
// its files, also one that a newer add has overtaken; only the notice is left to the newest.
void ImageConvertBatchController::listFoundFiles(const FoundFiles& found, bool asked,
                                                 std::uint64_t generation) {
  if (--pendingAdds_ == 0) isAddingFiles.set(false);
  std::set<std::string> listed;
  for (const auto& item : *items) listed.insert(item.id);
  std::int64_t added = 0;
  std::int64_t rejectedOther = found.rejectedOther;
  std::vector<ListedItem> list = *items;
  std::vector<std::pair<std::string, std::filesystem::path>> needThumbnails;
  for (const auto& file : found.files) {
    if (listed.contains(file.id)) continue;
    list.push_back(ListedItem{file.id, file.url, ListedOrigin{}, file.info, Status::pending, std::nullopt,
                              std::nullopt});
    needThumbnails.emplace_back(file.id, file.url);
    listed.insert(file.id);
    ++added;
  }
  // Published once with all new rows, and not at all if every file was already listed.
  if (added > 0) items.set(std::move(list));
  scheduleFileThumbnails(std::move(needThumbnails));
  // A later add owns the notice.
  if (generation != addGeneration_) return;
  if (found.rejectedRaw == 0 && rejectedOther == 0) {
    // Reached when nothing was rejected and nothing was new, for example when all chosen files are
    // already listed. An add with no paths stays silent.
    if (added == 0 && asked) importNotice.set(ImageConvertTexts::text("image_convert.import.none"));
    return;
  }
  std::string notice;
  if (found.rejectedRaw > 0)
    notice = ImageConvertTexts::count("image_convert.import.rejected_raw", found.rejectedRaw);
  if (rejectedOther > 0) {
    if (!notice.empty()) notice += " ";
    notice += ImageConvertTexts::count("image_convert.import.rejected_other", rejectedOther);
  }
  importNotice.set(notice);
}

void ImageConvertBatchController::scheduleFileThumbnails(
    std::vector<std::pair<std::string, std::filesystem::path>> files) {
  // Made at once only for as many rows as the cache holds: the first ones, which are on screen. The
  // others are made when their rows are painted.
  std::size_t room = thumbnails_.byteBudget() / kListThumbnailBytes;
  // Each row counts as 128 × 128 × 4 = 65,536 bytes, so a budget of 1 MiB gives room for 16 rows
  // and one below 65,536 bytes for none.
  for (auto& [id, url] : files) {
    if (room == 0) break;
    --room;
    makeThumbnailFromFile(id, url);
  }
}

// Decodes in the background and stores the result on the main queue. The ID stays in
// thumbnailsInFlight_ meanwhile, so repeated paints of a row start one decode, not many. It is
// taken out on failure too, which lets a later paint try again.
void ImageConvertBatchController::makeThumbnailFromFile(const std::string& itemID,
                                                        const std::filesystem::path& url) {
  if (!thumbnailsInFlight_.insert(itemID).second) return;
  std::weak_ptr<ImageConvertBatchController> weak = weak_from_this();
  DispatchQueue::global().async([weak, itemID, url] {
    if (weak.expired()) return;
    auto image = makeListThumbnail(url);
    DispatchQueue::main().async([weak, itemID, image] {
      auto self = weak.lock();
      if (!self) return;
      self->thumbnailsInFlight_.erase(itemID);
      if (!image) return;
      const auto& list = *self->items;
      // The item may have been removed during the decode. Storing the image then would put back a
      // cache entry that remove or clearAll had already dropped.
      if (std::none_of(list.begin(), list.end(), [&](const auto& i) { return i.id == itemID; })) return;
      self->storeListThumbnail(itemID, image);
    });
  });
}

// Answers at once, from the cache or from the provider for a shooting photo. Otherwise it starts a
// decode of the file and returns null; when the image is there, storeListThumbnail raises
// thumbnailRevision and the row can ask again. Shooting photos fall back to their file as well if
// the provider has nothing.
ImageBitmapRef ImageConvertBatchController::listThumbnail(const std::string& itemID) {
  if (auto held = thumbnails_.find(itemID)) return held;
  const auto& list = *items;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& i) { return i.id == itemID; });
  if (it == list.end()) return nullptr;
  if (it->origin.fromShooting && thumbnailProvider) {
    if (auto image = thumbnailProvider(it->origin.photoID)) {
      // Inserted without raising the revision, because the caller already receives the image.
      thumbnails_.insert(itemID, image);
      return image;
    }
  }
  makeThumbnailFromFile(itemID, it->url);
  return nullptr;
}

// A null image is ignored, so a retry that found nothing neither touches the cache nor signals a
// change.
void ImageConvertBatchController::storeListThumbnail(const std::string& itemID, ImageBitmapRef image) {
  if (!image) return;
  thumbnails_.insert(itemID, std::move(image));
  thumbnailRevision.set(*thumbnailRevision + 1);
}

// Adds the photos not yet listed and returns just their IDs. An entry already listed, or repeated
// in the input, is skipped. The rows are published first and their thumbnails follow, because the
// retries look for the item in the list.
std::vector<std::string> ImageConvertBatchController::addShootingEntries(
    const std::vector<ImageConvertShootingListEntry>& entries) {
  importNotice.set(std::nullopt);
  std::set<std::string> listed;
  for (const auto& item : *items) listed.insert(item.id);
  std::vector<std::string> addedIDs;
  std::vector<ListedItem> list = *items;
  for (const auto& entry : entries) {
    const std::string id = shootingID(entry.sessionID, entry.photoID);
    if (listed.contains(id)) continue;
    list.push_back(ListedItem{id, entry.url,
                              ListedOrigin{true, entry.sessionID, entry.photoID, entry.shootingTitle},
                              entry.info, Status::pending, std::nullopt, std::nullopt});
    listed.insert(id);
    addedIDs.push_back(id);
  }
  if (!addedIDs.empty()) items.set(std::move(list));
  for (const auto& entry : entries) {
    const std::string id = shootingID(entry.sessionID, entry.photoID);
    if (entry.thumbnail && std::find(addedIDs.begin(), addedIDs.end(), id) != addedIDs.end())
      storeListThumbnail(id, entry.thumbnail);
  }
  // New rows that came without a thumbnail ask the provider again later. Entries that were listed
  // before are left alone.
  for (const auto& entry : entries) {
    const std::string id = shootingID(entry.sessionID, entry.photoID);
    if (!entry.thumbnail && std::find(addedIDs.begin(), addedIDs.end(), id) != addedIDs.end()) {
      scheduleListThumbnailRetries(id, entry.photoID);
    }
  }
  return addedIDs;
}

// All retries are posted at once, and each checks for itself whether it is still needed. The first
// one that gets an image fills the cache, which makes the later ones return early.
void ImageConvertBatchController::scheduleListThumbnailRetries(const std::string& itemID,
                                                               const std::string& photoID) {
  std::weak_ptr<ImageConvertBatchController> weak = weak_from_this();
  for (auto delay : kThumbnailRetryDelays) {
    DispatchQueue::main().asyncAfter(delay, [weak, itemID, photoID] {
      auto self = weak.lock();
      if (!self || !self->thumbnailProvider || self->thumbnails_.find(itemID)) return;
      const auto& list = *self->items;
      if (std::none_of(list.begin(), list.end(), [&](const auto& i) { return i.id == itemID; })) return;
      self->storeListThumbnail(itemID, self->thumbnailProvider(photoID));
    });
  }
}

// Refused during a run: the jobs are fixed when it starts, so a removed row would still be
// converted.
void ImageConvertBatchController::remove(const std::set<std::string>& ids) {
  if (*isRunning || ids.empty()) return;
  auto list = *items;
  std::erase_if(list, [&](const auto& i) { return ids.contains(i.id); });
  for (const auto& id : ids) thumbnails_.erase(id);
  if (list.size() != items->size()) items.set(std::move(list));
}

// Removes the items of the last fully successful run that are still listed. Rows added since then
// stay, because their IDs are not in completedRunItemIDs_.
void ImageConvertBatchController::clearCompletedRunEntries() {
  std::set<std::string> ids;
  for (const auto& item : *items) {
    if (completedRunItemIDs_.contains(item.id)) ids.insert(item.id);
  }
  offerClearCompletedRun.set(false);
  completedRunItemIDs_.clear();
  if (!ids.empty()) {
    auto list = *items;
    std::erase_if(list, [&](const auto& i) { return ids.contains(i.id); });
    for (const auto& id : ids) thumbnails_.erase(id);
    items.set(std::move(list));
  }
}

// Empties the list and everything shown about the last run. Decodes still in flight need no
// cancelling; they find their item gone and drop the image.
void ImageConvertBatchController::clearAll() {
  items.set({});
  thumbnails_.clear();
  progress.set(ImageConvertProgress{});
  currentThumbnail.set(nullptr);
  lastSummary.set(std::nullopt);
  runResult.set(std::nullopt);
  finderRevealMessage.set(std::nullopt);
  completedOutputURLs.set({});
  offerClearCompletedRun.set(false);
  completedRunItemIDs_.clear();
  // While a run is going its phase stays as it is, because finishRun sets both the phase and the
  // finish kind at the end.
  if (*uiPhase == ImageConvertExportUIPhase::running) return;
  finishKind.set(std::nullopt);
  uiPhase.set(ImageConvertExportUIPhase::settings);
}

// Returns the message to show, or nothing if the convert may start. Standalone files pass without
// a folder here; startStandalone checks them against the destination mode.
std::optional<std::string> ImageConvertBatchController::validateDestinationForConvert(
    const std::optional<std::filesystem::path>& chosenFolder) const {
  if (containsShootingItems() && !chosenFolder) {
    return ImageConvertTexts::text("image_convert.destination.shooting_required");
  }
  return std::nullopt;
}

// Starts all listed files or none. Each check returns before a status is reset, so a refused start
// leaves the results of the previous run visible.
void ImageConvertBatchController::startStandalone(const ImageConvertSettings& settings,
                                                  const std::optional<std::filesystem::path>& chosenFolder) {
  if (*isRunning || items->empty()) return;
  if (containsShootingItems()) {
    importNotice.set(ImageConvertTexts::text("image_convert.destination.shooting_required"));
    return;
  }
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> pairs;
  for (const auto& item : *items) {
    if (settings.destinationMode == ImageConvertDestinationMode::chosenFolder) {
      if (chosenFolder) pairs.emplace_back(item.url, *chosenFolder);
    } else {
      pairs.emplace_back(item.url, item.url.parent_path());
    }
  }
  // In chosen-folder mode without a folder no pair is made, so three items give 0 < 3 and the
  // start is refused. In the other mode each file has its own folder and the counts match.
  if (pairs.size() < items->size()) {
    importNotice.set(ImageConvertTexts::text("image_convert.destination.required"));
    return;
  }
  resetItemStatusesForNewRun();
  std::vector<ImageConvertJobSource> jobs;
  for (const auto& [url, destination] : pairs)
    jobs.push_back(ImageConvertJobSource::standalone(url, destination, settings));
  runBatch(std::move(jobs));
}

void ImageConvertBatchController::resetItemStatusesForNewRun() {
  auto list = *items;
  for (auto& item : list) {
    item.status = Status::pending;
    item.phase.reset();
    item.statusDetail.reset();
  }
  items.set(std::move(list));
}

// Finds a job's row anew on each call, since the list can change during a run and a stored index
// would then point at the wrong row. A job with a photo ID is matched against shooting items only.
// An empty result means that the row is gone, and callers then leave the list alone.
std::optional<std::size_t> ImageConvertBatchController::indexForJob(const ImageConvertJobSource& job) const {
  const auto& list = *items;
  if (job.photoID) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].origin.fromShooting && list[i].origin.photoID == *job.photoID) return i;
    }
    return std::nullopt;
  }
  if (!job.standaloneURL) return std::nullopt;
  const std::string id = fileID(*job.standaloneURL);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The ID matches even if the job's path is spelled differently from the listed one; the loop
    // below compares the paths as they stand.
    if (list[i].id == id) return i;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].url == *job.standaloneURL) return i;
  }
  return std::nullopt;
}

// Clears what the last run left, then queues one block that works through all jobs. Returns before
// the first job has started.
void ImageConvertBatchController::runBatch(std::vector<ImageConvertJobSource> jobs) {
  auto box = std::make_shared<ImageConvertCancelBox>();
  cancelBox_ = box;
  std::set<std::string> runIDs;
  for (const auto& job : jobs) {
    if (auto index = indexForJob(job)) runIDs.insert((*items)[*index].id);
  }
  isRunning.set(true);
  uiPhase.set(ImageConvertExportUIPhase::running);
  finishKind.set(std::nullopt);
  lastSummary.set(std::nullopt);
  runResult.set(std::nullopt);
  finderRevealMessage.set(std::nullopt);
  completedOutputURLs.set({});
  offerClearCompletedRun.set(false);
  // Kept so that finishRun can offer to clear exactly these rows if everything succeeds.
  completedRunItemIDs_ = runIDs;
  destinationFolderURL.set(jobs.empty() ? std::nullopt : std::optional(jobs.front().destinationDirectory));
  currentThumbnail.set(nullptr);
  // prepareJob raises it before use, so the first job of a run has generation 1.
  imageGeneration_ = 0;
  ImageConvertProgress fresh;
  fresh.total = static_cast<std::int64_t>(jobs.size());
  fresh.phase = ImageConvertExportPhase::preparing;
  if (!jobs.empty()) fresh.outputFormat = jobs.front().outputFormat;
  progress.set(fresh);
  runLog().notice("CONVERT run started",
                  {logPublic("jobs", static_cast<std::int64_t>(jobs.size())),
                   logPublic("format", jobs.empty() ? std::string("none")
                                                    : std::string(rawValue(jobs.front().outputFormat)))});

  const std::uint64_t runID = ++runID_;
  std::weak_ptr<ImageConvertBatchController> weak = weak_from_this();
  // Phases are emitted while the job builds on the run queue, so they hop to the main queue. They
  // carry the run ID and generation because they may arrive when the job they belong to is no
  // longer the current one.
  phaseSink_->setHandler([weak, runID](std::uint64_t g, ImageConvertExportPhase phase,
                                       std::optional<std::int64_t> attempt,
                                       std::optional<std::int64_t> maximum) {
    DispatchQueue::main().async([weak, runID, g, phase, attempt, maximum] {
      if (auto self = weak.lock()) self->applyPhase(runID, g, phase, attempt, maximum);
    });
  });
  if (runningTask_) runningTask_->cancelled = true;
  auto task = std::make_shared<RunTask>();
  runningTask_ = task;

  // One item on the run's serial queue converts the jobs one after another in list order, so a run
  // holds one decoded image at a time. Each job is prepared and recorded on the main queue and waited
  // for, so what the list shows is always the job at work; the item holds the controller weakly and
  // stops once it is gone.
  runQueue_.async([weak, task, box, sink = phaseSink_, runID, jobs = std::move(jobs)] {
    // Either flag stops the run. The loop checks it between jobs, and the same function is handed
    // to the job so that it can stop midway.
    auto cancelled = [task, box] { return task->cancelled.load() || box->isCancelled(); };
    const std::uint64_t residentAtStart = ImageReader::residentBytes();
    Tally tally;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (cancelled()) break;
      const auto& job = jobs[i];
      // The strong pointer lives only inside the block on the main queue, so a long conversion
      // does not keep the controller alive. As this queue waits for the main queue here, the main
      // queue must never wait for this one, or both would hang.
      const std::optional<std::uint64_t> g =
          DispatchQueue::main().sync([&]() -> std::optional<std::uint64_t> {
            auto self = weak.lock();
            if (!self) return std::nullopt;
            return self->runID_ == runID ? self->prepareJob(job, i) : 0;
          });
      if (!g) return;
      auto result =
          job.build(cancelled, [sink, g = *g](ImageConvertExportPhase phase, std::optional<std::int64_t> a,
                                              std::optional<std::int64_t> m) { sink->emit(g, phase, a, m); });
      // What the job freed goes back to the system before the next one starts once the run holds more
      // than kRunKeptMemoryBytes above its start, so the run's peak is one job's plus at most that, not
      // what every finished one left in the allocator's arenas; below it the next job reuses the memory.
      ImageReader::returnFreedMemoryAbove(residentAtStart + kRunKeptMemoryBytes);
      // A cancelled job counts as neither succeeded nor failed. If job 1 succeeds, job 2 fails and
      // job 3 is cancelled, the tally reads succeeded 1, failed 1, completed 2.
      if (!result.error) {
        ++tally.succeeded;
        if (result.outputURL) tally.outputs.push_back(*result.outputURL);
      } else if (*result.error != ImageConvertError::cancelled) {
        ++tally.failed;
        tally.lastFailedName = job.displayName;
        runLog().error("CONVERT job failed", {logPrivate("file", job.displayName),
                                              logPublic("error", std::string(rawValue(*result.error)))});
      }
      // The position of the last job recorded, not a count: a cancelled job leaves it where it was.
      if (!result.error || *result.error != ImageConvertError::cancelled) {
        tally.completed = static_cast<std::int64_t>(i) + 1;
      }
      // Waits until the result is recorded, so the next job cannot begin before this one's row is
      // up to date. If the controller is gone, the run ends without finishRun, as there is nothing
      // left to update.
      const bool gone = DispatchQueue::main().sync([&] {
        auto self = weak.lock();
        if (self && self->runID_ == runID) self->recordResult(job, result, tally);
        return !self;
      });
      if (gone) return;
    }
    // Taken after the last job, so a cancel that came while it was recorded still counts.
    const bool wasCancelled = cancelled();
    DispatchQueue::main().sync([&] {
      auto self = weak.lock();
      if (self && self->runID_ == runID) self->finishRun(wasCancelled, jobs.size(), tally);
    });
  });
}

// Runs on the main queue right before a job is built. Raising the generation first makes phases
// and thumbnail retries of the job before it stale. The returned generation is stamped on each
// phase this job emits.
std::uint64_t ImageConvertBatchController::prepareJob(const ImageConvertJobSource& job, std::size_t index) {
  const std::uint64_t g = ++imageGeneration_;
  progress.update([&](ImageConvertProgress& p) {
    p.imageGeneration = g;
    // Counted from 1: the job at index 0 is shown as number 1.
    p.currentIndex = static_cast<std::int64_t>(index) + 1;
    p.currentFilename = job.displayName;
    p.currentSourceFilename = job.cameraOriginalFilename;
    p.phase = ImageConvertExportPhase::preparing;
    p.outputFormat = job.outputFormat;
    p.qualityAttempt.reset();
    p.qualityAttemptMax.reset();
  });
  applyThumbnail(job, g);
  if (auto i = indexForJob(job)) {
    // Last resort if neither the job nor the provider had an image: the row's cached thumbnail.
    if (!*currentThumbnail) {
      if (auto thumbnail = thumbnails_.find((*items)[*i].id)) currentThumbnail.set(thumbnail);
    }
    // Changed where it is: a copy of the whole list for each job made a long run's every job slower
    // by the length of its list.
    items.updateInPlace([&](std::vector<ListedItem>& list) {
      list[*i].status = Status::converting;
      list[*i].phase = ImageConvertExportPhase::preparing;
    });
  }
  return g;
}

// Prefers the job's own preview, then asks the provider. The result is set even when it is null,
// so the previous job's picture does not stay beside the new name.
void ImageConvertBatchController::applyThumbnail(const ImageConvertJobSource& job, std::uint64_t generation) {
  ImageBitmapRef image = job.previewThumbnail;
  if (!image && job.photoID && thumbnailProvider) image = thumbnailProvider(*job.photoID);
  currentThumbnail.set(image);
  if (!image && job.photoID) scheduleThumbnailRetry(*job.photoID, generation);
}

// A retry gives up once another job has begun, a picture is there or the view is back at the
// settings. It still works after the run has finished, so the last job's picture can arrive late.
void ImageConvertBatchController::scheduleThumbnailRetry(const std::string& photoID,
                                                         std::uint64_t generation) {
  std::weak_ptr<ImageConvertBatchController> weak = weak_from_this();
  for (auto delay : kThumbnailRetryDelays) {
    DispatchQueue::main().asyncAfter(delay, [weak, photoID, generation] {
      auto self = weak.lock();
      if (!self || *self->uiPhase == ImageConvertExportUIPhase::settings) return;
      if (self->imageGeneration_ != generation || *self->currentThumbnail || !self->thumbnailProvider) return;
      if (auto image = self->thumbnailProvider(photoID)) self->currentThumbnail.set(image);
    });
  }
}

// Drops phases of another run, of an earlier job, or that arrive after the run has ended. For
// example, a phase with generation 1 is ignored once job 2 has raised imageGeneration_ to 2.
void ImageConvertBatchController::applyPhase(std::uint64_t runID, std::uint64_t generation,
                                             ImageConvertExportPhase phase,
                                             std::optional<std::int64_t> attempt,
                                             std::optional<std::int64_t> maximum) {
  if (runID != runID_ || *uiPhase != ImageConvertExportUIPhase::running || generation != imageGeneration_)
    return;
  // A phase turned down here changes nothing, not even the attempt numbers.
  if (!ImageConvertExportPhaseLogic::shouldApplyPhase(progress->phase, phase)) return;
  progress.update([&](ImageConvertProgress& p) {
    p.phase = phase;
    p.qualityAttempt = attempt;
    p.qualityAttemptMax = maximum;
  });
  const auto& listed = *items;
  // Jobs run one at a time, so the row marked as converting is the one at work. If the list was
  // cleared meanwhile, only the progress is updated.
  const auto it = std::find_if(listed.begin(), listed.end(),
                               [](const auto& i) { return i.status == Status::converting; });
  if (it == listed.end()) return;
  const auto index = static_cast<std::size_t>(it - listed.begin());
  items.updateInPlace([&](std::vector<ListedItem>& list) { list[index].phase = phase; });
}

// Copies the counts from the tally instead of adding to the progress, so the two cannot drift
// apart. This happens before the row is looked up and therefore also for a job whose row is gone.
void ImageConvertBatchController::recordResult(const ImageConvertJobSource& job,
                                               const ImageConvertEngine::Result& result, const Tally& tally) {
  progress.update([&](ImageConvertProgress& p) {
    // After a success the name shown changes from the source to the file that was written.
    if (result.outputURL && !result.error && !result.outputURL->filename().empty()) {
      p.currentFilename = result.outputURL->filename().string();
    }
    p.completed = tally.completed;
    p.succeeded = tally.succeeded;
    p.failed = tally.failed;
    p.lastFailedFilename = tally.lastFailedName;
  });
  if (!result.error && result.outputURL) completedOutputURLs.set(tally.outputs);
  auto i = indexForJob(job);
  if (!i) return;
  items.updateInPlace([&](std::vector<ListedItem>& list) {
    auto& item = list[*i];
    item.phase.reset();
    if (!result.error) {
      item.status = Status::succeeded;
      item.statusDetail =
          result.outputURL ? std::optional(result.outputURL->filename().string()) : std::nullopt;
    } else if (*result.error == ImageConvertError::sizeLimitUnreachable) {
      // Shown with a status and text of its own, though the tally counts it among the failed.
      item.status = Status::sizeLimitUnreachable;
      item.statusDetail = ImageConvertTexts::text("image_convert.status.size_limit");
    } else if (*result.error == ImageConvertError::cancelled) {
      // Keeps statusDetail as it was; the other outcomes set it.
      item.status = Status::cancelled;
    } else {
      item.status = Status::failed;
      item.statusDetail = ImageConvertTexts::text("image_convert.status.failed");
    }
  });
}

// Called once at the end of a run that the controller outlives. Phases already waiting on the main
// queue when the handler is removed are stopped by the phase check in applyPhase.
void ImageConvertBatchController::finishRun(bool cancelled, std::size_t total, const Tally& tally) {
  phaseSink_->setHandler(nullptr);
  if (cancelled) {
    auto list = *items;
    for (auto& item : list) {
      // Items that already have a result keep it; only those waiting or at work become cancelled.
      if (item.status == Status::pending || item.status == Status::converting) {
        item.status = Status::cancelled;
        item.phase.reset();
      }
    }
    items.set(std::move(list));
  }
  isRunning.set(false);
  progress.update([&](ImageConvertProgress& p) {
    p.qualityAttempt.reset();
    p.qualityAttemptMax.reset();
    p.wasCancelled = cancelled;
  });
  const auto n = static_cast<std::int64_t>(total);
  runLog().notice("CONVERT run ended",
                  {logPublic("total", n), logPublic("succeeded", tally.succeeded),
                   logPublic("failed", tally.failed), logPublic("cancelled", cancelled)});
  finishKind.set(classify(tally.succeeded, tally.failed, n, cancelled));
  lastSummary.set(
      ImageConvertTexts::summary(tally.succeeded, tally.failed, n, cancelled, tally.lastFailedName));
  completedOutputURLs.set(tally.outputs);
  std::vector<std::string> paths;
  for (const auto& p : tally.outputs) paths.push_back(p.string());
  runResult.set(ImageConvertFooterResult{tally.succeeded, tally.failed, n, cancelled, paths});
  // Set after the summary and result, so whoever reacts to the phase reads the values of this run.
  uiPhase.set(ImageConvertExportUIPhase::finished);
  // Offered only for a complete success: 3 of 3 jobs qualify, 2 of 3 or a cancelled run do not.
  // Without an offer the remembered IDs are dropped, so clearCompletedRunEntries would remove
  // nothing.
  const bool offer = n > 0 && !cancelled && tally.failed == 0 && tally.succeeded == n &&
                     !tally.outputs.empty() && !completedRunItemIDs_.empty();
  offerClearCompletedRun.set(offer);
  if (!offer) completedRunItemIDs_.clear();
}

// Only raises the flags and returns at once. isRunning stays true until the job at work has
// returned and finishRun has been called.
void ImageConvertBatchController::cancelRun() {
  cancelBox_->cancel();
  if (runningTask_) runningTask_->cancelled = true;
}

// Uses the result of the finished run, or the outputs written so far while there is none. A folder
// is passed along only if all outputs share it: /a/1.jpg and /a/2.jpg give /a, while /a/1.jpg and
// /b/2.jpg give no folder.
void ImageConvertBatchController::revealCompletedOutputsInFinder() {
  std::vector<std::filesystem::path> urls;
  std::optional<std::filesystem::path> folder;
  if (*runResult) {
    for (const auto& p : (*runResult)->outputPaths) urls.emplace_back(p);
    auto parents = ImageConvertFooterResult::uniqueParentPaths((*runResult)->outputPaths);
    if (parents.size() == 1) folder = parents.front();
  } else {
    urls = *completedOutputURLs;
  }
  auto decision = ImageConvertFinderRevealLogic::action(urls, folder, [](const std::filesystem::path& p) {
    std::error_code ec;
    // Taking the error code keeps an unreadable volume from throwing; such a path counts as not
    // existing.
    return std::filesystem::exists(p, ec);
  });
  if (decision.kind == ImageConvertFinderRevealLogic::Action::Kind::none) {
    finderRevealMessage.set(ImageConvertTexts::text("image_convert.footer.destination_unavailable"));
    return;
  }
  finderRevealMessage.set(std::nullopt);
  finderReveal->reveal(urls, folder);
}

}  // namespace kelmora
