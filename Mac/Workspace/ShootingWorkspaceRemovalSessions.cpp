// Deleting the files of finished save-to-folder sessions: the plan, the destination folders held while
// it runs, and its execution.
#include <algorithm>
#include <map>
#include <memory>
#include <system_error>

#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/PathContainment.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// Both sides of the plan, the files to delete and the files other sessions keep, are built only
// from rows that pass this test.
bool isReceived(const ShootingTransferRecord& record) {
  return record.status == ShootingPhotoTransferState::received && !record.destinationPath.empty();
}

// Two rows name one file when this is equal. Letter case counts: the file systems here tell
// "IMG.JPG" from "img.jpg".
std::string fileKey(const std::string& path) {
  // Works on the text alone: "/a/./b/../c.jpg" becomes "/a/c.jpg", while links are not resolved
  // and the disk is not read.
  return fs::path(path).lexically_normal().string();
}

// Rows of any transfer status count here, not just received ones. Takes the rows as an argument so
// that a caller checking many identities reads the ledger once.
bool referencedOutside(const std::vector<ShootingTransferRecord>& records, const std::set<UUID>& removed,
                       const std::string& identity) {
  if (identity.empty()) return true;
  return std::any_of(records.begin(), records.end(), [&](const ShootingTransferRecord& record) {
    return !removed.contains(record.sessionID) && record.sourcePhotoIdentity == identity;
  });
}

// Runs at once on the main queue and is posted from elsewhere, so a run in the background does not
// wait for its listener.
void reportProgress(const ShootingWorkspaceRemoval::DeletionProgress& progress, std::int64_t done,
                    std::int64_t total) {
  if (!progress) return;
  if (DispatchQueue::main().isCurrent()) {
    progress(done, total);
  } else {
    DispatchQueue::main().async([progress, done, total] { progress(done, total); });
  }
}

}  // namespace

// Sessions that are not in the index, or that the host refuses, are left out without an error;
// deleteSessionFiles reports an empty result as blocked.
std::set<UUID> ShootingWorkspaceRemoval::deletableSessionIDs(const std::set<UUID>& sessionIDs) const {
  std::set<UUID> eligible;
  const auto records = host_->sessionRecords();
  for (const auto& id : sessionIDs) {
    auto record = std::find_if(records.begin(), records.end(),
                               [&](const ShootingSessionRecord& r) { return r.sessionID == id; });
    if (record != records.end() && host_->canDeleteSession(*record)) eligible.insert(id);
  }
  return eligible;
}

ShootingFileDeletionPlan ShootingWorkspaceRemoval::makeFileDeletionPlan(const std::set<UUID>& sessionIDs) {
  ShootingFileDeletionPlan plan;
  plan.eligibleSessionIDs = deletableSessionIDs(sessionIDs);
  if (plan.eligibleSessionIDs.empty()) return plan;
  const auto records = host_->ledgerRecords();

  // Files that a session outside this deletion also received. If A and B both recorded "/d/1.jpg",
  // deleting A alone finds the key here and keeps the file; deleting both leaves the key out and
  // yields one file with two owners.
  std::set<std::string> retainedKeys;
  for (const auto& record : records)
    if (isReceived(record) && !plan.eligibleSessionIDs.contains(record.sessionID))
      retainedKeys.insert(fileKey(record.destinationPath));

  struct Entry {
    ShootingFileDeletionPlan::File file;
    bool live = false;
  };
  std::map<std::string, Entry> entries;
  for (const auto& record : records) {
    if (!isReceived(record) || !plan.eligibleSessionIDs.contains(record.sessionID)) continue;
    // The first row for a file creates the entry and later rows merge into it, so one file is
    // planned once however many sessions or identities name it.
    auto [at, added] = entries.try_emplace(fileKey(record.destinationPath));
    Entry& entry = at->second;
    // Keeps the path as the first row spells it; the normalized key serves only for comparing.
    if (added) entry.file.path = record.destinationPath;
    entry.file.ownerSessionIDs.insert(record.sessionID);
    entry.file.identities.insert(record.sourcePhotoIdentity);
    // The first bookmark found wins, and later rows then skip the review lookup.
    if (!entry.file.bookmark)
      if (auto review = host_->reviewRecord(record.sourcePhotoIdentity); review && review->movedBookmark)
        entry.file.bookmark = review->movedBookmark;
    if (!host_->isUserDeleted(record.sourcePhotoIdentity)) entry.live = true;
  }
  for (auto& [key, entry] : entries) {
    // One identity that is not flagged keeps the file in play: with X flagged and Y not, the entry
    // is live and the file is still up for trashing.
    entry.file.userDeleted = !entry.live && !entry.file.identities.empty();
    entry.file.sharedWithRetainedSession = retainedKeys.contains(key);
    plan.files.push_back(std::move(entry.file));
  }
  std::stable_sort(plan.files.begin(), plan.files.end(),
                   [](const auto& a, const auto& b) { return a.path < b.path; });
  return plan;
}

// Folder access is taken and given back on the main thread, as the camera transfer takes the same
// folders, so grants and releases never interleave; a run elsewhere waits for the main queue for these
// two short steps only.
std::vector<std::function<void()>> ShootingWorkspaceRemoval::acquireDestinationReleases(
    const std::set<UUID>& sessionIDs) {
  // The direct call keeps the main thread from waiting on its own queue.
  if (DispatchQueue::main().isCurrent()) return destinationReleases(sessionIDs);
  return DispatchQueue::main().sync([&] { return destinationReleases(sessionIDs); });
}

std::vector<std::function<void()>> ShootingWorkspaceRemoval::destinationReleases(
    const std::set<UUID>& sessionIDs) {
  std::vector<std::function<void()>> releases;
  const auto records = host_->sessionRecords();
  // Sessions with the same destination and source device share one hold, so the folder is acquired
  // once and released once.
  std::map<std::string, std::uint64_t> holdByKey;
  for (const auto& id : sessionIDs) {
    auto record = std::find_if(records.begin(), records.end(),
                               [&](const ShootingSessionRecord& r) { return r.sessionID == id; });
    if (record == records.end()) continue;
    // The separator keeps pairs apart that would otherwise join to the same text, such as "ab"
    // with "c" and "a" with "bc".
    const std::string key = record->destinationID + "\x1F" + record->sourceDeviceID;
    if (auto seen = holdByKey.find(key); seen != holdByKey.end()) {
      // The folder is held already; this session's files may be trashed inside it too.
      std::lock_guard lock(heldLock_);
      if (auto hold = heldRoots_.find(seen->second); hold != heldRoots_.end())
        hold->second.sessionIDs.insert(id);
      continue;
    }
    const std::string destinationID = trimmingWhitespaceAndNewlines(record->destinationID);
    if (destinationID.empty() || !host_->acquireDestination) continue;
    auto held = host_->acquireDestination(destinationID, record->sourceDeviceID);
    // A session whose folder cannot be had gets no hold. Its files then fail in
    // executeFileDeletionPlan, unless their bookmark reaches them, and the session stays in the
    // index.
    if (!held) continue;
    std::uint64_t holdID = 0;
    {
      std::lock_guard lock(heldLock_);
      holdID = ++nextHold_;
      heldRoots_[holdID] = Hold{{id}, held->rootPath};
    }
    holdByKey[key] = holdID;
    // Shared by all copies of the action, so running two copies still releases once. It is read
    // and set only on the main thread and needs no lock.
    auto once = std::make_shared<bool>(false);
    std::weak_ptr<ShootingWorkspaceRemoval> weak = weak_from_this();
    auto giveBack = [weak, holdID, once, release = std::move(held->release)] {
      if (*once) return;
      *once = true;
      // The hold is erased before the access ends, so the folder stops counting as permitted while
      // it is still reachable. The release itself runs even when the component is gone.
      if (auto self = weak.lock()) {
        std::lock_guard lock(self->heldLock_);
        self->heldRoots_.erase(holdID);
      }
      if (release) release();
    };
    // A caller off the main queue may run a release itself; it is given back on the main thread all
    // the same, and only once.
    releases.push_back([giveBack = std::move(giveBack)] {
      if (DispatchQueue::main().isCurrent()) {
        giveBack();
      } else {
        DispatchQueue::main().sync(giveBack);
      }
    });
  }
  return releases;
}

void ShootingWorkspaceRemoval::releaseDestinationAccess(const std::vector<std::function<void()>>& releases) {
  // Each action finds itself on the main queue here and runs directly, so the whole list goes back
  // in one turn. Capturing the list by reference works because sync waits for the end.
  auto releaseAll = [&releases] {
    for (const auto& release : releases)
      if (release) release();
  };
  if (DispatchQueue::main().isCurrent()) {
    releaseAll();
  } else {
    DispatchQueue::main().sync(releaseAll);
  }
}

// One shared session is enough: a file owned by A and B may lie in a folder held for either. The
// roots are copied out, so the lock is not held during path checks or trashing.
std::vector<fs::path> ShootingWorkspaceRemoval::heldRootsFor(const std::set<UUID>& sessionIDs) const {
  std::vector<fs::path> roots;
  std::lock_guard lock(heldLock_);
  for (const auto& [holdID, hold] : heldRoots_)
    if (std::any_of(sessionIDs.begin(), sessionIDs.end(),
                    [&](const UUID& id) { return hold.sessionIDs.contains(id); }))
      roots.push_back(hold.root);
  return roots;
}

bool ShootingWorkspaceRemoval::identityReferencedOutside(const std::set<UUID>& removedSessionIDs,
                                                         const std::string& identity) const {
  if (identity.empty()) return true;
  return referencedOutside(host_->ledgerRecords(), removedSessionIDs, identity);
}

// Trashes file by file, then decides from the failures which sessions may leave the index, and
// only then flags identities and updates the workspace. The caller must still hold the releases
// from acquireDestinationReleases while this runs.
ShootingSessionDeletionResult ShootingWorkspaceRemoval::executeFileDeletionPlan(
    const ShootingFileDeletionPlan& plan, DeletionProgress progress) {
  ShootingSessionDeletionResult result;
  // Points into the plan's own list, which stays unchanged for the whole call.
  std::vector<const ShootingFileDeletionPlan::File*> toTrash;
  for (const auto& file : plan.files) {
    if (file.userDeleted) continue;  // already trashed from the workspace; not counted
    if (file.sharedWithRetainedSession) {
      // A retained file is no failure, so it does not keep its session in the index.
      ++result.retained;
    } else {
      toTrash.push_back(&file);
    }
  }
  const auto total = static_cast<std::int64_t>(toTrash.size());
  reportProgress(progress, 0, total);

  std::set<std::string> trashedIdentities;
  std::set<UUID> failedOwners;
  // The folders that files' bookmarks reach (where a photo was moved to), held until all files are done.
  std::vector<std::unique_ptr<SecurityScopedFolderAccess>> bookmarkedFolders;
  std::int64_t done = 0;
  for (const auto* file : toTrash) {
    // Counted up front, so missing, trashed and failed files all advance the progress and the last
    // report reads total of total.
    ++done;
    std::optional<fs::path> bookmarkedRoot;
    if (file->bookmark) {
      // Opened before the existence test, so that the test already runs with this access.
      auto access = std::make_unique<SecurityScopedFolderAccess>(fs::path(file->path).parent_path().string(),
                                                                 file->bookmark);
      bookmarkedRoot = access->urlForWriting();
      bookmarkedFolders.push_back(std::move(access));
    }
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link still counts as present and
    // is handled below. A missing file does not hold its session back.
    if (!fs::exists(fs::symlink_status(file->path, error))) {
      ++result.missing;
      reportProgress(progress, done, total);
      continue;
    }
    // A ledger path is trusted only inside a folder this deletion holds for it: the destination folder
    // held for one of its sessions, or the folder its bookmark reaches.
    auto roots = heldRootsFor(file->ownerSessionIDs);
    if (bookmarkedRoot) roots.push_back(*bookmarkedRoot);
    const bool inside = std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
      return PathContainment::isInside(root, file->path);
    });
    // A file outside the roots is never handed to the Trash; it counts as failed, just like one
    // the Trash refuses.
    if (inside && FileSystem::moveToTrash(file->path)) {
      ++result.trashed;
      trashedIdentities.insert(file->identities.begin(), file->identities.end());
    } else {
      ++result.failed;
      // All owners are held back: if a file of A and B fails, both stay in the index, while C,
      // whose files all went through, leaves it.
      failedOwners.insert(file->ownerSessionIDs.begin(), file->ownerSessionIDs.end());
    }
    reportProgress(progress, done, total);
  }
  for (const auto& access : bookmarkedFolders) access->stop();

  std::set<UUID> removed;
  for (const auto& id : plan.eligibleSessionIDs)
    if (!failedOwners.contains(id)) removed.insert(id);
  if (!removed.empty()) {
    // The ledger is read again after the file work, so rows added since the plan was made count
    // too.
    const auto records = host_->ledgerRecords();
    std::set<std::string> flagged;
    // An identity is flagged only when every row naming it belongs to a session that leaves. A
    // session kept because of a failure counts as outside, so a photo it still refers to is not
    // marked as deleted.
    for (const auto& identity : trashedIdentities)
      if (!referencedOutside(records, removed, identity)) flagged.insert(identity);
    if (!flagged.empty()) host_->markUserDeleted(flagged);
    host_->removeSessionsFromIndex(removed);
  }
  // The workspace hears of the outcome on the main queue; a run elsewhere does not wait for it, so a
  // main thread that waits for the run can never deadlock with it.
  auto updateWorkspace = [weak = weak_from_this(), removed, failedOwners] {
    auto self = weak.lock();
    if (!self) return;
    const auto shown = self->host_->completedSessionID();
    if (!shown) return;
    // If the shown session left the index, its review closes; if it stayed because of a failure,
    // the review stays open and only photos whose files are gone drop out of the filmstrip.
    if (removed.contains(*shown)) {
      self->host_->dismissCompletedReview();
    } else if (failedOwners.contains(*shown)) {
      self->dropAbsentFilmstripFiles();
    }
  };
  if (DispatchQueue::main().isCurrent()) {
    updateWorkspace();
  } else {
    DispatchQueue::main().async(std::move(updateWorkspace));
  }
  // True only when every eligible session left: with three eligible and one failed it is false,
  // while removedSessionIDs still names the other two.
  result.sessionRemoved = !removed.empty() && removed.size() == plan.eligibleSessionIDs.size();
  result.blocked = false;
  result.removedSessionIDs = std::move(removed);
  return result;
}

ShootingSessionDeletionResult ShootingWorkspaceRemoval::deleteSessionFiles(
    const ShootingSessionRecord& record) {
  const auto plan = makeFileDeletionPlan({record.sessionID});
  if (plan.eligibleSessionIDs.empty()) return ShootingSessionDeletionResult::blockedResult();
  // Has to come between plan and execution: without these holds, heldRootsFor finds no folder and
  // files without a bookmark are refused. The folders go back only after the last file is done.
  const auto releases = acquireDestinationReleases(plan.eligibleSessionIDs);
  auto result = executeFileDeletionPlan(plan, {});
  releaseDestinationAccess(releases);
  return result;
}

void ShootingWorkspaceRemoval::dropAbsentFilmstripFiles() {
  std::set<std::string> ids;
  std::set<std::string> paths;
  for (const auto& item : host_->filmstripItems()) {
    std::error_code error;
    if (fs::exists(item.path, error)) continue;
    ids.insert(item.id);
    paths.insert(item.path);
  }
  if (ids.empty()) return;
  // Taken before the removal, because applyRemovalSelection is given the visible order with the
  // removed photos still in it.
  const auto visibleBefore = host_->visiblePhotoIDs();
  host_->removeFromFilmstrip(ids, paths);
  host_->applyRemovalSelection(visibleBefore, ids);
}

}  // namespace kelmora
