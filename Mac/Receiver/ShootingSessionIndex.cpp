/*
 * Keeps the list of sessions in memory, writes it to a JSON file and publishes it on the main
 * queue. A change edits storage_ under lock_, copies the list and takes the next generation
 * number; commit() then writes and publishes the copy after lock_ is released. The generations
 * keep an older copy from replacing a newer one. make() loads the file and then tries a one-time
 * migration from the transfer ledger, which stays pending until a ledger source is set. commit()
 * takes lock_ while holding writeLock_, so writeLock_ must not be taken by code that already holds
 * lock_.
 */
#include "Mac/Receiver/ShootingSessionIndex.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <mutex>

#include "Mac/Library/KelmoraLibraryLocation.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

const Logger& indexLog() {
  static const Logger log("app.kelmora.mac", "SessionIndex");
  return log;
}

// Guards both the shared ledger source and the pointer to the shared index. Being created at first
// use, it is ready even for a call made during static initialisation.
std::mutex& sharedSourceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<std::vector<ShootingTransferRecord>()>& sharedLedgerSource() {
  static std::function<std::vector<ShootingTransferRecord>()> source;
  return source;
}

// The index `shared()` made, once it exists; guarded by sharedSourceMutex().
ShootingSessionIndex*& sharedInstance() {
  static ShootingSessionIndex* index = nullptr;
  return index;
}

// Leaves the end date, the completed flag and the user's title at the record's defaults;
// noteCompleted() sets the first two itself.
ShootingSessionRecord recordFromWire(const ShootingSessionWire& wire, std::string_view destinationDisplay) {
  ShootingSessionRecord record;
  record.sessionID = wire.sessionID;
  record.startedAt = wire.startedAt;
  record.sourceDeviceID = wire.sourceDeviceID;
  record.sourceDisplayName = wire.sourceDisplayName;
  record.destinationMacID = wire.destinationMacID;
  record.destinationID = wire.destinationID;
  record.destinationDisplay = std::string(destinationDisplay);
  record.subfolder = wire.subfolder;
  record.filenamePrefix = wire.filenamePrefix;
  return record;
}

// A record's date for choosing the migration's reference record.
std::optional<Date> recordDate(const ShootingTransferRecord& record) {
  if (record.transferredAt) return record.transferredAt;
  return record.sourceCreationDate;
}

}  // namespace

// file_ is built from options_, since the parameter has been moved from by then; options_
// therefore has to be declared before file_.
ShootingSessionIndex::ShootingSessionIndex(Options options)
    : options_(std::move(options)), file_(options_.directory / fileName), sessions_(*this) {}

// Loading and publishing wait until a shared_ptr owns the index, because publish() needs
// weak_from_this(), which yields nothing inside the constructor.
std::shared_ptr<ShootingSessionIndex> ShootingSessionIndex::make(Options options) {
  std::shared_ptr<ShootingSessionIndex> index(new ShootingSessionIndex(std::move(options)));
  // A folder that cannot be created only makes the writes fail.
  (void)FileSystem::createDirectories(index->options_.directory);
  // load() fills storage_ without taking lock_, which works because no other thread knows the
  // index yet. The migration has to follow it, as it skips sessions already loaded and obeys the
  // flag read from the file.
  index->load();
  index->migrateLegacySessionsIfNeeded();
  std::vector<ShootingSessionRecord> snapshot;
  std::uint64_t generation = 0;
  {
    // load() publishes nothing itself, so the list is published here even when no migration ran.
    // The fresh number also lets it pass after a migration has published the same list.
    MutexLock lock(index->lock_);
    snapshot = index->storage_;
    generation = ++index->generation_;
  }
  index->publish(std::move(snapshot), generation);
  return index;
}

ShootingSessionIndex& ShootingSessionIndex::shared() {
  // Never deleted, so the returned reference and the raw pointer kept in sharedInstance() stay
  // valid until the process ends.
  static auto* index = new std::shared_ptr<ShootingSessionIndex>([] {
    // Held through the creation, so a source set meanwhile reaches either the options or the index.
    std::lock_guard lock(sharedSourceMutex());
    Options options;
    options.directory = KelmoraLibraryLocation::applicationSupportDirectory();
    options.ledgerRecords = sharedLedgerSource();
    options.isDeleted = [](const UUID& id) { return ShootingDeletionTombstone::shared().contains(id); };
    // make() may run the migration and so call the ledger source with the mutex held; the source
    // must call neither shared() nor setSharedLedgerSource().
    auto made = make(std::move(options));
    sharedInstance() = made.get();
    return made;
  }());
  return **index;
}

void ShootingSessionIndex::setSharedLedgerSource(
    std::function<std::vector<ShootingTransferRecord>()> source) {
  std::lock_guard lock(sharedSourceMutex());
  sharedLedgerSource() = source;
  // Before the index exists the source is only stored, and shared() picks it up. Afterwards this
  // call may run the pending migration on the caller's thread.
  if (ShootingSessionIndex* index = sharedInstance()) index->setLedgerSource(std::move(source));
}

void ShootingSessionIndex::setLedgerSource(std::function<std::vector<ShootingTransferRecord>()> source) {
  {
    // The lock ends before the migration starts, since that takes lock_ itself. An empty source
    // leaves the migration pending.
    MutexLock lock(lock_);
    options_.ledgerRecords = std::move(source);
  }
  migrateLegacySessionsIfNeeded();
}

// Hands out a copy, so the caller can go through it without the lock while other threads change
// the index.
std::vector<ShootingSessionRecord> ShootingSessionIndex::records() const {
  MutexLock lock(lock_);
  return storage_;
}

void ShootingSessionIndex::load() {
  auto text = FileSystem::readTextFile(file_);
  if (!text) {
    // A missing file is the normal first start and leaves an empty index with nothing to keep
    // aside.
    if (text.error() != FileSystemError::notFound) {
      keepFileAside_ = true;
      indexLog().error("INDEX unreadable; kept aside before the next write");
    }
    return;
  }
  auto parsed = parseJsonText(*text);
  // contains() has to come before each [], which on a missing key would add a null entry. The
  // version only has to be present; its value is not compared.
  const bool shaped = parsed && parsed->is_object() && parsed->contains("version") &&
                      parsed->contains("migrationCompleted") &&
                      (*parsed)["migrationCompleted"].is_boolean() && parsed->contains("sessions") &&
                      (*parsed)["sessions"].is_array();
  if (!shaped) {
    keepFileAside_ = true;
    indexLog().error("INDEX does not decode; kept aside before the next write");
    return;
  }
  std::size_t skipped = 0;
  std::set<UUID> seen;
  for (const auto& entry : (*parsed)["sessions"]) {
    auto record = decodeJsonValue<ShootingSessionRecord>(entry);
    // A second record of one session would make every operation ambiguous; the first one stays.
    if (!record || !seen.insert(record->sessionID).second) {
      ++skipped;
      continue;
    }
    storage_.push_back(std::move(*record));
  }
  migrationCompleted_ = (*parsed)["migrationCompleted"].get<bool>();
  if (skipped > 0) {
    // The readable records are used, but the next write would drop the skipped ones from the file,
    // so the file is kept aside first.
    keepFileAside_ = true;
    indexLog().error("INDEX records skipped", {logPublic("count", static_cast<std::int64_t>(skipped))});
  }
}

// The flag is checked twice because lock_ is released while the snapshot file and the ledger are
// read, and two callers can get that far together.
void ShootingSessionIndex::migrateLegacySessionsIfNeeded() {
  std::function<std::vector<ShootingTransferRecord>()> source;
  {
    MutexLock lock(lock_);
    if (migrationCompleted_) return;
    source = options_.ledgerRecords;
  }
  // Without the ledger, sessions only it knows would never come back once the file says "done".
  if (!source) {
    indexLog().notice("INDEX migration pending: no ledger yet");
    return;
  }

  std::optional<LiveSnapshotHint> hint;
  // A snapshot file that is absent or does not decode only means there is no hint; the migration
  // goes on with the ledger alone.
  if (auto text = FileSystem::readTextFile(options_.directory / snapshotFileName)) {
    if (auto decoded = decodeJson<LiveSnapshotHint>(*text)) hint = std::move(*decoded);
  }
  // Copied under the ledger's own lock, never inside ours.
  const std::vector<ShootingTransferRecord> ledger = source();

  std::vector<ShootingSessionRecord> snapshot;
  std::uint64_t generation = 0;
  std::size_t migrated = 0;
  {
    MutexLock lock(lock_);
    if (migrationCompleted_) return;  // another caller got there first
    migrated = migrateUnlocked(ledger, hint);
    migrationCompleted_ = true;
    snapshot = storage_;
    generation = ++generation_;
  }
  indexLog().notice("INDEX migration done", {logPublic("migrated", static_cast<std::int64_t>(migrated))});
  // Written even when nothing was migrated, so that it is never done twice.
  commit(std::move(snapshot), generation);
}

// Expects lock_ to be held. The groups keep pointers into `ledger`, which must stay unchanged
// during the call. `order` remembers in which order sessions first appear, as the map would give
// them sorted by id.
std::size_t ShootingSessionIndex::migrateUnlocked(const std::vector<ShootingTransferRecord>& ledger,
                                                  const std::optional<LiveSnapshotHint>& hint) {
  std::vector<UUID> order;
  std::map<UUID, std::vector<const ShootingTransferRecord*>> groups;
  for (const auto& record : ledger) {
    auto [it, inserted] = groups.try_emplace(record.sessionID);
    if (inserted) order.push_back(record.sessionID);
    it->second.push_back(&record);
  }

  // Looks at the live storage_, so it also finds entries this migration has just added.
  auto holds = [&](const UUID& id) REQUIRES(lock_) {
    return std::any_of(storage_.begin(), storage_.end(), [&](const auto& r) { return r.sessionID == id; });
  };
  std::size_t migrated = 0;
  for (const auto& sessionID : order) {
    const auto& group = groups[sessionID];
    if (holds(sessionID)) continue;
    const bool hinted = hint && hint->sessionID == sessionID;
    if (hinted && !hint->completed) continue;  // that session still runs

    std::optional<Date> earliestTransfer, latestTransfer, earliestCreation;
    for (const auto* record : group) {
      if (record->transferredAt) {
        if (!earliestTransfer || *record->transferredAt < *earliestTransfer)
          earliestTransfer = record->transferredAt;
        if (!latestTransfer || *record->transferredAt > *latestTransfer)
          latestTransfer = record->transferredAt;
      }
      if (record->sourceCreationDate &&
          (!earliestCreation || *record->sourceCreationDate < *earliestCreation)) {
        earliestCreation = record->sourceCreationDate;
      }
    }
    // Transfers at 10:05 and 10:20 give that start and end even if a photo was taken at 9:50.
    // Creation dates count only when no record has a transfer date, and the end then stays empty.
    // A group without dates is passed over here.
    const auto start = earliestTransfer ? earliestTransfer : earliestCreation;
    if (!start) continue;

    // The destination is taken from the newest received record that has a path, as a session's
    // records may name different ones.
    const ShootingTransferRecord* reference = nullptr;
    std::optional<Date> referenceDate;
    for (const auto* record : group) {
      if (record->status != ShootingPhotoTransferState::received || record->destinationPath.empty()) continue;
      const auto date = recordDate(*record);
      // Ties keep the earlier record; a record without a date counts as the most distant past.
      if (!reference || (date && (!referenceDate || *date > *referenceDate))) {
        reference = record;
        referenceDate = date;
      }
    }
    // No record was received with a path, so the first one in the ledger stands in; if its path is
    // empty, so is the folder's display name.
    if (!reference) reference = group.front();

    ShootingSessionRecord entry;
    entry.sessionID = sessionID;
    entry.startedAt = *start;
    entry.endedAt = latestTransfer;
    entry.destinationMacID = reference->destinationMacID;
    entry.destinationID = reference->destinationID;
    entry.destinationDisplay = folderDisplay(reference->destinationPath);
    entry.completed = true;
    // The hint's start and source replace what the ledger gave, but empty destination ids do not
    // erase known ones. The end date and the folder's display name still come from the ledger.
    if (hinted) {
      entry.startedAt = hint->startedAt;
      entry.sourceDeviceID = hint->sourceDeviceID;
      entry.sourceDisplayName = hint->sourceDisplayName;
      if (!hint->destinationMacID.empty()) entry.destinationMacID = hint->destinationMacID;
      if (!hint->destinationID.empty()) entry.destinationID = hint->destinationID;
      entry.subfolder = hint->subfolder;
      entry.filenamePrefix = hint->filenamePrefix;
    }
    storage_.push_back(std::move(entry));
    ++migrated;
  }

  // Catches a completed session that the loop did not add because the ledger has no record of it,
  // or none with a date. Its end date and folder display stay at their defaults.
  if (hint && hint->completed && !holds(hint->sessionID)) {
    ShootingSessionRecord entry;
    entry.sessionID = hint->sessionID;
    entry.startedAt = hint->startedAt;
    entry.sourceDeviceID = hint->sourceDeviceID;
    entry.sourceDisplayName = hint->sourceDisplayName;
    entry.destinationMacID = hint->destinationMacID;
    entry.destinationID = hint->destinationID;
    entry.subfolder = hint->subfolder;
    entry.filenamePrefix = hint->filenamePrefix;
    entry.completed = true;
    storage_.push_back(std::move(entry));
    ++migrated;
  }

  return migrated;
}

// Gives the name of the folder that holds the file: "/a/Shoot/img.jpg" becomes "Shoot", and a bare
// "img.jpg" becomes an empty text.
std::string ShootingSessionIndex::folderDisplay(std::string_view path) {
  if (path.empty()) return {};
  return std::filesystem::path(path).parent_path().filename().string();
}

void ShootingSessionIndex::noteStarted(const ShootingSessionWire& wire, std::string_view destinationDisplay) {
  // Keeps a late start notice from bringing a deleted session back. The check runs before lock_ is
  // taken, so the callback is not called under it.
  if (options_.isDeleted && options_.isDeleted(wire.sessionID)) return;
  std::vector<ShootingSessionRecord> snapshot;
  std::uint64_t generation = 0;
  {
    MutexLock lock(lock_);
    auto it = std::find_if(storage_.begin(), storage_.end(),
                           [&](const auto& r) { return r.sessionID == wire.sessionID; });
    if (it != storage_.end()) {
      // A start notice arriving after completion changes nothing. For a running session only
      // values that are present replace the old ones, and the first start date stays.
      if (it->completed) return;
      if (!wire.sourceDeviceID.empty()) it->sourceDeviceID = wire.sourceDeviceID;
      if (!wire.sourceDisplayName.empty()) it->sourceDisplayName = wire.sourceDisplayName;
      if (!wire.destinationMacID.empty()) it->destinationMacID = wire.destinationMacID;
      if (!wire.destinationID.empty()) it->destinationID = wire.destinationID;
      if (!destinationDisplay.empty()) it->destinationDisplay = std::string(destinationDisplay);
      if (wire.subfolder) it->subfolder = wire.subfolder;
      if (wire.filenamePrefix) it->filenamePrefix = wire.filenamePrefix;
    } else {
      storage_.push_back(recordFromWire(wire, destinationDisplay));
    }
    snapshot = storage_;
    generation = ++generation_;
  }
  commit(std::move(snapshot), generation);
}

void ShootingSessionIndex::noteCompleted(const ShootingSessionWire& wire, Date endedAt,
                                         std::string_view destinationDisplay, std::int64_t /*photoCount*/) {
  std::vector<ShootingSessionRecord> snapshot;
  std::uint64_t generation = 0;
  {
    MutexLock lock(lock_);
    auto it = std::find_if(storage_.begin(), storage_.end(),
                           [&](const auto& r) { return r.sessionID == wire.sessionID; });
    if (it != storage_.end()) {
      // A repeated completion keeps the first end date, and a source name already known is not
      // replaced. A session whose start was never noted is added below as already completed.
      if (!it->endedAt) it->endedAt = endedAt;
      it->completed = true;
      if (!destinationDisplay.empty()) it->destinationDisplay = std::string(destinationDisplay);
      if (it->sourceDisplayName.empty() && !wire.sourceDisplayName.empty()) {
        it->sourceDisplayName = wire.sourceDisplayName;
      }
    } else {
      auto record = recordFromWire(wire, destinationDisplay);
      record.endedAt = endedAt;
      record.completed = true;
      storage_.push_back(std::move(record));
    }
    snapshot = storage_;
    generation = ++generation_;
  }
  commit(std::move(snapshot), generation);
}

void ShootingSessionIndex::remove(const std::set<UUID>& sessionIDs) {
  if (sessionIDs.empty()) return;
  std::vector<ShootingSessionRecord> snapshot;
  std::uint64_t generation = 0;
  {
    MutexLock lock(lock_);
    const auto before = storage_.size();
    std::erase_if(storage_, [&](const auto& r) { return sessionIDs.contains(r.sessionID); });
    // Ids the index does not hold cause no new generation, no write and no publishing.
    if (storage_.size() == before) return;
    snapshot = storage_;
    generation = ++generation_;
  }
  commit(std::move(snapshot), generation);
}

// No name and a blank name both clear the title: " Beach " is stored as "Beach", while spaces
// alone remove it.
void ShootingSessionIndex::rename(const UUID& sessionID, std::optional<std::string_view> name) {
  std::optional<std::string> title;
  if (name) {
    auto trimmed = trimmingWhitespaceAndNewlines(*name);
    if (!trimmed.empty()) title = std::move(trimmed);
  }
  std::vector<ShootingSessionRecord> snapshot;
  std::uint64_t generation = 0;
  {
    MutexLock lock(lock_);
    auto it = std::find_if(storage_.begin(), storage_.end(),
                           [&](const auto& r) { return r.sessionID == sessionID; });
    // An unknown session or an unchanged title ends here, without a write.
    if (it == storage_.end() || it->displayName == title) return;
    it->displayName = std::move(title);
    snapshot = storage_;
    generation = ++generation_;
  }
  commit(std::move(snapshot), generation);
}

void ShootingSessionIndex::updateDestinationDisplay(const UUID& sessionID, std::string_view display) {
  auto trimmed = trimmingWhitespaceAndNewlines(display);
  // A blank display is ignored and does not clear the old one, unlike a blank name in rename().
  if (trimmed.empty()) return;
  std::vector<ShootingSessionRecord> snapshot;
  std::uint64_t generation = 0;
  {
    MutexLock lock(lock_);
    auto it = std::find_if(storage_.begin(), storage_.end(),
                           [&](const auto& r) { return r.sessionID == sessionID; });
    if (it == storage_.end() || it->destinationDisplay == trimmed) return;
    it->destinationDisplay = std::move(trimmed);
    snapshot = storage_;
    generation = ++generation_;
  }
  commit(std::move(snapshot), generation);
}

// Must be called without lock_ held, since it takes that lock itself. Publishing happens after
// writeLock_ is released, and also when the write was skipped or failed, so the list in use does
// not depend on the disk.
void ShootingSessionIndex::commit(std::vector<ShootingSessionRecord> snapshot, std::uint64_t generation) {
  {
    MutexLock writing(writeLock_);
    // A newer snapshot written by another thread already holds this change.
    if (generation > writtenGeneration_) {
      // Recorded before the attempt, so a failed write is not repeated for this generation; the
      // next change writes the whole list again.
      writtenGeneration_ = generation;
      bool migrated = false;
      {
        MutexLock lock(lock_);
        migrated = migrationCompleted_;
      }
      persist(snapshot, migrated);
    }
  }
  publish(std::move(snapshot), generation);
}

void ShootingSessionIndex::persist(const std::vector<ShootingSessionRecord>& snapshot,
                                   bool migrationCompleted) {
  // commit() calls this under writeLock_, so two writers cannot both deal with the unreadable
  // file.
  if (keepFileAside_) {
    auto kept = FileSystem::keepAside(file_);
    if (!kept && kept.error() != FileSystemError::notFound) {
      // Writing now would destroy what we could not read.
      indexLog().error("INDEX not written: unreadable file could not be kept aside");
      return;
    }
    // Cleared only once the old file is kept or found to be gone; after a failure the flag stays
    // set and the next write tries again.
    keepFileAside_ = false;
  }
  nlohmann::json file = nlohmann::json::object();
  file["version"] = 1;
  file["migrationCompleted"] = migrationCompleted;
  auto sessions = encodeJsonValue(snapshot);
  // The text is complete before the file is written, so an encoding failure writes nothing.
  if (!sessions) return;
  file["sessions"] = std::move(*sessions);
  auto text = writeJsonText(file);
  if (!text) return;
  if (auto written = FileSystem::writeAtomically(file_, *text); !written) {
    indexLog().error("INDEX write failed", {logPublic("error", toString(written.error()))});
  }
}

void ShootingSessionIndex::publish(std::vector<ShootingSessionRecord> snapshot, std::uint64_t generation) {
  auto apply = [](ShootingSessionIndex& index, std::vector<ShootingSessionRecord>& list, std::uint64_t gen) {
    // Drops lists that arrive late: if the main queue has applied generation 5 while 4 still waits
    // in the queue, 4 is ignored. The number is read and set only on the main queue and so needs
    // no lock.
    if (gen <= index.publishedGeneration_) return;
    index.publishedGeneration_ = gen;
    index.sessions_.set(std::move(list));
  };
  // On the main queue the list is set at once, so the caller sees the change as soon as its call
  // returns.
  if (DispatchQueue::main().isCurrent()) {
    apply(*this, snapshot, generation);
    return;
  }
  // A waiting task does not keep the index alive; if the index is gone by then, the task does
  // nothing.
  std::weak_ptr<ShootingSessionIndex> weak = weak_from_this();
  // The task has to be mutable because `apply` moves the captured list out of it.
  DispatchQueue::main().async([weak, snapshot = std::move(snapshot), generation, apply]() mutable {
    if (auto self = weak.lock()) apply(*self, snapshot, generation);
  });
}

}  // namespace kelmora
