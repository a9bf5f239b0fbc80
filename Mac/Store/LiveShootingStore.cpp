#include "Mac/Store/LiveShootingStore.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "Mac/Foundation/KelmoraLog.hpp"
#include "Mac/Foundation/ShootingDecodeLog.hpp"
#include "Mac/Library/KelmoraLibraryLocation.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/ShootingAttributeChanges.hpp"
#include "Mac/Store/ShootingCommitJournal.hpp"
#include "Mac/Store/ShootingContentsView.hpp"
#include "Mac/Store/ShootingDeletionTombstone.hpp"
#include "Mac/Store/ShootingFileIdentity.hpp"
#include "Mac/Store/ShootingFileText.hpp"
#include "Mac/Store/ShootingImports.hpp"
#include "Mac/Store/ShootingIntake.hpp"
#include "Mac/Store/ShootingLegacyMigration.hpp"
#include "Mac/Store/ShootingLibraryContents.hpp"
#include "Mac/Store/ShootingLibraryListing.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/ShootingPhotoVersions.hpp"
#include "Mac/Store/ShootingPlacesView.hpp"
#include "Mac/Store/ShootingRecordEncoder.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/ShootingRecordWriterView.hpp"
#include "Mac/Store/ShootingSelectionRepair.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Mac/Store/ShootingStorageLocator.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Mac/Store/ShootingStoreMigrations.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

#include <nlohmann/json.hpp>

namespace kelmora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShootingsFolder = "Shootings";

const Logger& filesLog() {
  static const Logger* logger = new Logger("app.kelmora", "files");
  return *logger;
}

void traceLine(const std::string& line) {
  KelmoraLog::transfer().debug(line);
}

std::optional<LiveShootingSessionDecoding::Result> readShooting(const fs::path& file) {
  auto text = ShootingFileText::read(file, ShootingStorageEngine::kLargestShootingFile);
  if (!text) return std::nullopt;
  return LiveShootingSessionDecoding::decodeIfPossible(text->json(), ShootingDecodeLog::sink());
}

// Commits a run answered from the commit journal before it could write the record: they join the record,
// which is written again, and the journal goes once the record holds them. One that cannot be read stays
// (or is kept aside) and changes nothing. True when the journal stays though the record took its photos
// (the write or the journal's removal failed): the writer then only removes it.
bool replayCommitJournal(LiveShootingSession& session, const fs::path& container) {
  switch (ShootingCommitJournal::replay(session, container, true)) {
    case ShootingCommitJournal::Replay::replayed:
      if (ShootingStorageEngine::writeShooting(session, container))
        return !ShootingCommitJournal::remove(container);
      return true;
    case ShootingCommitJournal::Replay::held:  // a run stopped just after writing the record
      return !ShootingCommitJournal::remove(container);
    case ShootingCommitJournal::Replay::none:
    case ShootingCommitJournal::Replay::unreadable:
      return false;
  }
  return false;
}

void sortLatestFirst(std::vector<LiveShootingSession>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return b.createdAt < a.createdAt; });
}

}  // namespace

LiveShootingStore::LiveShootingStore(Locations locations)
    : root_(std::move(locations.root)),
      tombstone_(locations.tombstone),
      legacyRoot_(std::move(locations.legacyRoot)) {
  locator_ = std::make_unique<ShootingStorageLocator>(
      ShootingStorageLocator::Records{root_, legacyRoot_, access_, accessedExternalRoots_, legacyFallback_,
                                      legacyFolders_, containerOverrides_});
  // Each part is handed the views and the other parts it calls, so the parts are made after those.
  writer_ = std::make_unique<ShootingRecordWriter>(
      ShootingRecordWriterView({recordsView(), unsaved_, retrying_, closing_, stagedLivePhotos_, access_,
                                [this]() REQUIRES(shootingStoreLock) { unsavedRetry_->noteUnlocked(); },
                                [this]() REQUIRES(shootingStoreLock) { saveAccessCacheUnlocked(); }}),
      locations.writesBehind, locations.commitJournalFromBytes, locations.commitJournalQuiet,
      locations.commitJournalLongest);
  listing_ = std::make_unique<ShootingLibraryListing>(*this, recordsView());
  places_ = std::make_unique<ShootingStoragePlaces>(recordsView(), placesView(), *listing_, *writer_,
                                                    locations.accessCacheDirectory);
  unsavedRetry_ = std::make_unique<UnsavedShootingRetry>(recordsView(), *writer_, unsaved_, retrying_,
                                                         closing_, locations.unsavedRetryFirstDelay,
                                                         locations.unsavedRetryLongestDelay);
  attributes_ = std::make_unique<ShootingAttributeChanges>(recordsView(), *writer_, unsaved_, *unsavedRetry_);
  lifecycle_ = std::make_unique<ShootingLifecycle>(recordsView(), *writer_);
  edits_ = std::make_unique<ShootingPhotoEdits>(recordsView(), *writer_);
  versions_ = std::make_unique<ShootingPhotoVersions>(recordsView(), *writer_, *places_);
  selectionRepair_ = std::make_unique<ShootingSelectionRepair>(recordsView(), *writer_);
  intake_ = std::make_unique<ShootingIntake>(recordsView(), *writer_, stagedLivePhotos_, *attributes_);
  imports_ = std::make_unique<ShootingImports>(recordsView(), *writer_, *intake_, *places_, *lifecycle_);
  contents_ = std::make_unique<ShootingLibraryContents>(
      recordsView(), *writer_,
      ShootingContentsView({removing_, tombstone_, legacyRoot_,
                            [this](const UUID& sessionID)
                                REQUIRES(shootingStoreLock) { forgetShootingUnlocked(sessionID); },
                            [this](const fs::path& root, const UUID& libraryID)
                                REQUIRES(shootingStoreLock) { openLibraryUnlocked(root, libraryID); }}),
      *unsavedRetry_, *places_);
  if (locations.accessCacheDirectory) {
    accessCache_ =
        std::make_unique<ShootingAccessCache>(*locations.accessCacheDirectory, locations.accessCoalesceDelay);
  }
  // Made again at every start; a disk that refuses them refuses the shootings' writes too, which mark them
  // unsaved.
  (void)FileSystem::createDirectories(root_);
  (void)LibraryManifestStorage::ensure(root_);
  (void)FileSystem::createDirectories(root_ / kShootingsFolder);
  // access.json and the shootings are read in turn, often tens of megabytes each: one set of reader
  // buffers serves them all, on huge pages where the kernel gives them, and one buffer their texts.
  const JsonReaderBuffersKept readerBuffers(&FileSystem::adviseHugePages);
  const ShootingFileText::BufferKept textBuffer;
  loadAccessCache();
  ShootingLegacyMigration(placesView(), root_, *places_, legacyRoot_, tombstone_, locations.reviewSource)
      .migrateLegacyContainers();
  std::vector<UUID> unwritten;
  load(unwritten);
  loadExternal(unwritten);
  {
    MutexLock lock(mutex());
    for (const UUID& id : unwritten) writer_->noteWriteFailedUnlocked(id);
  }
  collapseToOneActiveSession();
  // Files an import or transfer had installed when the process was stopped, before their record was
  // written, are recorded now, before anything can import into their shootings again.
  (void)intake_->adoptInterruptedBatches();
}

LiveShootingStore::~LiveShootingStore() {
  intake_->stopExpecting();
  imports_->drain();
  {
    MutexLock lock(mutex());
    closing_ = true;
    writer_->endHoldsUnlocked();
    unsavedRetry_->stopUnlocked();
  }
  unsavedRetry_->awaitRunningRetry();
  // Changes written behind reach the disk before the store goes; a queued writer item holds `this`.
  writer_->syncQueue();
  {
    MutexLock lock(mutex());
    writer_->drainWritesUnlocked();
  }
  places_->flushAccessCache();
}

namespace {
std::atomic<LiveShootingStore*> sharedStoreMade{nullptr};
}  // namespace

void LiveShootingStore::finishSharedWrites() {
  LiveShootingStore* store = sharedStoreMade.load();
  if (store == nullptr) return;
  store->imports().drain();
  store->flushWrites();
  store->places().flushAccessCache();
}

LiveShootingStore::Locations LiveShootingStore::userLocations() {
  const KelmoraLibraryResolution resolution = KelmoraLibraryLocation::resolveDefaultLibrary();
  if (resolution.diagnostic) filesLog().error("library package " + *resolution.diagnostic);
  Locations locations{resolution.url,
                      KelmoraLibraryLocation::applicationSupportDirectory() / "Live Shootings",
                      KelmoraLibraryLocation::applicationSupportDirectory() / "Shooting Library",
                      ShootingAccessCache::kDefaultCoalesceDelay,
                      &ShootingDeletionTombstone::shared(),
                      KelmoraLibraryLocation::applicationSupportDirectory() / "shooting-photo-flags.json"};
  // The window never waits on the disk for an edit or a review mark.
  locations.writesBehind = true;
  return locations;
}

LiveShootingStore& LiveShootingStore::shared() {
  // Never destroyed: work items on the import queue may still reach it while the process exits.
  static LiveShootingStore* store = [] {
    auto* created = new LiveShootingStore(userLocations());
    sharedStoreMade = created;
    // Edits written behind and the coalesced access.json must still reach the disk at exit.
    std::atexit([] {
      LiveShootingStore::shared().flushWrites();
      LiveShootingStore::shared().places().flushAccessCache();
    });
    return created;
  }();
  return *store;
}

ShootingImports& LiveShootingStore::imports() {
  return *imports_;
}

ShootingPhotoVersions& LiveShootingStore::versions() {
  return *versions_;
}

ShootingStoragePlaces& LiveShootingStore::places() {
  return *places_;
}

const ShootingStoragePlaces& LiveShootingStore::places() const {
  return *places_;
}

ShootingLibraryContents& LiveShootingStore::contents() {
  return *contents_;
}

ShootingSelectionRepair& LiveShootingStore::selectionRepair() {
  return *selectionRepair_;
}

UnsavedShootingRetry& LiveShootingStore::unsaved() {
  return *unsavedRetry_;
}

const UnsavedShootingRetry& LiveShootingStore::unsaved() const {
  return *unsavedRetry_;
}

ShootingPhotoEdits& LiveShootingStore::edits() {
  return *edits_;
}

const ShootingPhotoEdits& LiveShootingStore::edits() const {
  return *edits_;
}

ShootingAttributeChanges& LiveShootingStore::attributes() {
  return *attributes_;
}

ShootingLifecycle& LiveShootingStore::lifecycle() {
  return *lifecycle_;
}

ShootingIntake& LiveShootingStore::intake() {
  return *intake_;
}

const ShootingLibraryListing& LiveShootingStore::listing() const {
  return *listing_;
}

ShootingRecordsView LiveShootingStore::recordsView() {
  return ShootingRecordsView({mutex_, root_, sessions_, removing_, *locator_, revisions_});
}

ShootingPlacesView LiveShootingStore::placesView() {
  return ShootingPlacesView({recordsView(), access_, accessedExternalRoots_, legacyFallback_, legacyFolders_,
                             containerOverrides_,
                             [this]() REQUIRES(shootingStoreLock) { saveAccessCacheUnlocked(); },
                             [this] {
                               // A write that fails keeps its tables for the next flush or save.
                               if (accessCache_) (void)accessCache_->flush();
                             }});
}

fs::path LiveShootingStore::root() const {
  MutexLock lock(mutex());
  return root_;
}

void LiveShootingStore::load(std::vector<UUID>& unwritten) {
  const fs::path shootings = root_ / kShootingsFolder;
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(shootings, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  for (const fs::path& entry : entries) {
    auto uuid = UUID::parse(entry.filename().string());
    if (!uuid) continue;
    fs::path folder = entry;
    const fs::path canonical = shootings / uuid->string();
    if (folder.filename() != canonical.filename()) {
      // A folder under a non-canonical spelling of the UUID: Linux names are case-sensitive, so it is
      // renamed to the one name every other part uses; when the canonical folder exists, that one wins.
      std::error_code exists;
      if (fs::exists(canonical, exists)) continue;
      if (FileSystem::moveNoReplace(folder, canonical)) {
        folder = canonical;
      }
    }
    auto decoded = readShooting(folder / ShootingStorageEngine::kShootingFile);
    if (!decoded) continue;
    LiveShootingSession session = std::move(decoded->session);
    if (session.schemaVersion > LiveShootingSession::currentSchemaVersion) continue;
    if (session.sessionID != *uuid) continue;
    if (replayCommitJournal(session, folder)) writer_->journalHeldUnlocked(session.sessionID, folder);
    bool written = true;
    if (!session.storage || session.storage->kind == ShootingStorageKind::externalFolder) {
      if (decoded->sanitizedIncompatibleCrops) ShootingStorageEngine::ensureLegacyCropDecodeBackup(folder);
      session.storage = ShootingStorageRecord::library();
      written = ShootingStorageEngine::writeShooting(session, folder).has_value();
    }
    if (!ShootingStoreMigrations::applyIfNeeded(session, folder)) written = false;
    if (!written) unwritten.push_back(*uuid);
    if (folder != canonical) {
      containerOverrides_[*uuid] = folder;
    } else {
      containerOverrides_.erase(*uuid);
    }
    if (session.state == LiveShootingLifecycle::active) {
      traceLine("MAC LIVE SESSION action=resume sessionID=" + uuid->string());
    }
    sessions_[*uuid] = std::move(session);
  }
}

void LiveShootingStore::collapseToOneActiveSession() {
  // Only the shootings that end are copied: the newest active one, often the largest, stays as it is.
  std::vector<const LiveShootingSession*> active;
  for (const auto& [id, session] : sessions_) {
    if (session.state == LiveShootingLifecycle::active) active.push_back(&session);
  }
  std::stable_sort(active.begin(), active.end(),
                   [](const auto* a, const auto* b) { return b->createdAt < a->createdAt; });
  std::vector<LiveShootingSession> ending;
  for (std::size_t i = 1; i < active.size(); ++i) ending.push_back(*active[i]);
  for (LiveShootingSession& ended : ending) {
    ended.state = LiveShootingLifecycle::ended;
    ended.updatedAt = Date::now().wholeSeconds();
    const std::string id = ended.sessionID.string();
    MutexLock lock(mutex());
    writer_->persistOrKeepUnsavedUnlocked(std::move(ended));
    traceLine("MAC LIVE SESSION action=end sessionID=" + id + " reason=duplicateActive");
  }
}

std::optional<LiveShootingSession> LiveShootingStore::session(const UUID& sessionID) const {
  MutexLock lock(mutex());
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

bool LiveShootingStore::readSession(const UUID& sessionID,
                                    const std::function<void(const LiveShootingSession&)>& read) const {
  MutexLock lock(mutex());
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return false;
  read(it->second);
  return true;
}

std::optional<LiveShootingSession> LiveShootingStore::currentActive() const {
  MutexLock lock(mutex());
  const LiveShootingSession* best = nullptr;
  for (const auto& [id, session] : sessions_) {
    if (session.state != LiveShootingLifecycle::active) continue;
    if (best == nullptr || best->createdAt < session.createdAt) best = &session;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::vector<LiveShootingSession> LiveShootingStore::sessions() const {
  std::vector<LiveShootingSession> list;
  {
    MutexLock lock(mutex());
    for (const auto& [id, session] : sessions_) list.push_back(session);
  }
  sortLatestFirst(list);
  return list;
}

std::vector<LiveShootingStore::ShootingRevision> LiveShootingStore::libraryShootingRevisions() const {
  fs::path root;
  std::vector<ShootingRevision> held;
  std::vector<ShootingRevision> unchecked;
  {
    MutexLock lock(mutex());
    root = root_;
    revisions_.keepOnlyUnlocked(sessions_);
    std::erase_if(libraryChecked_, [&](const auto& entry) REQUIRES(shootingStoreLock) {
      return !sessions_.contains(entry.first);
    });
    for (const auto& [id, session] : sessions_) {
      const ShootingRevision revision{id, revisions_.currentUnlocked(id), session.createdAt};
      auto checked = libraryChecked_.find(id);
      if (checked != libraryChecked_.end() && checked->second == revision.revision) {
        held.push_back(revision);
      } else {
        unchecked.push_back(revision);
      }
    }
  }
  // The check of librarySessions, once per revision: only a file that really lies inside this library
  // counts, a symlinked container pointing elsewhere does not.
  std::error_code ec;
  const fs::path resolvedRoot = fs::weakly_canonical(root, ec);
  std::vector<ShootingRevision> inside;
  for (const auto& revision : unchecked) {
    const fs::path tail =
        fs::path(kShootingsFolder) / revision.sessionID.string() / ShootingStorageEngine::kShootingFile;
    std::error_code linkError;
    const fs::path resolvedFile = fs::canonical(root / tail, linkError);
    if (!linkError && resolvedFile == resolvedRoot / tail) inside.push_back(revision);
  }
  {
    MutexLock lock(mutex());
    for (const auto& revision : inside) {
      if (sessions_.contains(revision.sessionID)) libraryChecked_[revision.sessionID] = revision.revision;
    }
  }
  held.insert(held.end(), inside.begin(), inside.end());
  return held;
}

std::optional<LiveShootingStore::ShootingHead> LiveShootingStore::sessionHead(const UUID& sessionID) const {
  MutexLock lock(mutex());
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return std::nullopt;
  // No reader sees the record while its large parts step aside, as every reader holds the lock.
  auto& session = const_cast<LiveShootingSession&>(it->second);
  return ShootingHead{ShootingRecordEncoder::headOf(session), revisions_.currentUnlocked(sessionID)};
}

std::set<UUID> LiveShootingStore::sessionIDs() const {
  MutexLock lock(mutex());
  std::set<UUID> ids;
  for (const auto& [id, session] : sessions_) ids.insert(id);
  return ids;
}

std::vector<LiveShootingStore::ShootingRevision> LiveShootingStore::shootingRevisions() const {
  MutexLock lock(mutex());
  std::vector<ShootingRevision> revisions;
  revisions.reserve(sessions_.size());
  for (const auto& [id, session] : sessions_)
    revisions.push_back({id, revisions_.currentUnlocked(id), session.createdAt});
  std::stable_sort(revisions.begin(), revisions.end(),
                   [](const auto& a, const auto& b) { return b.createdAt < a.createdAt; });
  return revisions;
}

std::optional<LiveShootingStore::ShootingReviews> LiveShootingStore::shootingReviews(
    const UUID& sessionID) const {
  MutexLock lock(mutex());
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return std::nullopt;
  ShootingReviews reviews;
  reviews.revision = revisions_.currentUnlocked(sessionID);
  reviews.photoIDs.reserve(it->second.photos.size());
  for (const auto& photo : it->second.photos) reviews.photoIDs.push_back(photo.photoID);
  if (it->second.reviews) reviews.reviews = *it->second.reviews;
  return reviews;
}

std::vector<LiveShootingSession> LiveShootingStore::librarySessions() const {
  fs::path root;
  std::vector<LiveShootingSession> stored;
  {
    MutexLock lock(mutex());
    root = root_;
    for (const auto& [id, session] : sessions_) stored.push_back(session);
  }
  sortLatestFirst(stored);
  std::error_code ec;
  const fs::path resolvedRoot = fs::weakly_canonical(root, ec);
  std::vector<LiveShootingSession> result;
  for (const auto& session : stored) {
    const fs::path file =
        root / kShootingsFolder / session.sessionID.string() / ShootingStorageEngine::kShootingFile;
    // Only a file that really lies inside this library counts: a symlinked container pointing elsewhere
    // is not the library's shooting.
    std::error_code linkError;
    const fs::path resolvedFile = fs::canonical(file, linkError);
    if (linkError || resolvedFile != resolvedRoot / kShootingsFolder / session.sessionID.string() /
                                         ShootingStorageEngine::kShootingFile) {
      continue;
    }
    // Taken before the read: a file replaced in between is newer than this identity, so the next call
    // reads it again rather than keeping a stale decode.
    const auto identity = shootingFileIdentity(resolvedFile);
    if (identity) {
      MutexLock cacheLock(diskDecodesMutex_);
      auto cached = diskDecodes_.find(session.sessionID);
      if (cached != diskDecodes_.end() && cached->second.file == resolvedFile &&
          cached->second.identity == *identity) {
        result.push_back(cached->second.session);
        continue;
      }
    }
    auto decoded = readShooting(resolvedFile);
    if (!decoded || decoded->session.sessionID != session.sessionID) continue;
    if (identity) {
      MutexLock cacheLock(diskDecodesMutex_);
      diskDecodes_.insert_or_assign(session.sessionID, DiskDecode{resolvedFile, *identity, decoded->session});
    }
    result.push_back(std::move(decoded->session));
  }
  {
    // Shootings the store no longer holds keep no decode.
    MutexLock cacheLock(diskDecodesMutex_);
    std::erase_if(diskDecodes_, [&](const auto& entry) {
      return std::none_of(stored.begin(), stored.end(),
                          [&](const auto& session) { return session.sessionID == entry.first; });
    });
  }
  return result;
}

PersistResult LiveShootingStore::save(LiveShootingSession session) {
  MutexLock lock(mutex());
  return writer_->persistUnlocked(std::move(session));
}

void LiveShootingStore::loadAccessCache() {
  if (!accessCache_) return;
  // Snapshots read whole are the size of their records: once a write replaces one, its memory, touched
  // already, holds the next record's text instead of fresh pages.
  auto loaded = accessCache_->load(writer_->textRecycler());
  if (!loaded) return;
  access_ = std::move(loaded->tables);
}

void LiveShootingStore::saveAccessCacheUnlocked() {
  if (!accessCache_) return;
  // The open library is named whatever its manifest's format: only opening one tests that.
  std::optional<UUID> libraryID;
  if (auto manifest = LibraryManifestStorage::readAnyFormat(root_)) libraryID = manifest->libraryID;
  if (libraryID) access_.parked[*libraryID] = access_.entries;
  accessCache_->save(access_, libraryID);
}

void LiveShootingStore::forgetShootingUnlocked(const UUID& sessionID) {
  sessions_.erase(sessionID);
  revisions_.forgetUnlocked(sessionID);
  libraryChecked_.erase(sessionID);
  writer_->forgetEncoderUnlocked(sessionID);  // not in use: no write of it is in flight
  accessedExternalRoots_.erase(sessionID);
  access_.entries.erase(sessionID);
  legacyFallback_.erase(sessionID);
  containerOverrides_.erase(sessionID);
  unsaved_.erase(sessionID);
  unsavedRetry_->noteUnlocked();
  saveAccessCacheUnlocked();
}

void LiveShootingStore::openLibraryUnlocked(const fs::path& root, const UUID& libraryID) {
  // The library left keeps its entries whatever its manifest's format, as a save would park them.
  if (auto current = LibraryManifestStorage::readAnyFormat(root_))
    access_.parked[current->libraryID] = access_.entries;
  root_ = root;
  sessions_.clear();
  revisions_.forgetAllUnlocked();
  libraryChecked_.clear();
  writer_->forgetEncodersUnlocked();  // no write is in flight: the caller drained them
  accessedExternalRoots_.clear();
  containerOverrides_.clear();
  legacyFallback_.clear();
  auto parked = access_.parked.find(libraryID);
  access_.entries = parked == access_.parked.end() ? ShootingAccessTable{} : parked->second;
  // The reload stays under the lock so that no operation sees a half-loaded library.
  (void)FileSystem::createDirectories(root_ / "Shootings");
  {
    // One set of reader buffers and one text buffer for every shooting read.
    const JsonReaderBuffersKept readerBuffers(&FileSystem::adviseHugePages);
    const ShootingFileText::BufferKept textBuffer;
    std::vector<UUID> unwritten;
    load(unwritten);
    loadExternal(unwritten);
    for (const UUID& id : unwritten) writer_->noteWriteFailedUnlocked(id);
  }
  saveAccessCacheUnlocked();
}

void LiveShootingStore::flushWrites() {
  MutexLock lock(mutex());
  writer_->drainWritesUnlocked();
}

void LiveShootingStore::loadExternal(std::vector<UUID>& unwritten) {
  const ShootingStorageRecord externalRecord{ShootingStorageRecord::currentFormatVersion,
                                             ShootingStorageKind::externalFolder};
  for (const auto& [id, entry] : access_.entries) {
    if (entry.kind != ShootingStorageKind::externalFolder) continue;
    if (entry.bookmark) {
      auto resolved = FolderBookmark::resolve(*entry.bookmark);
      std::error_code ec;
      if (resolved && fs::exists(resolved->path, ec)) {
        auto decoded = readShooting(resolved->path / ShootingStorageEngine::kShootingFile);
        // A newer schema is refused here as in the library, so an older program never rewrites it.
        if (decoded && decoded->session.sessionID == id &&
            decoded->session.schemaVersion <= LiveShootingSession::currentSchemaVersion) {
          LiveShootingSession session = std::move(decoded->session);
          session.storage = externalRecord;
          if (replayCommitJournal(session, resolved->path)) writer_->journalHeldUnlocked(id, resolved->path);
          auto held = sessions_.find(id);
          if (held != sessions_.end() && session.updatedAt < held->second.updatedAt) continue;
          accessedExternalRoots_[id] = resolved->path;
          if (!ShootingStoreMigrations::applyIfNeeded(session, resolved->path)) unwritten.push_back(id);
          sessions_[id] = std::move(session);
          continue;
        }
      }
    }
    if (sessions_.contains(id) || !entry.snapshot) continue;
    auto decoded =
        LiveShootingSessionDecoding::decodeIfPossible(entry.snapshot.text(), ShootingDecodeLog::sink());
    if (!decoded || decoded->session.sessionID != id ||
        decoded->session.schemaVersion > LiveShootingSession::currentSchemaVersion) {
      continue;
    }
    LiveShootingSession session = std::move(decoded->session);
    session.storage = externalRecord;
    ShootingStoreMigrations::applyInMemory(session);
    sessions_[id] = std::move(session);
  }
}

std::optional<LiveShootingStore::ShootingPhotoSlice> LiveShootingStore::sessionPhotos(
    const UUID& sessionID, const std::set<std::string>& photoIDs) const {
  MutexLock lock(mutex());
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

}  // namespace kelmora
