#include "Mac/Versions/ShootingOriginalExportModel.hpp"

#include <algorithm>
#include <set>

#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Versions/ShootingOriginalExportPreferences.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

namespace fs = std::filesystem;
namespace E = ShootingOriginalExport;
namespace Prefs = ShootingOriginalExportPreferences;

namespace {

// Only so many failures are listed; the count names them all.
constexpr std::size_t kListedFailures = 8;
// How many files one item of the global queue copies one after another before the next is queued again:
// a file does not wait for another pool thread to wake before it starts, and a long run still gives its
// thread back to the shared pool every few files.
constexpr std::size_t kCopiesPerPoolItem = 16;

std::vector<LiveShootingAttribute> sortedCatalog(std::vector<LiveShootingAttribute> catalog) {
  std::stable_sort(catalog.begin(), catalog.end(), [](const auto& a, const auto& b) {
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    return a.attributeID.string() < b.attributeID.string();
  });
  return catalog;
}

}  // namespace

struct ShootingOriginalExportModel::Run {
  std::vector<E::PlannedFile> files;
  fs::path destination;
  std::size_t next = 0;
  std::int64_t succeeded = 0;
  std::vector<std::pair<std::string, std::string>> failures;
  std::optional<fs::path> lastWritten;
  std::shared_ptr<std::atomic<bool>> cancelled;
  // Copies moved into place since the destination folder was last synced: the folder is synced once,
  // after the last copy or the one a cancel follows, rather than after each, and before the run is
  // reported.
  std::int64_t unsynced = 0;
};

std::string copyErrorMessage(const E::CopyError& error) {
  switch (error.kind) {
    case E::CopyError::Kind::sourceMissing:
      return L::text("shooting.export.originals.error.missing");
    case E::CopyError::Kind::destinationExists:
      return L::text("shooting.export.originals.error.exists");
    case E::CopyError::Kind::cancelled:
      return L::text("shooting.export.originals.cancelled.empty");
    case E::CopyError::Kind::writeFailed:
      return L::text("shooting.export.originals.error.access");
  }
  return L::text("shooting.export.originals.error.access");
}

std::shared_ptr<ShootingOriginalExportModel> ShootingOriginalExportModel::make(
    UUID sessionID, std::vector<LiveShootingAttribute> catalog, std::vector<E::SourceItem> items,
    Environment environment) {
  std::shared_ptr<ShootingOriginalExportModel> model(new ShootingOriginalExportModel(
      sessionID, std::move(catalog), std::move(items), std::move(environment)));
  model->restore();
  return model;
}

ShootingOriginalExportModel::ShootingOriginalExportModel(UUID sessionID,
                                                         std::vector<LiveShootingAttribute> catalog,
                                                         std::vector<E::SourceItem> items,
                                                         Environment environment)
    : id(UUID::random()),
      sessionID(sessionID),
      catalog(sortedCatalog(std::move(catalog))),
      sourceItems(std::move(items)),
      selectedPhotoCount(static_cast<std::int64_t>(sourceItems.size())),
      environment_(std::move(environment)) {}

ShootingOriginalExportModel::~ShootingOriginalExportModel() = default;

void ShootingOriginalExportModel::restore() {
  const Prefs::Stored stored = Prefs::load(environment_.defaults);
  const E::Configuration configuration = Prefs::configuration(sessionID, catalog, stored);
  separator = configuration.separator;
  numberWidth = configuration.numberWidth;
  startNumber = configuration.startNumber;

  std::vector<AttributeRow> rows;
  std::set<UUID> taken;
  for (const UUID& attributeID : configuration.attributeIDsInOrder) {
    auto it = std::find_if(catalog.begin(), catalog.end(),
                           [&](const auto& a) { return a.attributeID == attributeID; });
    if (it == catalog.end() || !taken.insert(attributeID).second) continue;
    rows.push_back({it->attributeID, it->displayName, true});
  }
  const bool remembered = !rows.empty();
  for (const LiveShootingAttribute& attribute : catalog) {
    if (taken.contains(attribute.attributeID)) continue;
    rows.push_back({attribute.attributeID, attribute.displayName, !remembered});
  }
  attributeRows = std::move(rows);

  if (auto access = Prefs::restoreFolderAccess(stored)) {
    destinationDisplayPath = access->displayPath();
    switch (access->availability()) {
      case SecurityScopedFolderAccess::Availability::available:
        destinationStatusNote = std::nullopt;
        break;
      case SecurityScopedFolderAccess::Availability::temporarilyUnavailable:
        destinationStatusNote = L::text("mac.folder.unavailable");
        break;
      case SecurityScopedFolderAccess::Availability::needsReselection:
        destinationStatusNote = L::text("mac.folder.needs_reselection");
        break;
    }
    folderAccess_ = std::move(access);
  }
  rebuildPlan();
}

E::Configuration ShootingOriginalExportModel::configuration() const {
  E::Configuration configuration;
  for (const AttributeRow& row : *attributeRows) {
    if (row.enabled) configuration.attributeIDsInOrder.push_back(row.id);
  }
  configuration.separator = *separator;
  configuration.numberWidth = *numberWidth;
  configuration.startNumber = *startNumber < 2 ? 1 : *startNumber;
  return configuration;
}

std::optional<fs::path> ShootingOriginalExportModel::writableDestination() {
  if (!folderAccess_) return std::nullopt;
  return folderAccess_->urlForWriting();
}

bool ShootingOriginalExportModel::canExport() {
  return !*isExporting && !plan->files.empty() && writableDestination().has_value();
}

void ShootingOriginalExportModel::rebuildPlan() {
  planAgainst(writableDestination());
}

void ShootingOriginalExportModel::planAgainst(const std::optional<fs::path>& destination) {
  std::set<std::string> existing;
  if (destination) existing = E::basenames(*destination);
  plan = E::makePlan(sourceItems, configuration(), catalog, existing);
}

void ShootingOriginalExportModel::chooseDestination() {
  if (!environment_.chooseFolder) return;
  std::optional<fs::path> startIn = writableDestination();
  std::optional<fs::path> chosen = environment_.chooseFolder(startIn);
  if (!chosen) return;
  adoptDestination(*chosen);
}

void ShootingOriginalExportModel::adoptDestination(const fs::path& folder) {
  auto access = std::make_unique<SecurityScopedFolderAccess>(folder.string(), std::nullopt);
  if (!access->adoptUserSelected(folder)) {
    destinationStatusNote = L::text("mac.folder.needs_reselection");
    return;
  }
  destinationDisplayPath = access->displayPath();
  if (access->availability() == SecurityScopedFolderAccess::Availability::available) {
    destinationStatusNote = std::nullopt;
  } else {
    destinationStatusNote = L::text(access->statusText());
  }
  folderAccess_ = std::move(access);
  rebuildPlan();
}

void ShootingOriginalExportModel::startExport() {
  if (*isExporting) return;
  // The folder is asked for once (each asking reads the mount table): the plan is made against the folder
  // the run copies into.
  const std::optional<fs::path> destination = writableDestination();
  planAgainst(destination);
  if (!destination) {
    errorMessage = L::text("shooting.export.originals.error.destination");
    showErrorAlert = true;
    return;
  }
  if (plan->files.empty()) {
    errorMessage = L::text("shooting.export.originals.error.nothing");
    showErrorAlert = true;
    return;
  }
  // The settings are kept before the first copy, whatever the run's outcome.
  const E::Configuration settings = configuration();
  Prefs::Stored stored = Prefs::load(environment_.defaults);
  stored.attributeIDsBySession[sessionID.string()] = settings.attributeIDsInOrder;
  stored.separator = settings.separator;
  stored.numberWidth = settings.numberWidth;
  stored.startNumber = settings.startNumber;
  stored.folderBookmark = folderAccess_->bookmarkData();
  stored.folderPathHint = folderAccess_->displayPath();
  Prefs::save(stored, environment_.defaults);

  isExporting = true;
  completedCount = 0;
  auto run = std::make_shared<Run>();
  run->files = plan->files;
  run->destination = *destination;
  run->cancelled = std::make_shared<std::atomic<bool>>(false);
  cancelRequested_ = run->cancelled;
  std::weak_ptr<ShootingOriginalExportModel> weak = weak_from_this();
  DispatchQueue::main().async([weak, run] {
    if (auto model = weak.lock()) model->copyNext(run);
  });
}

void ShootingOriginalExportModel::cancelExport() {
  if (cancelRequested_) cancelRequested_->store(true);
}

void ShootingOriginalExportModel::copyNext(std::shared_ptr<Run> run) {
  if (run->next == run->files.size()) {
    isExporting = false;
    cancelRequested_.reset();
    presentCompletion(*run);
    return;
  }
  if (run->cancelled->load()) {
    finishCancelled(*run);
    return;
  }
  copyAt(run, run->next);
}

bool ShootingOriginalExportModel::copyOne(const std::shared_ptr<Run>& run, std::size_t index) {
  // Only what the run was started with is read here; its counts are the main queue's.
  const E::PlannedFile& file = run->files[index];
  auto result = E::copyOriginal(file.sourceURL, run->destination, file.destinationFileName,
                                FileSystem::FolderSync::byCaller);
  // A cancel is looked at between every two files, here rather than on the main queue, so that no file
  // waits for a hop there and back.
  const bool stops = index + 1 == run->files.size() || run->cancelled->load();
  std::optional<std::expected<void, FileSystemError>> folderSynced;
  if (stops) folderSynced = FileSystem::syncDirectory(run->destination);
  DispatchQueue::main().async(
      [self = shared_from_this(), run, index, result = std::move(result), folderSynced, stops] {
        if (result) {
          run->lastWritten = run->destination / run->files[index].destinationFileName;
          ++run->succeeded;
          ++run->unsynced;
        } else {
          run->failures.emplace_back(run->files[index].destinationFileName, copyErrorMessage(result.error()));
        }
        if (folderSynced) self->noteFolderSynced(*run, *folderSynced);
        ++run->next;
        self->completedCount = run->succeeded + static_cast<std::int64_t>(run->failures.size());
        if (stops) self->copyNext(run);
      });
  return !stops;
}

void ShootingOriginalExportModel::copyAt(const std::shared_ptr<Run>& run, std::size_t index) {
  // The copy holds the model: a run keeps it until it ends, as the sheet waits for the run.
  auto self = shared_from_this();
  if (environment_.runCopy) {
    environment_.runCopy([self, run, index] {
      if (self->copyOne(run, index)) self->copyAt(run, index + 1);
    });
    return;
  }
  DispatchQueue::global().async([self, run, index] {
    for (std::size_t next = index; self->copyOne(run, next);) {
      ++next;
      if (next - index == kCopiesPerPoolItem) return self->copyAt(run, next);
      if (DispatchQueue::processExiting()) return;  // as a queued item would, the next file does not start
    }
  });
}

void ShootingOriginalExportModel::noteFolderSynced(Run& run,
                                                   const std::expected<void, FileSystemError>& synced) {
  if (!synced && run.unsynced > 0) {
    // The copies are on disk but their names may not outlast a power cut: the run says so.
    run.failures.emplace_back(
        run.destination.filename().string(),
        copyErrorMessage({E::CopyError::Kind::writeFailed, std::string(toString(synced.error()))}));
  }
  run.unsynced = 0;
}

void ShootingOriginalExportModel::finishCancelled(Run& run) {
  // A cancel that came after the last copy looked for it: that copy's name is synced here.
  if (run.unsynced > 0) noteFolderSynced(run, FileSystem::syncDirectory(run.destination));
  isExporting = false;
  cancelRequested_.reset();
  completionRevealURL = run.destination;
  if (run.succeeded > 0) {
    completionMessage =
        L::format("shooting.export.originals.cancelled.partial", {run.succeeded, run.destination.string()});
  } else {
    completionMessage = L::text("shooting.export.originals.cancelled.empty");
  }
  showCompletionAlert = true;
}

void ShootingOriginalExportModel::presentCompletion(const Run& run) {
  completionRevealURL = run.lastWritten ? *run.lastWritten : run.destination;
  std::string message;
  if (!run.failures.empty()) {
    std::string lines;
    for (std::size_t i = 0; i < run.failures.size() && i < kListedFailures; ++i) {
      if (i > 0) lines += "\n";
      lines += run.failures[i].first + ": " + run.failures[i].second;
    }
    message =
        L::format("shooting.export.originals.done.partial",
                  {run.succeeded, static_cast<std::int64_t>(run.failures.size()), run.destination.string()});
    message += "\n\n" + lines;
  } else {
    message = L::format("shooting.export.originals.done.message", {run.succeeded, run.destination.string()});
  }
  completionMessage = message;
  showCompletionAlert = true;
}

}  // namespace kelmora
