/*
 * Walks the Shootings folder of the open library, judges each UUID-named folder by its own
 * shooting file and sets the result against what the store holds in memory. The listing decodes
 * the files afresh on each call, while the summaries reuse two caches, one keyed by record
 * revision and one by file identity. Choosing a transfer target builds on the listing: the picker
 * resolves a source, then one listing feeds both the logged audit and the choices. Both caches are
 * guarded by summariesMutex_, which is taken after the records mutex where the two are held
 * together.
 */
#include "Mac/Store/ShootingLibraryListing.hpp"

#include <algorithm>
#include <set>
#include <system_error>
#include <variant>

#include "Mac/Foundation/KelmoraLog.hpp"
#include "Mac/Foundation/ShootingDecodeLog.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingFileIdentity.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Overview/ActiveLibraryShooting.hpp"
#include "Shared/Overview/ShootingHistoryCatalog.hpp"
#include "Shared/Session/LiveShootingSessionDecoding.hpp"
#include "Shared/Text/TextCollator.hpp"

#include <nlohmann/json.hpp>

namespace kelmora {

namespace fs = std::filesystem;
using Reason = ActiveLibraryShootingExclusionReason;

// These texts go into the audit line and also break ties in the order of its filteredOut list, so
// renaming one can change both.
std::string_view toString(ActiveLibraryShootingExclusionReason reason) noexcept {
  switch (reason) {
    case Reason::currentSession:
      return "currentSession";
    case Reason::notBackedByActiveLibrary:
      return "notBackedByActiveLibrary";
    case Reason::invalidShootingJSON:
      return "invalidShootingJSON";
    case Reason::wrongSessionID:
      return "wrongSessionID";
    case Reason::storageUnavailable:
      return "storageUnavailable";
    case Reason::notLoadedInStore:
      return "notLoadedInStore";
    case Reason::otherLibrary:
      return "otherLibrary";
  }
  // Reached only by a value outside the enumerators. With no default label, a compiler can still
  // warn when a new reason has no case.
  return "notBackedByActiveLibrary";
}

namespace {

// weakly_canonical follows links in the part of the path that exists and keeps the rest, so a path
// whose end is missing still resolves. When resolving fails, the absolute path cleaned up by text
// alone is returned.
fs::path resolvedPath(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error).lexically_normal();
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  return error ? absolute : resolved;
}

std::optional<LiveShootingSession> decodeShooting(const std::string& text) {
  auto decoded = LiveShootingSessionDecoding::decodeIfPossible(text, ShootingDecodeLog::sink());
  if (!decoded) return std::nullopt;
  return std::move(decoded->session);
}

fs::path canonicalShootingFile(const fs::path& root, const UUID& id) {
  return root / "Shootings" / id.string() / ShootingStorageEngine::kShootingFile;
}

// Included (the decoded shooting) or the reason the container is left out; the first failing test decides.
std::variant<LiveShootingSession, Reason> classifyContainer(const UUID& folderID, const fs::path& container,
                                                            const fs::path& libraryRoot) {
  const fs::path file = container / ShootingStorageEngine::kShootingFile;
  std::error_code error;
  const auto status = fs::status(file, error);
  // status follows links, so a link to nothing counts as a missing file here and gives
  // invalidShootingJSON, not storageUnavailable.
  if (!fs::exists(status)) return Reason::invalidShootingJSON;
  if (fs::is_directory(status)) return Reason::storageUnavailable;
  auto text = FileSystem::readTextFile(file, ShootingStorageEngine::kLargestShootingFile);
  // A failed read says nothing about the content, so it is kept apart from invalidShootingJSON.
  if (!text) return Reason::storageUnavailable;
  auto session = decodeShooting(*text);
  // A record that decodes but carries a schema version above the current one is left out too,
  // under the same reason as broken JSON.
  if (!session || session->schemaVersion > LiveShootingSession::currentSchemaVersion) {
    return Reason::invalidShootingJSON;
  }
  // The folder name is the identity the listing goes by, so a container copied under another UUID
  // is refused even though its record is readable.
  if (session->sessionID != folderID) return Reason::wrongSessionID;
  std::string rootPath = resolvedPath(libraryRoot).string();
  // The closing slash keeps a sibling from passing as inside: with root /a/Lib the prefix is
  // /a/Lib/, which /a/Lib2/Shootings does not start with. Both paths are resolved first, so a
  // linked container is judged by where its file really lies.
  if (rootPath.empty() || rootPath.back() != '/') rootPath.push_back('/');
  const std::string filePath = resolvedPath(file).string();
  const bool inside = filePath.starts_with(rootPath) || filePath == rootPath.substr(0, rootPath.size() - 1);
  if (!inside) return Reason::otherLibrary;
  if (!ActiveLibraryShooting::isBackedByActiveLibrary(libraryRoot, folderID, file, session->sessionID)) {
    return Reason::notBackedByActiveLibrary;
  }
  return std::move(*session);
}

void sortByText(std::vector<UUID>& ids) {
  std::stable_sort(ids.begin(), ids.end(),
                   [](const UUID& a, const UUID& b) { return a.string() < b.string(); });
}

// An empty list gives [] and two IDs give [A,B], with no spaces, so each list stays one field of
// the log line.
std::string joined(const std::vector<UUID>& ids) {
  std::string text = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ",";
    text += ids[i].string();
  }
  return text + "]";
}

}  // namespace

// Filtered shootings appear as ID:reason pairs, such as [A:currentSession,B:wrongSessionID]. The
// directory field is added only when the folder could not be read to its end.
std::string describe(const TransferTargetAudit& audit) {
  std::string filtered = "[";
  for (std::size_t i = 0; i < audit.filteredOut.size(); ++i) {
    if (i > 0) filtered += ",";
    filtered +=
        audit.filteredOut[i].sessionID.string() + ":" + std::string(toString(audit.filteredOut[i].reason));
  }
  filtered += "]";
  std::string text = "TRANSFER TARGET AUDIT activeLibraryID=" + audit.activeLibraryID +
                     " currentSessionID=" + audit.currentSessionID.string() +
                     " overviewSessions=" + joined(audit.overviewSessionIDs) +
                     " librarySessions=" + joined(audit.librarySessionIDs) +
                     " targetCandidates=" + joined(audit.targetCandidateIDs) + " filteredOut=" + filtered +
                     " notLoadedInStore=" + joined(audit.notLoadedInStore);
  if (audit.directoryUnavailable) text += " directory=storageUnavailable";
  return text;
}

// Gives one line, or two when the picker is mismatched; both carry the same three IDs, with none
// for an absent one.
std::vector<std::string> describeOpen(const TransferPickerSession& picker) {
  auto text = [](const std::optional<UUID>& id) { return id ? id->string() : std::string("none"); };
  const std::string fields = "workspaceSessionID=" + text(picker.workspaceSessionID) +
                             " presenterSourceSessionID=" + text(picker.presenterSourceSessionID) +
                             " resolvedSourceSessionID=" + text(picker.resolvedSourceSessionID);
  std::vector<std::string> lines{"TRANSFER TARGET OPEN " + fields};
  if (picker.mismatched) lines.push_back("TRANSFER TARGET STATE MISMATCH " + fields);
  return lines;
}

// Looks only at the file under the folder named after the ID. An unreadable file, one that does
// not decode and one not backed by this library all give nullopt, so the caller cannot tell them
// apart.
std::optional<LiveShootingSession> ShootingLibraryListing::librarySessionOnDisk(const UUID& id,
                                                                                const fs::path& root) {
  const fs::path file = canonicalShootingFile(root, id);
  auto text = FileSystem::readTextFile(file, ShootingStorageEngine::kLargestShootingFile);
  if (!text) return std::nullopt;
  auto session = decodeShooting(*text);
  if (!session) return std::nullopt;
  if (!ActiveLibraryShooting::isBackedByActiveLibrary(root, id, file, session->sessionID))
    return std::nullopt;
  return session;
}

// The folder is read first and the held shootings are fetched afterwards, with no lock spanning
// both, so the two halves describe slightly different moments.
ActiveLibraryShootingListing ShootingLibraryListing::activeLibraryShootingListing() const {
  const fs::path root = store_.root();
  ActiveLibraryShootingListing listing;
  const fs::path shootings = root / "Shootings";
  std::error_code error;
  // Each step of the reading may fail; the fault seam stands for a folder that fails part way.
  const auto failed = [&] {
    // A non-zero fault replaces the error; otherwise whatever the iterator's constructor or last
    // increment left in it stands.
    if (const int fault = FileSystemFaults::check(FileOperation::listDirectory, shootings))
      error = std::error_code(fault, std::generic_category());
    return static_cast<bool>(error);
  };
  fs::directory_iterator it(shootings, error);
  // failed() comes before the end test, so it is asked even for an empty folder. An iterator that
  // fails becomes the end iterator, so only the error tells a broken reading from a complete one.
  for (const fs::directory_iterator end; !failed() && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) continue;
    // A separate error code keeps one unreadable entry from ending the loop or marking the whole
    // folder as unavailable. A link to a folder passes this test and is judged by
    // classifyContainer.
    std::error_code typeError;
    if (!fs::is_directory(it->path(), typeError)) continue;
    const auto folderID = UUID::parse(name);
    // A name that is no UUID is passed over without an exclusion, since there is no ID to report
    // it under.
    if (!folderID) continue;
    auto classified = classifyContainer(*folderID, it->path(), root);
    if (auto* session = std::get_if<LiveShootingSession>(&classified)) {
      listing.sessions.push_back(std::move(*session));
    } else {
      listing.exclusions.push_back({*folderID, std::get<Reason>(classified)});
    }
  }
  // A folder read only part way is not the library's whole list: the shootings never reached are not
  // missing from the library, and a reader must not take them for gone.
  if (error) listing.directoryUnavailable = true;

  std::set<UUID> loaded;
  const std::vector<LiveShootingSession> held = store_.sessions();
  for (const auto& session : held) loaded.insert(session.sessionID);
  std::set<UUID> onDisk;
  for (const auto& session : listing.sessions) onDisk.insert(session.sessionID);
  // Excluded folders count as present on disk. Without them, a held shooting whose folder was
  // refused, say for wrongSessionID, would get a second entry below as notBackedByActiveLibrary.
  for (const auto& exclusion : listing.exclusions) onDisk.insert(exclusion.sessionID);
  for (const auto& session : held) {
    // After a partial reading this also catches held shootings whose folders were not reached;
    // directoryUnavailable marks that case.
    if (!onDisk.contains(session.sessionID)) {
      listing.exclusions.push_back({session.sessionID, Reason::notBackedByActiveLibrary});
    }
  }

  const TextCollator collator({}, {CollationStrength::accents, true});
  // The swapped operands put the newest first, and names decide only between equal createdAt
  // values. Full ties keep the order in which the folder was read.
  std::stable_sort(listing.sessions.begin(), listing.sessions.end(), [&](const auto& a, const auto& b) {
    if (a.createdAt != b.createdAt) return b.createdAt < a.createdAt;
    return collator.less(a.name, b.name);
  });
  std::stable_sort(listing.exclusions.begin(), listing.exclusions.end(),
                   [](const auto& a, const auto& b) { return a.sessionID.string() < b.sessionID.string(); });
  for (const auto& session : listing.sessions) {
    // Readable on disk but not held, such as a folder copied in while the store was open. Excluded
    // folders are not repeated here.
    if (!loaded.contains(session.sessionID)) listing.notLoadedInStore.push_back(session.sessionID);
  }
  sortByText(listing.notLoadedInStore);
  return listing;
}

// Merges two sources: held shootings are summarised from memory, other folders from their files.
// Each has its own cache, so an unchanged shooting costs no new decoding or summary.
std::vector<ShootingHistoryLiveSummary> ShootingLibraryListing::activeLibraryShootingSummaries() const {
  const fs::path root = store_.root();
  // Held shootings: in the library when their file lies in it (checked once per revision), summarised
  // from the held record, once per revision.
  std::vector<ShootingHistoryLiveSummary> summaries;
  const auto revisions = store_.libraryShootingRevisions();
  {
    MutexLock lock(records_.mutex());
    MutexLock cacheLock(summariesMutex_);
    for (const auto& revision : revisions) {
      const LiveShootingSession* held = records_.sessionUnlocked(revision.sessionID);
      // The revisions were fetched before this lock was taken, so a shooting may have gone since.
      // For the same reason the revision is read again below rather than taken from the list.
      if (held == nullptr) continue;
      const std::uint64_t now = records_.revisionUnlocked(revision.sessionID);
      auto cached = heldSummaries_.find(revision.sessionID);
      // A summary stored at revision 4 is rebuilt once the record stands at 5, then reused until
      // the next change. Revision and record are read under one lock, so they belong together.
      if (cached == heldSummaries_.end() || cached->second.first != now) {
        cached = heldSummaries_
                     .insert_or_assign(revision.sessionID,
                                       std::pair{now, ShootingHistoryCatalog::summaryOf(*held)})
                     .first;
      }
      summaries.push_back(cached->second.second);
    }
    // Drops the summaries of shootings no longer held, which would otherwise pile up. The lambda
    // repeats the lock requirement because thread safety analysis checks its body as a function of
    // its own.
    std::erase_if(heldSummaries_, [&](const auto& entry) REQUIRES(shootingStoreLock) {
      return records_.sessionUnlocked(entry.first) == nullptr;
    });
  }
  const std::set<UUID> held = store_.sessionIDs();

  // Folders of shootings the store does not hold (copied in from outside): classified from their file
  // as the listing does, again only when the file changed.
  std::error_code error;
  fs::directory_iterator it(root / "Shootings", error);
  std::set<UUID> seen;
  for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) continue;
    const auto folderID = UUID::parse(name);
    // Skipped whenever the store holds the ID, even if the shooting was not among the revisions
    // above.
    if (!folderID || held.contains(*folderID)) continue;
    std::error_code typeError;
    if (!fs::is_directory(it->path(), typeError)) continue;
    seen.insert(*folderID);
    // Taken before the file is read: if the file changes in between, the result is stored under
    // the old identity and the next call classifies it again.
    const auto identity = shootingFileIdentity(it->path() / ShootingStorageEngine::kShootingFile);
    std::optional<ShootingHistoryLiveSummary> summary;
    bool known = false;
    // Without an identity the cache is not consulted, so such a folder is classified on every
    // call.
    if (identity) {
      MutexLock cacheLock(summariesMutex_);
      auto cached = folderSummaries_.find(*folderID);
      if (cached != folderSummaries_.end() && cached->second.identity == identity) {
        // May be empty: a refused folder is remembered as well, and is not read again until its
        // file changes.
        summary = cached->second.summary;
        known = true;
      }
    }
    if (!known) {
      // Runs without the cache mutex, so a slow read does not hold up other callers. Two threads
      // may classify the same folder at once; the later result replaces the earlier.
      auto classified = classifyContainer(*folderID, it->path(), root);
      if (auto* session = std::get_if<LiveShootingSession>(&classified)) {
        summary = ShootingHistoryCatalog::summaryOf(*session);
      }
      MutexLock cacheLock(summariesMutex_);
      folderSummaries_.insert_or_assign(*folderID, FolderSummary{identity, summary});
    }
    if (summary) summaries.push_back(std::move(*summary));
  }
  // A copy of a held shooting in another folder: of the two, the one changed last is listed.
  summaries = ShootingHistoryCatalog::newestPerShooting(std::move(summaries));
  {
    MutexLock cacheLock(summariesMutex_);
    // Forgets folders this pass did not meet. If the reading broke off early, those not reached
    // are simply classified again next time.
    std::erase_if(folderSummaries_, [&](const auto& entry) { return !seen.contains(entry.first); });
  }

  // The listing's order: latest createdAt first, then by name.
  const TextCollator collator({}, {CollationStrength::accents, true});
  std::stable_sort(summaries.begin(), summaries.end(), [&](const auto& a, const auto& b) {
    if (a.startedAt != b.startedAt) return b.startedAt < a.startedAt;
    return collator.less(a.name, b.name);
  });
  return summaries;
}

// Answers from the disk, not from the held record, and reads and decodes the file on each call.
bool ShootingLibraryListing::isSessionBackedByActiveLibrary(const UUID& sessionID) const {
  return librarySessionOnDisk(sessionID, store_.root()).has_value();
}

// Works on the listing it is given, so the audit describes the same reading the caller builds its
// choices from.
TransferTargetAudit ShootingLibraryListing::transferTargetAudit(const ActiveLibraryShootingListing& listing,
                                                                const UUID& excluding) const {
  TransferTargetAudit audit;
  audit.currentSessionID = excluding;
  for (const auto& session : listing.sessions) {
    audit.overviewSessionIDs.push_back(session.sessionID);
    // The source stays among the overview sessions but is no candidate for its own transfer.
    if (session.sessionID != excluding) audit.targetCandidateIDs.push_back(session.sessionID);
  }
  audit.filteredOut = listing.exclusions;
  // Added even when the source already has an exclusion, so it can appear twice; the reason then
  // orders the pair, as in S:currentSession before S:wrongSessionID.
  audit.filteredOut.push_back({excluding, Reason::currentSession});
  std::stable_sort(audit.filteredOut.begin(), audit.filteredOut.end(), [](const auto& a, const auto& b) {
    const std::string left = a.sessionID.string();
    const std::string right = b.sessionID.string();
    if (left != right) return left < right;
    return toString(a.reason) < toString(b.reason);
  });
  // Stays in place when library.json cannot be read or decoded, so the audit is still produced.
  audit.activeLibraryID = "none";
  if (auto text = FileSystem::readTextFile(store_.root() / "library.json", 1024 * 1024)) {
    if (auto manifest = decodeLibraryManifest(*text)) audit.activeLibraryID = manifest->libraryID.string();
  }
  // Comes from the store, unlike the overview sessions read from disk, so the log shows where the
  // two differ.
  for (const auto& session : store_.librarySessions()) audit.librarySessionIDs.push_back(session.sessionID);
  audit.notLoadedInStore = listing.notLoadedInStore;
  audit.directoryUnavailable = listing.directoryUnavailable;
  return audit;
}

ShootingLibraryListing::TransferTargets ShootingLibraryListing::transferTargets(
    const std::optional<UUID>& workspaceSessionID,
    const std::optional<UUID>& presenterSourceSessionID) const {
  TransferTargets targets;
  targets.picker = TransferPickerSession::open(workspaceSessionID, presenterSourceSessionID);
  // Logged before the early return, so an opening that resolves no source leaves a trace too.
  for (const auto& line : describeOpen(targets.picker)) KelmoraLog::transfer().debug(line);
  // Without a source the library is not read, and the result carries the picker but no audit.
  if (!targets.picker.resolvedSourceSessionID) return targets;
  const UUID source = *targets.picker.resolvedSourceSessionID;
  const ActiveLibraryShootingListing listing = activeLibraryShootingListing();
  targets.audit = transferTargetAudit(listing, source);
  KelmoraLog::transfer().debug(describe(*targets.audit));
  // Built from the included sessions only, so a shooting the listing excluded cannot be offered as
  // a target.
  targets.choices = LibraryShootTransferChoices::options(listing.sessions, source);
  return targets;
}

}  // namespace kelmora
