#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Receiver/ShootingSessionRecord.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Foundation/Mutex.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

namespace kelmora {

// The computer's history of save-to-folder sessions: one record per session, from the moment the camera
// transfer service takes it up until the user removes it, kept in "shooting-sessions.json"
// ({"migrationCompleted", "sessions", "version": 1}, sorted keys, written atomically) and published as
// `sessions` for the interface.
//
// On first load without a finished migration it rebuilds records of older sessions from the transfer
// ledger and the USB session snapshot "usb-shooting-session.json" beside the index, then writes the
// file. Made without a ledger source, the migration stays pending ("migrationCompleted": false in every
// write) until a source is installed. A record of the file that does not decode is skipped, not the whole
// index; a file that cannot be read, or lost records that way, is kept aside ("<name>.unreadable-<time>")
// before it is rewritten. Write failures leave the list in memory changed; the next change writes it again.
//
// Thread-safe: every operation may run on any thread. One lock guards the list; snapshots are written
// and published after it is released, newest last. `sessions` changes on the main queue only (at once
// from the main thread, else asynchronously).
class ShootingSessionIndex : public ObservableObject,
                             public std::enable_shared_from_this<ShootingSessionIndex> {
 public:
  static constexpr std::string_view fileName = "shooting-sessions.json";
  static constexpr std::string_view snapshotFileName = "usb-shooting-session.json";

  struct Options {
    std::filesystem::path directory;
    // Every record of the camera transfer ledger, copied under the ledger's own lock; empty when none.
    std::function<std::vector<ShootingTransferRecord>()> ledgerRecords;
    // Whether the user deleted a shooting with this identifier (it is then never brought back).
    std::function<bool(const UUID&)> isDeleted;
  };

  // Loads (and, the first time, migrates) now on the calling thread. The folder is created if missing.
  static std::shared_ptr<ShootingSessionIndex> make(Options options);
  // The process-wide index in the application's data folder, over the deleted-shootings memory and the
  // ledger source set before first use.
  static ShootingSessionIndex& shared();
  // The ledger source of `shared()`: taken at its creation, or handed to it when it already exists.
  static void setSharedLedgerSource(std::function<std::vector<ShootingTransferRecord>()> source);
  // Installs the ledger source and, when the migration is still pending (the index was made without
  // one), runs it now, once; later sources only replace the source. Any thread.
  void setLedgerSource(std::function<std::vector<ShootingTransferRecord>()> source);

  // The published list; main queue.
  const Published<std::vector<ShootingSessionRecord>>& sessions() const { return sessions_; }
  // The authoritative list, any thread.
  std::vector<ShootingSessionRecord> records() const;
  const std::filesystem::path& fileURL() const { return file_; }

  void noteStarted(const ShootingSessionWire& wire, std::string_view destinationDisplay);
  // `photoCount` does not change the record.
  void noteCompleted(const ShootingSessionWire& wire, Date endedAt, std::string_view destinationDisplay,
                     std::int64_t photoCount);
  void remove(const std::set<UUID>& sessionIDs);
  // Trimmed; absent or blank clears the title.
  void rename(const UUID& sessionID, std::optional<std::string_view> name);
  // Trimmed; blank does nothing.
  void updateDestinationDisplay(const UUID& sessionID, std::string_view display);

  // The name of the folder holding `path` ("" for an empty path).
  static std::string folderDisplay(std::string_view path);

 private:
  explicit ShootingSessionIndex(Options options);
  // Runs in make(), before the index is shared: it fills the fields below without their locks.
  void load() NO_THREAD_SAFETY_ANALYSIS;
  // Runs the one-time migration unless it is done or there is no ledger source yet. Takes `lock_`.
  void migrateLegacySessionsIfNeeded();
  // Appends the records of older sessions; returns how many. `lock_` held.
  std::size_t migrateUnlocked(const std::vector<ShootingTransferRecord>& ledger,
                              const std::optional<LiveSnapshotHint>& hint) REQUIRES(lock_);
  // Writes and publishes the list as of `generation`, unless a newer one got there first.
  void commit(std::vector<ShootingSessionRecord> snapshot, std::uint64_t generation);
  void persist(const std::vector<ShootingSessionRecord>& snapshot, bool migrationCompleted)
      REQUIRES(writeLock_);
  void publish(std::vector<ShootingSessionRecord> snapshot, std::uint64_t generation);

  Options options_;
  std::filesystem::path file_;

  mutable Mutex lock_;  // guards the three below and options_.ledgerRecords
  std::vector<ShootingSessionRecord> storage_ GUARDED_BY(lock_);
  bool migrationCompleted_ GUARDED_BY(lock_) = false;
  std::uint64_t generation_ GUARDED_BY(lock_) = 0;

  Mutex writeLock_;  // orders writes
  std::uint64_t writtenGeneration_ GUARDED_BY(writeLock_) = 0;
  // The file had content we could not take in; it is kept aside before the first write (by persist,
  // under writeLock_; load sets it before the index is shared).
  bool keepFileAside_ GUARDED_BY(writeLock_) = false;
  std::uint64_t publishedGeneration_ = 0;  // main queue only
  Published<std::vector<ShootingSessionRecord>> sessions_;
};

}  // namespace kelmora
