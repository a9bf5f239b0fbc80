// The store's writer: changes handed over as tickets, one thread writing at a time with the lock
// released during the file work, every change that arrived meanwhile going into the next write of its
// shooting, and the commits of a failed write taken back before anyone else sees the record.
#include "Mac/Store/ShootingRecordWriter.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "Mac/Foundation/KelmoraLog.hpp"
#include "Mac/Store/ShootingAccessCache.hpp"
#include "Mac/Store/ShootingCommitJournal.hpp"
#include "Mac/Store/ShootingLegacyMigration.hpp"
#include "Mac/Store/ShootingRecordEncoder.hpp"
#include "Mac/Store/ShootingSelectionRepair.hpp"
#include "Mac/Store/ShootingStorageEngine.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/StagedFileReplacement.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/AttributeEngine/LiveShootingAttributeEngine.hpp"
#include "Shared/Foundation/MutexLock.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// What the access entry of a shooting takes from its record, copied under the lock before the file work.
ShootingAccessEntry writtenEntryOf(const UUID& sessionID, const LiveShootingSession& session, bool external) {
  ShootingAccessEntry written;
  written.sessionID = sessionID;
  written.createdAt = session.createdAt;
  written.kind = external ? ShootingStorageKind::externalFolder : ShootingStorageKind::kelmoraLibrary;
  written.name = session.name;
  written.updatedAt = session.updatedAt;
  written.photoCount = static_cast<std::int64_t>(session.photos.size());
  written.groupCount = static_cast<std::int64_t>(session.groups.size());
  written.state = session.state;
  return written;
}

// Room for the commits to come, made at the end of a write rather than by the commit that finds the
// list full: growing a list of tens of thousands of photos moves every one of them under the lock
// every commit waits on. A record copied and stored back (a join, an edit) has no room left.
void reserveRoomForCommits(LiveShootingPhotoList& photos) {
  if (photos.capacity() - photos.size() < std::max<std::size_t>(64, photos.size() / 16)) {
    photos.reserve(photos.size() + std::max<std::size_t>(256, photos.size() / 4));
  }
}

}  // namespace

ShootingRecordWriter::ShootingRecordWriter(ShootingRecordWriterView view, bool writesBehind,
                                           std::size_t journalFromBytes,
                                           std::chrono::milliseconds journalQuiet,
                                           std::chrono::milliseconds journalLongest)
    : view_(std::move(view)),
      writesBehind_(writesBehind),
      journalFromBytes_(journalFromBytes),
      journalQuiet_(journalQuiet),
      journalLongest_(journalLongest),
      writerQueue_(
          std::make_unique<DispatchQueue>(DispatchQueue::serial("app.kelmora.mac.shooting-writer"))) {}

ShootingRecordWriter::~ShootingRecordWriter() {
  journalWake_.cancel();
}

ShootingRecordWriter::Result ShootingRecordWriter::persistUnlocked(LiveShootingSession session) {
  const UUID id = session.sessionID;
  // A shooting whose removal has begun must not get its folder back.
  if (view_.removingUnlocked(id)) return std::unexpected(PersistFailure::placeUnavailable);
  view_.storeUnlocked(std::move(session));
  return writeStoredUnlocked(id);
}

void ShootingRecordWriter::persistOrKeepUnsavedUnlocked(LiveShootingSession session) {
  // A failed write has marked the shooting unsaved, which its list and retry take on; a shooting being
  // removed is refused and needs neither.
  (void)persistUnlocked(std::move(session));
}

ShootingRecordWriter::Result ShootingRecordWriter::writeStoredUnlocked(const UUID& sessionID) {
  if (view_.removingUnlocked(sessionID)) return std::unexpected(PersistFailure::placeUnavailable);
  return awaitWriteUnlocked(requestWriteUnlocked(sessionID), sessionID);
}

void ShootingRecordWriter::persistSoonUnlocked(LiveShootingSession session) {
  const UUID id = session.sessionID;
  if (view_.removingUnlocked(id)) return;
  view_.storeUnlocked(std::move(session));
  writeStoredSoonUnlocked(id);
}

void ShootingRecordWriter::noteWriteFailedUnlocked(const UUID& sessionID) {
  if (view_.sessionUnlocked(sessionID) == nullptr || view_.removingUnlocked(sessionID)) return;
  // A folder already known to be away keeps that reason.
  view_.unsavedUnlocked().try_emplace(sessionID, PersistFailure::writeFailed);
  view_.noteUnsavedUnlocked();
}

void ShootingRecordWriter::writeStoredSoonUnlocked(const UUID& sessionID) {
  if (view_.removingUnlocked(sessionID)) return;
  if (!writesBehind_ || view_.closingUnlocked()) {
    // Nobody waits for the outcome: a failed write has marked the shooting unsaved.
    (void)writeStoredUnlocked(sessionID);
    return;
  }
  // The ticket is for callers that wait; this change is written by the writer's queue.
  (void)requestWriteUnlocked(sessionID);
  scheduleWriterUnlocked();
}

ShootingRecordWriter::PendingWrite& ShootingRecordWriter::nextChangeUnlocked(const UUID& sessionID) {
  PendingWrite& pending = pendingWrites_[sessionID];
  pending.ticket = view_.newRevisionUnlocked(sessionID);
  return pending;
}

std::uint64_t ShootingRecordWriter::requestWriteUnlocked(const UUID& sessionID) {
  PendingWrite& pending = nextChangeUnlocked(sessionID);
  pending.plain = true;
  return pending.ticket;
}

std::uint64_t ShootingRecordWriter::requestCommitWriteUnlocked(const UUID& sessionID,
                                                               const std::string& photoID,
                                                               std::optional<StagedLivePhoto> still,
                                                               Date previousUpdatedAt, bool ownEntriesOnly) {
  unsettledCommits_.insert({sessionID, photoID});
  CommittedSinceSnapshot& committed = committedSinceSnapshot_[sessionID];
  const auto revision = view_.storedRevisionUnlocked(sessionID);
  const bool chained = ownEntriesOnly && committed.holds && revision == committed.revision;
  PendingWrite& pending = nextChangeUnlocked(sessionID);
  pending.rollbacks.push_back(CommitRollback{photoID, std::move(still), previousUpdatedAt});
  pending.ownEntriesOnly = pending.ownEntriesOnly && ownEntriesOnly;
  const std::uint64_t ticket = pending.ticket;
  const LiveShootingSession* session = view_.sessionUnlocked(sessionID);
  if (chained && session != nullptr) {
    committed.photoIDs.push_back(photoID);
    committed.revision = ticket;
    committed.photoCount = session->photos.size();
  } else {
    committed = {};
  }
  writeWaiters_.try_emplace(ticket, WriteWaiter{sessionID, std::nullopt});
  return ticket;
}

void ShootingRecordWriter::detachCommitWriteUnlocked(std::uint64_t ticket,
                                                     std::move_only_function<void()> onWritten) {
  WriteWaiter& waiter = writeWaiters_.at(ticket);
  waiter.onWritten = std::move(onWritten);
  waiter.detached = true;
  // No one may wait for this write soon: the writer's queue takes it, with whatever else arrives while
  // the one in flight (if any) is under way. A closing store writes it as it drains.
  if (!view_.closingUnlocked()) scheduleWriterUnlocked();
}

void ShootingRecordWriter::commitAnnouncedUnlocked(const UUID& sessionID) {
  ++commitsOnTheirWay_[sessionID].announced;
}

void ShootingRecordWriter::commitCameUnlocked(const UUID& sessionID) {
  auto& expected = commitsOnTheirWay_[sessionID];
  ++expected.arrived;
  if (expected.arrived == expected.announced) commitsOnTheirWay_.erase(sessionID);
  holdEnds_.notify_all();
}

void ShootingRecordWriter::syncQueue() {
  if (!writerQueue_->isCurrent()) writerQueue_->sync([] {});
}

void ShootingRecordWriter::forgetEncoderUnlocked(const UUID& sessionID) {
  encoders_.erase(sessionID);
  recordFiles_.erase(sessionID);
}

void ShootingRecordWriter::forgetEncodersUnlocked() {
  encoders_.clear();
  recordFiles_.clear();
}

bool ShootingRecordWriter::holdForCommitsOnTheirWayUnlocked(
    const UUID& sessionID, std::optional<std::chrono::steady_clock::duration> lastTook) {
  // Each write rewrites the whole record, which in a large shooting is as many bytes as several photos:
  // a hold of a few times the last write's length lets a burst's photos, not the record, take most of
  // the disk. In a shooting of 50,000 photos the record is some 60 MB, as much as thirty photos, so the
  // hold may reach a second there (two writes per burst of eight phones instead of five); in a shooting
  // whose record writes in under a quarter of a second the hold stays below one.
  constexpr int kHoldPerWrite = 4;
  constexpr auto kLongestHold = std::chrono::milliseconds(1000);
  const auto expected = commitsOnTheirWay_.find(sessionID);
  if (expected == commitsOnTheirWay_.end()) return false;
  // A caller waiting for a write (of any shooting: this thread writes them all) is not kept waiting.
  const auto someoneWaits = [&]() REQUIRES(shootingStoreLock) {
    return std::any_of(writeWaiters_.begin(), writeWaiters_.end(),
                       [](const auto& waiter) { return !waiter.second.detached && !waiter.second.result; });
  };
  if (someoneWaits()) return false;
  auto hold = kLongestHold;
  if (lastTook) {
    hold = std::min(hold, std::chrono::duration_cast<std::chrono::milliseconds>(*lastTook * kHoldPerWrite));
  }
  const auto until = std::chrono::steady_clock::now() + hold;
  // Until no photo is on its way, those announced during the hold included: while phones go on
  // sending, the write waits its whole hold and takes what came meanwhile; once the burst ends it goes
  // as soon as the last photo is committed.
  const auto came = [&]() REQUIRES(shootingStoreLock) { return !commitsOnTheirWay_.contains(sessionID); };
  while (!view_.closingUnlocked() && !came() && !someoneWaits()) {
    if (holdEnds_.wait_until(view_.mutex(), until) == std::cv_status::timeout) break;
  }
  return true;
}

ShootingRecordWriter::Result ShootingRecordWriter::awaitWriteUnlocked(std::uint64_t ticket,
                                                                      const UUID& sessionID) {
  auto waiter = writeWaiters_.try_emplace(ticket, WriteWaiter{sessionID, std::nullopt}).first;
  holdEnds_.notify_all();  // a write held for photos on their way goes ahead for a caller who waits
  while (!waiter->second.result) {
    if (!writing_) {
      writePendingUnlocked([&] { return waiter->second.result.has_value(); });
    } else {
      writesEnded_.wait(view_.mutex());
    }
  }
  Result result = *waiter->second.result;
  writeWaiters_.erase(waiter);
  return result;
}

void ShootingRecordWriter::scheduleWriterUnlocked() {
  if (writerScheduled_) return;
  writerScheduled_ = true;
  writerQueue_->async([this] {
    MutexLock lock(view_.mutex());
    writerScheduled_ = false;
    // A thread already writing takes what is pending before it stops.
    if (!writing_) writePendingUnlocked([] { return false; }, true);
  });
}

void ShootingRecordWriter::drainWritesUnlocked() {
  // A record waiting after its journal is written now too, by whichever thread writes next.
  ++draining_;
  while (writing_ || !pendingWrites_.empty()) {
    if (!writing_) {
      writePendingUnlocked([] { return false; });
    } else {
      writesEnded_.wait(view_.mutex());
    }
  }
  --draining_;
}

bool ShootingRecordWriter::awaitCommitSettledUnlocked(const UUID& sessionID, const std::string& photoID) {
  if (!unsettledCommits_.contains({sessionID, photoID})) return false;
  while (unsettledCommits_.contains({sessionID, photoID})) {
    if (!writing_) {
      writePendingUnlocked([&]() REQUIRES(shootingStoreLock) {
        return !unsettledCommits_.contains({sessionID, photoID});
      });
    } else {
      writesEnded_.wait(view_.mutex());
    }
  }
  return true;
}

void ShootingRecordWriter::awaitNoWriteOfUnlocked(const UUID& sessionID) {
  while (writingSessionID_ == sessionID) writesEnded_.wait(view_.mutex());
}

namespace {

template <class Pending>
bool owedOnly(const Pending& pending) {
  return pending.owedAfterJournal && !pending.plain && pending.rollbacks.empty();
}

}  // namespace

bool ShootingRecordWriter::pendingWithoutWaiterUnlocked() const {
  return std::any_of(
      pendingWrites_.begin(), pendingWrites_.end(), [&](const auto& pending) REQUIRES(shootingStoreLock) {
        // A record waiting after its journal is the writer queue's to write (or the drain's).
        if (owedOnly(pending.second) && draining_ == 0) return false;
        return std::none_of(writeWaiters_.begin(), writeWaiters_.end(), [&](const auto& waiter) {
          return waiter.second.sessionID == pending.first && waiter.first <= pending.second.ticket &&
                 !waiter.second.result;
        });
      });
}

void ShootingRecordWriter::writePendingUnlocked(const std::function<bool()>& done, bool holds) {
  writing_ = true;
  bool held = false;
  // Once its own change is written the thread hands over: a waiting caller takes the changes it waits
  // for; the rest (retries, changes written behind) this thread writes itself.
  while (!pendingWrites_.empty() && (!done() || pendingWithoutWaiterUnlocked())) {
    const auto next = nextDueUnlocked(holds);
    if (!next) break;
    const UUID id = *next;
    std::map<UUID, PersistFailure>& unsaved = view_.unsavedUnlocked();
    const bool wasUnsaved = unsaved.contains(id);
    const bool journals = journalsUnlocked(id, pendingWrites_.at(id), wasUnsaved);
    // Held once per write; what changed meanwhile is looked at again. A journal line is held for what
    // a line takes, a record for what its last write took.
    if (holds && !held) {
      held = true;
      std::optional<std::chrono::steady_clock::duration> lastTook;
      if (journals) {
        const auto lines = journals_.find(id);
        lastTook = lines != journals_.end() ? lines->second.appendTook : kFirstLineHold;
      } else if (auto took = lastWriteTook_.find(id); took != lastWriteTook_.end()) {
        lastTook = took->second;
      }
      if (holdForCommitsOnTheirWayUnlocked(id, lastTook)) continue;
    }
    held = false;
    auto node = pendingWrites_.extract(id);
    const PendingWrite batch = std::move(node.mapped());
    WriteOutcome outcome;
    bool journaled = false;
    if (journals) {
      outcome.result = journalCommitsUnlocked(id, batch);
      journaled = outcome.result.has_value();
      // A line that may have been cut short must not be followed by another: whole writes from now.
      if (!journaled && !foreignJournals_.contains(id)) journals_[id].refused = true;
    }
    if (!journaled) outcome = writeRecordUnlocked(id);
    // The record still to be written, with whatever came for it meanwhile.
    if (journaled) pendingWrites_[id].owedAfterJournal = true;
    if (!outcome.skipped) {
      if (outcome.journalUnmarked) {
        // Its commits are on disk and stay answered; the retry writes the record again with its mark.
        unsaved[id] = PersistFailure::writeFailed;
      } else if (outcome.result) {
        unsaved.erase(id);
        // A write that went through says the disk may be back: the shootings still unsaved go with it.
        if (!view_.retryingUnlocked()) {
          for (const auto& [other, failure] : unsaved) {
            if (other != id && view_.sessionUnlocked(other) != nullptr && !view_.removingUnlocked(other) &&
                !pendingWrites_.contains(other)) {
              pendingWrites_[other] = PendingWrite{view_.nextTicketUnlocked(), true, {}};
            }
          }
        }
      } else {
        unsaved[id] = outcome.result.error();
        takeBackCommitsUnlocked(id, batch, wasUnsaved);
      }
      view_.noteUnsavedUnlocked();
    } else {
      // Not written (the shooting is gone or being removed): its commits were not kept either.
      takeBackCommitsUnlocked(id, batch, true);
      if (view_.sessionUnlocked(id) == nullptr) {
        encoders_.erase(id);
        recordFiles_.erase(id);
        committedSinceSnapshot_.erase(id);
        journals_.erase(id);
      }
    }
    for (const auto& rollback : batch.rollbacks) unsettledCommits_.erase({id, rollback.photoID});
    std::vector<std::move_only_function<void()>> written;
    for (auto& [ticket, waiter] : writeWaiters_) {
      if (waiter.sessionID == id && ticket <= batch.ticket && !waiter.result) {
        waiter.result = outcome.result;
        if (waiter.onWritten) written.push_back(std::exchange(waiter.onWritten, nullptr));
      }
    }
    writesEnded_.notify_all();
    // Told without the lock, so what they start may read the store at once; `writing_` still holds, so
    // no one else begins a write meanwhile and what arrives now goes into this thread's next one.
    if (!written.empty()) {
      view_.mutex().unlock();
      for (auto& tell : written) tell();
      written.clear();
      view_.mutex().lock();
    }
  }
  writing_ = false;
  // Commits begun apart have no thread waiting: the writer's queue takes them, so a caller that waited
  // for its own change (on the main queue, say) is not kept writing a burst of photos.
  if (!view_.closingUnlocked() &&
      std::any_of(writeWaiters_.begin(), writeWaiters_.end(),
                  [](const auto& waiter) { return waiter.second.detached && !waiter.second.result; })) {
    scheduleWriterUnlocked();
  }
  armJournalWakeUnlocked();
  writesEnded_.notify_all();
}

bool ShootingRecordWriter::mergeForeignJournalUnlocked(LiveShootingSession& session,
                                                       const fs::path& container) {
  const UUID& id = session.sessionID;
  // Looked for once per shooting and place in a run, and again once this writer saw one there.
  if (auto checked = journalLookedFor_.find(id);
      checked == journalLookedFor_.end() || checked->second != container) {
    journalLookedFor_[id] = container;
    heldJournals_.erase(id);
    std::error_code ec;
    if (fs::exists(container / ShootingCommitJournal::kFileName, ec)) {
      foreignJournals_.insert(id);
    } else {
      foreignJournals_.erase(id);
    }
  }
  if (!foreignJournals_.contains(id)) return false;
  // Its photos are in the held record already: taken again, one deleted since would come back.
  if (heldJournals_.contains(id)) return true;
  // A journal this run did not write: a start could not write it into the record, or the record was
  // taken in without it (an external shooting from its snapshot, a folder located again, a migration read
  // back). Its photos join the held record, whose head is this run's and newer; the write then ends it.
  const auto replayed = ShootingCommitJournal::replay(session, container, false);
  if (replayed == ShootingCommitJournal::Replay::replayed) (void)view_.newRevisionUnlocked(id);
  if (replayed == ShootingCommitJournal::Replay::none) foreignJournals_.erase(id);
  const bool held =
      replayed == ShootingCommitJournal::Replay::replayed || replayed == ShootingCommitJournal::Replay::held;
  if (held) heldJournals_.insert(id);
  return held;
}

void ShootingRecordWriter::journalHeldUnlocked(const UUID& sessionID, const fs::path& container) {
  journalLookedFor_[sessionID] = container;
  foreignJournals_.insert(sessionID);
  heldJournals_.insert(sessionID);
}

std::optional<UUID> ShootingRecordWriter::nextDueUnlocked(bool onWriterQueue) const {
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [id, pending] : pendingWrites_) {
    if (!owedOnly(pending) || draining_ > 0 || view_.closingUnlocked()) return id;
    if (onWriterQueue && now >= journalDueUnlocked(id)) return id;
  }
  return std::nullopt;
}

std::chrono::steady_clock::time_point ShootingRecordWriter::journalDueUnlocked(const UUID& sessionID) const {
  const auto lines = journals_.find(sessionID);
  if (lines == journals_.end()) return std::chrono::steady_clock::now();
  return std::min(lines->second.last + journalQuiet_, lines->second.first + journalLongest_);
}

void ShootingRecordWriter::armJournalWakeUnlocked() {
  if (view_.closingUnlocked()) return;
  std::optional<std::chrono::steady_clock::time_point> earliest;
  for (const auto& [id, pending] : pendingWrites_) {
    if (!owedOnly(pending)) continue;
    const auto due = journalDueUnlocked(id);
    if (!earliest || due < *earliest) earliest = due;
  }
  if (!earliest || (journalWakeAt_ && *journalWakeAt_ <= *earliest)) return;
  journalWake_.cancel();
  journalWakeAt_ = *earliest;
  journalWake_ = DispatchWorkItem([this] {
    MutexLock lock(view_.mutex());
    journalWakeAt_.reset();
    // A thread already writing arms the wake again before it stops.
    if (!writing_) writePendingUnlocked([] { return false; }, true);
  });
  writerQueue_->asyncAfter(
      std::max(*earliest - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()),
      journalWake_);
}

bool ShootingRecordWriter::journalsUnlocked(const UUID& sessionID, const PendingWrite& batch,
                                            bool wasUnsaved) {
  if (batch.plain || batch.rollbacks.empty() || !batch.ownEntriesOnly || wasUnsaved) return false;
  if (foreignJournals_.contains(sessionID)) return false;
  // The journal extends the record this writer last wrote, in the shooting's container as it is now.
  const auto encoder = encoders_.find(sessionID);
  if (encoder == encoders_.end() || !encoder->second || encoder->second->lastTextSize() < journalFromBytes_)
    return false;
  // A journal that is old or large enough ends with this write, which takes its commits too: past the
  // record's own size its lines cost more than the write they stand for.
  if (const auto lines = journals_.find(sessionID);
      lines != journals_.end() &&
      (lines->second.refused || std::chrono::steady_clock::now() >= lines->second.first + journalLongest_ ||
       lines->second.bytes >= std::min(encoder->second->lastTextSize(), kLargestJournal)))
    return false;
  // Only a shooting under way: one that ended is the one a transfer, a copy or a removal reads from
  // disk, and its end was written as a whole.
  const LiveShootingSession* session = view_.sessionUnlocked(sessionID);
  if (session == nullptr || session->state != LiveShootingLifecycle::active ||
      view_.removingUnlocked(sessionID) || view_.legacySessionFileUnlocked(*session))
    return false;
  const auto container = view_.containerUnlocked(*session);
  const auto record = recordFiles_.find(sessionID);
  return container && record != recordFiles_.end() && record->second.file &&
         record->second.file->target() == *container / ShootingStorageEngine::kShootingFile;
}

ShootingRecordWriter::Result ShootingRecordWriter::journalCommitsUnlocked(const UUID& sessionID,
                                                                          const PendingWrite& batch) {
  LiveShootingSession& session = *view_.sessionUnlocked(sessionID);
  const fs::path container = *view_.containerUnlocked(session);
  std::vector<std::string> photoIDs;
  photoIDs.reserve(batch.rollbacks.size());
  for (const auto& rollback : batch.rollbacks) photoIDs.push_back(rollback.photoID);
  auto line = ShootingCommitJournal::lineOf(session, photoIDs);
  if (!line) return std::unexpected(PersistFailure::writeFailed);
  const bool begins = !journals_.contains(sessionID);
  writingSessionID_ = sessionID;
  const auto began = std::chrono::steady_clock::now();
  view_.mutex().unlock();
  // A journal this run did not write is the next start's to replay: this one neither extends nor ends it.
  std::error_code ec;
  const bool foreign = begins && fs::exists(container / ShootingCommitJournal::kFileName, ec);
  const bool appended = !foreign && ShootingCommitJournal::append(container, *line, begins);
  view_.mutex().lock();
  writingSessionID_.reset();
  if (foreign) {
    foreignJournals_.insert(sessionID);
    return std::unexpected(PersistFailure::writeFailed);
  }
  if (!appended) {
    KelmoraLog::transfer().error("MAC LIVE SESSION action=journal sessionID=" + sessionID.string() +
                                 " result=failed");
    return std::unexpected(PersistFailure::writeFailed);
  }
  const auto now = std::chrono::steady_clock::now();
  auto [lines, first] = journals_.try_emplace(sessionID);
  if (first) lines->second.first = now;
  lines->second.last = now;
  lines->second.appendTook = now - began;
  lines->second.bytes += line->size() + 1;
  return {};
}

void ShootingRecordWriter::takeBackCommitsUnlocked(const UUID& sessionID, const PendingWrite& batch,
                                                   bool wasUnsaved) {
  if (batch.rollbacks.empty()) return;
  LiveShootingSession* held = view_.sessionUnlocked(sessionID);
  for (const auto& rollback : batch.rollbacks) {
    if (rollback.still) view_.stagedLivePhotosUnlocked()[rollback.photoID] = *rollback.still;
    if (held == nullptr) continue;
    LiveShootingSession& session = *held;
    // A record that exists only in memory would answer a resend with "duplicate" and be lost at the
    // next start: the commit is undone instead, and a resend is a fresh commit.
    std::erase_if(session.photos.vector(),
                  [&](const auto& photo) { return photo.photoID == rollback.photoID; });
    session.removePhotoEntries(rollback.photoID);
  }
  if (held == nullptr) return;
  (void)view_.newRevisionUnlocked(sessionID);
  ShootingSelectionRepair::stripDanglingSelection(*held);
  // Only commits, all taken back: the record is again the one on disk, so nothing is unsaved. Not so for
  // a batch that also owed the record after its journal: the journaled photos are still to be written,
  // and the shooting's time goes back to theirs, which the record and its journal hold.
  if (batch.plain || foreignJournals_.contains(sessionID) || (wasUnsaved && !batch.owedAfterJournal)) return;
  held->updatedAt = batch.rollbacks.front().previousUpdatedAt;
  if (!batch.owedAfterJournal) view_.unsavedUnlocked().erase(sessionID);
}

ShootingRecordWriter::WriteOutcome ShootingRecordWriter::writeRecordUnlocked(const UUID& sessionID) {
  LiveShootingSession* held = view_.sessionUnlocked(sessionID);
  if (held == nullptr || view_.removingUnlocked(sessionID)) {
    return {std::unexpected(PersistFailure::placeUnavailable), true};
  }
  LiveShootingSession& session = *held;
  // The stored form is the written one.
  if (session.attributesMigrationVersion.value_or(0) >= 1) {
    LiveShootingAttributeEngine::syncLegacyGroupMirror(session);
  }
  // A file is written with the version its content needs, so that a shooting without compact culling
  // decisions stays open to the builds that read version 4 only. (A newer record is never loaded.)
  session.schemaVersion = session.contentSchemaVersion();
  if (auto legacyFile = view_.legacySessionFileUnlocked(session)) {
    const fs::path& file = *legacyFile;
    auto text = ShootingLegacyMigration::legacySessionText(session, file);
    if (!text || !FileSystem::writeAtomically(file, *text))
      return {std::unexpected(PersistFailure::writeFailed)};
    return {{}};
  }
  auto container = view_.containerUnlocked(session);
  if (!container) return {std::unexpected(PersistFailure::placeUnavailable)};

  const JournalPart journal = journalPartUnlocked(sessionID, session, *container);
  auto& encoder = encoders_[sessionID];
  if (!encoder) encoder = std::make_unique<ShootingRecordEncoder>();
  const auto revision = view_.storedRevisionUnlocked(sessionID);
  const std::vector<std::string>* committedSince = committedSinceUnlocked(sessionID, session, revision);
  auto& record = recordFiles_[sessionID];
  const fs::path recordPath = *container / ShootingStorageEngine::kShootingFile;
  if (!record.file || record.file->target() != recordPath) {
    record = {std::make_unique<StagedFileReplacement>(recordPath), {}};
  }
  auto snapshot = encoder->snapshot(session, committedSince);
  // The next chain starts from what this snapshot saw.
  if (revision) {
    committedSinceSnapshot_[sessionID] = {*revision, session.photos.size(), {}, true};
  } else {
    committedSinceSnapshot_.erase(sessionID);
  }
  const bool external = session.storage && session.storage->kind == ShootingStorageKind::externalFolder;
  const ShootingAccessEntry written = writtenEntryOf(sessionID, session, external);

  // The file work runs without the lock: changes arriving now go into the next write.
  writingSessionID_ = sessionID;
  const auto fileWorkBegan = std::chrono::steady_clock::now();
  view_.mutex().unlock();
  ShootingStorageEngine::prepareContainerDirectories(*container);
  const bool spareHeld = textBuffers_.holds(encoder->lastTextSize());
  auto text = encoder->encode(std::move(snapshot), textBuffers_.take(encoder->lastTextSize()));
  // Said before the record is replaced: between the rename and the journal's end a crash leaves both.
  const bool marked = !text || markJournal(sessionID, *container, *text, journal);
  const bool wrote = text && ShootingStorageEngine::writeEncodedShooting(*text, *container, *record.file,
                                                                         record.lastWritten.text());
  const bool journalEnded = !wrote || !journal.ends || ShootingCommitJournal::remove(*container);
  // The written text becomes the access entry's copy as it is; its buffer comes back for a later write.
  ShootingAccessSnapshot accessSnapshot;
  if (wrote) {
    // Its buffer was new: so would the next write's be, the entry keeping this one until then.
    if (!spareHeld) textBuffers_.prepareSpare(text->size(), DispatchQueue::global());
    accessSnapshot = textBuffers_.share(std::move(*text));
    record.lastWritten = accessSnapshot;
  } else if (text) {
    textBuffers_.giveBack(std::move(*text));
  }
  text = {};
  // What the write cost the disk includes the copy prepared for it beforehand.
  const auto fileWorkTook =
      std::chrono::steady_clock::now() - fileWorkBegan + record.file->lastPreparationTook();
  view_.mutex().lock();
  writingSessionID_.reset();
  lastWriteTook_[sessionID] = fileWorkTook;
  if (!wrote) {
    KelmoraLog::transfer().error("MAC LIVE SESSION action=persist sessionID=" + sessionID.string() +
                                 " result=failed");
    return {std::unexpected(PersistFailure::writeFailed)};
  }
  settleJournalUnlocked(sessionID, journal, journalEnded);
  const bool journalUnmarked = !marked && (journal.outlives || !journalEnded);
  held = view_.sessionUnlocked(sessionID);
  if (held == nullptr || view_.removingUnlocked(sessionID)) return {{}, false, journalUnmarked};
  storeAccessEntryUnlocked(written, *container, external, std::move(accessSnapshot));
  reserveRoomForCommits(held->photos);
  return {{}, false, journalUnmarked};
}

ShootingRecordWriter::JournalPart ShootingRecordWriter::journalPartUnlocked(const UUID& sessionID,
                                                                            LiveShootingSession& session,
                                                                            const fs::path& container) {
  JournalPart part;
  part.ends = journals_.contains(sessionID) || mergeForeignJournalUnlocked(session, container);
  // A journal this run could not read stays for a later start, which must not put its heads over this one.
  part.outlives = !part.ends && foreignJournals_.contains(sessionID);
  return part;
}

bool ShootingRecordWriter::markJournal(const UUID& sessionID, const fs::path& container,
                                       std::string_view recordText, JournalPart journal) {
  if (!journal.ends && !journal.outlives) return true;
  if (ShootingCommitJournal::markRecord(container, recordText, journal.ends)) return true;
  KelmoraLog::transfer().error("MAC LIVE SESSION action=journalMark sessionID=" + sessionID.string() +
                               " result=failed");
  return false;
}

void ShootingRecordWriter::settleJournalUnlocked(const UUID& sessionID, JournalPart journal,
                                                 bool journalEnded) {
  if (journalEnded) {
    journals_.erase(sessionID);
    if (journal.ends) {
      foreignJournals_.erase(sessionID);
      heldJournals_.erase(sessionID);
    }
  } else {
    // Its lines are all in the record now; no line may follow them until a later write removes it.
    journals_[sessionID].refused = true;
  }
}

const std::vector<std::string>* ShootingRecordWriter::committedSinceUnlocked(
    const UUID& sessionID, const LiveShootingSession& session, std::optional<std::uint64_t> revision) const {
  // Only the photos committed since the last snapshot are compared, while the chain of their
  // revisions holds and the list has the length the last of them left; otherwise every photo.
  auto committed = committedSinceSnapshot_.find(sessionID);
  if (committed != committedSinceSnapshot_.end() && committed->second.holds && revision &&
      *revision == committed->second.revision && session.photos.size() == committed->second.photoCount) {
    return &committed->second.photoIDs;
  }
  return nullptr;
}

void ShootingRecordWriter::storeAccessEntryUnlocked(const ShootingAccessEntry& written,
                                                    const fs::path& container, bool external,
                                                    ShootingAccessSnapshot accessSnapshot) {
  auto [entry, created] = view_.accessTablesUnlocked().entries.try_emplace(written.sessionID);
  if (created) {
    entry->second.sessionID = written.sessionID;
    entry->second.createdAt = written.createdAt;
    if (external) entry->second.displayPath = container.string();
  }
  entry->second.kind = written.kind;
  entry->second.name = written.name;
  entry->second.updatedAt = written.updatedAt;
  entry->second.photoCount = written.photoCount;
  entry->second.groupCount = written.groupCount;
  entry->second.state = written.state;
  entry->second.snapshot = std::move(accessSnapshot);
  if (external) entry->second.displayPath = container.string();
  view_.saveAccessCacheUnlocked();
}

std::optional<std::chrono::steady_clock::duration> ShootingRecordWriter::lastWriteTook(
    const UUID& sessionID) const {
  MutexLock lock(view_.mutex());
  const auto took = lastWriteTook_.find(sessionID);
  if (took == lastWriteTook_.end()) return std::nullopt;
  return took->second;
}

}  // namespace kelmora
