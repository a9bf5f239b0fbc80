#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Receiver/ReceivedTransferRecord.hpp"
#include "Platform/FileSystem/FileHandle.hpp"
#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/Foundation/Mutex.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The received files whose history records may not be on disk yet, in a journal file of their own. The
// history lives in the user defaults, which reach the disk a moment after each change; a record is
// appended here and synced before its file takes its final name, so before the phone hears "saved",
// and the start after a kill puts back what the defaults had not saved yet.
//
// It also tells a resend: a file the phone sends again because it never heard "saved" (the process was
// killed, the connection dropped, even after the answer left here: bytes the connection took can still
// be lost). A resend is the same phone's file of the same source name and size whose bytes have the
// same SHA-256 as a file still at an entry's recorded path; whether that entry's answer left or not
// cannot be known here, so it does not matter. The newest `resendCandidatesPerDevice` entries of each
// device are kept for that, through every rewrite.
//
// The file holds one JSON object per line, {"entry": {...}}, appended as a file is about to take its
// name. A last line cut off by a kill is ignored. An append that fails part way (a full disk) is cut
// back to where it began; should even that fail, the next append starts on a line of its own, so the
// fragment stays one unreadable line and never takes the next record with it. The reader skips such a
// line and goes on at the next line end (and finds a record glued to a fragment by an older run). The journal
// is rewritten short from time to time: entries whose records the defaults hold on disk are dropped (see
// `settled` and `forget`), but for the newest `resendCandidatesPerDevice` of each device.
//
// Thread-safe: answer queues append, the main queue notes records, recovers and forgets. Appends of
// several threads share one sync.
class ReceivedHistoryJournal {
 public:
  // Far more than a phone has on the way unanswered at once.
  static constexpr std::size_t resendCandidatesPerDevice = 64;

  struct Entry {
    ReceivedTransferRecord record;  // as the history keeps it; finalPath is the saved file
    std::string sourceFilename;     // the header's name, as the phone sent it
    std::uint64_t device = 0;       // the saved file's identity on disk
    std::uint64_t inode = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // What recover found: the entries whose file is still in place (the same file, of the recorded size),
  // in journal order.
  struct Recovered {
    std::vector<Entry> entries;
    std::size_t dropped = 0;  // entries whose file is not where it was to go (never installed, or moved)
  };

  struct ResendCandidate {
    UUID id;
    std::filesystem::path path;
  };

  explicit ReceivedHistoryJournal(std::filesystem::path file);
  ~ReceivedHistoryJournal();
  ReceivedHistoryJournal(const ReceivedHistoryJournal&) = delete;
  ReceivedHistoryJournal& operator=(const ReceivedHistoryJournal&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // Reads the journal a killed or ended process left. Once, at start, before anything is appended.
  Recovered recover();

  // Appends `entry` and syncs it. Blocks for the sync; the first thread to wait syncs for all. Fails
  // when the journal cannot be written or synced (the entry is then not kept, and no part of its line
  // stays ahead of the next one); a full disk is `noSpace`.
  std::expected<void, FileSystemError> append(const Entry& entry);
  // Its record is in the history (given to the defaults, not necessarily on disk).
  void noteRecorded(const UUID& id);

  // The entries of `deviceID` whose file came as `sourceFilename` with `byteCount` bytes (newest first),
  // answered or not: what a resend of that file may be. The caller compares the bytes.
  std::vector<ResendCandidate> resendCandidates(const std::string& deviceID,
                                                const std::string& sourceFilename,
                                                std::uint64_t byteCount) const;
  // The entry of `id`, if still held.
  std::optional<Entry> entry(const UUID& id) const;

  // The entries recorded (their records given to the defaults) and older than the newest
  // `resendCandidatesPerDevice` of their device: droppable once the defaults holding those records are
  // on disk.
  std::vector<UUID> settled() const;
  std::size_t settledCount() const;
  // Drops `ids` and rewrites the journal with what is left (atomically), also dropping unrecorded
  // entries beyond the newest `resendCandidatesPerDevice` of their device whose file is not in place
  // (their install failed: no record will come). Call only after the defaults were flushed with the
  // records of `ids` in them.
  std::expected<void, FileSystemError> forget(const std::vector<UUID>& ids);
  // Drops everything (the history was cleared).
  void clear();

 private:
  struct Held {
    Entry entry;
    bool recorded = false;
  };
  // The entries of `held_` older than the newest `resendCandidatesPerDevice` of their device. Requires
  // `mutex_`.
  std::vector<bool> beyondCandidatesUnlocked() const REQUIRES(mutex_);
  // Opens the file for appending when it is not open. Requires `mutex_`.
  std::expected<void, FileSystemError> openUnlocked() REQUIRES(mutex_);
  // Writes `held_` whole in place of the file, once no sync is in flight (it waits for that on `mutex_`).
  std::expected<void, FileSystemError> rewriteUnlocked() REQUIRES(mutex_);
  // Cuts the file back to `length` bytes. Requires `mutex_`.
  std::expected<void, FileSystemError> truncateUnlocked(std::uint64_t length) REQUIRES(mutex_);

  std::filesystem::path file_;
  mutable Mutex mutex_;
  std::condition_variable_any synced_;
  std::vector<Held> held_ GUARDED_BY(mutex_);  // in journal order
  // Guarded by mutex_, but synced without it: its descriptor is stable while `syncing_`.
  FileHandle handle_;
  std::uint64_t writtenLines_ GUARDED_BY(mutex_) = 0;
  std::uint64_t syncedLines_ GUARDED_BY(mutex_) = 0;
  bool syncing_ GUARDED_BY(mutex_) = false;
  // Where a line that could not be written whole begins, while it is still in the file (cutting it back
  // failed too, or a kill left it and the start could not rewrite the file).
  std::optional<std::uint64_t> tornFrom_ GUARDED_BY(mutex_);
};

}  // namespace kelmora
