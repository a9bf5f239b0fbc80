#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Observation/Signal.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/SaveToFolder/ShootingTransferRecords.hpp"

namespace kelmora {

// The computer's list of every photo a save-to-folder session claimed or received, one row per photo
// and destination (identity, destination computer, destination folder), kept in
// "shooting-transfer-ledger.json" (a JSON array of rows, oldest first) in the application's data folder.
// It alone decides whether a photo is already here, so that a restart never downloads a received
// photo again.
//
// Threads and locks: every operation may run on any thread. `lock_` guards the rows; each change is
// durable before the call returns. A granted claim, which must be on disk before its photo is moved into
// place (a restart takes a killed commit up by it), is appended as one line to "<name>.claims" and synced,
// instead of a write of the whole file; the next write of the file takes it in and empties that journal.
// Each line names the file it follows (inode, time and size), so a line the file already took in before a
// crash emptied the journal is never replayed over the file. Writes of the whole file are group commits: one
// caller at a time writes a snapshot of every row with `lock_` released, and the callers whose changes
// arrived meanwhile wait for the next write, which takes them all at once, so concurrent transports share a
// write instead of queueing one each. Each row's encoded text is kept, so a write re-encodes only the rows
// that changed. Lock order: the ledger's lock, then the review flags' (asked whether the user deleted a
// photo); code that holds the flags' lock must not call in. Receipt observers run on the main queue after the
// lock was released, so they may call back in.
//
// Failure: operations report nothing. A file that cannot be read, or holds rows that do not decode,
// loads the rows it can and is kept aside ("<name>.unreadable-<time>") before the first write; when it
// cannot be kept aside nothing is written. Write failures are logged; the rows in memory stay and the
// next change writes them all again.
class ShootingTransferLedger {
 public:
  static constexpr std::string_view fileName = "shooting-transfer-ledger.json";
  // Rows that are not received beyond this many are dropped, oldest first; received rows never are.
  static constexpr std::size_t kMaxTransientRows = 4000;
  // The journal of claims beside the file: the file's name with this suffix.
  static constexpr std::string_view claimsSuffix = ".claims";

  struct ClaimResult {
    enum class Kind { denied, granted, alreadyReceived };
    Kind kind = Kind::granted;
    std::string existing;  // denied: the case name of the transport that holds the photo

    static ClaimResult denied(std::string existing) { return {Kind::denied, std::move(existing)}; }
    static ClaimResult granted() { return {Kind::granted, {}}; }
    static ClaimResult alreadyReceived() { return {Kind::alreadyReceived, {}}; }
    bool operator==(const ClaimResult&) const = default;
  };

  struct Claim {
    UUID sessionID;
    std::string identity;
    std::string destinationMacID;
    std::string destinationID;
    ShootingTransport transport = ShootingTransport::foreground;
    std::optional<std::string> sourceFilename;
    std::optional<Date> sourceCreationDate;
    std::optional<std::int64_t> sourceFileSize;
  };

  struct Options {
    std::filesystem::path file;
    // Whether the user deleted the photo with this identity; the process-wide review flags when empty.
    // Called with the ledger's lock held.
    std::function<bool(const std::string& identity)> isUserDeleted;
    std::size_t maxTransientRows = kMaxTransientRows;
  };

  // Loads now on the calling thread; the folder is created if missing (a failure only makes writes fail).
  explicit ShootingTransferLedger(Options options);
  // The ledger beside "shooting-sessions.json" in the application's data folder; lives until exit.
  static ShootingTransferLedger& shared();

  ShootingTransferLedger(const ShootingTransferLedger&) = delete;
  ShootingTransferLedger& operator=(const ShootingTransferLedger&) = delete;

  // Tells `observer` of every receipt once it is on disk, on the main queue, for as long as the
  // subscription lives. Any number of observers; each gets every receipt.
  [[nodiscard]] Subscription onReceiptPersisted(std::function<void(const ShootingTransferRecord&)> observer);

  // The rows of one session, in ledger order.
  std::vector<ShootingTransferRecord> records(const UUID& sessionID) const;
  // Every row, in ledger order.
  std::vector<ShootingTransferRecord> allRecords() const;
  // The identity of the first received row saved exactly at `path`; none when there is none.
  std::optional<std::string> sourceIdentity(std::string_view path) const;
  // True when the user deleted the identity, or a received row has this key.
  bool alreadyReceived(const std::string& identity, const std::string& destinationMacID,
                       const std::string& destinationID) const;

  // Grants the photo to the claiming transport unless it was received (or deleted by the user), or
  // another transport is transferring it. A granted claim leaves a `transferring` row, durable in the
  // claims journal before this returns; any other answer changes nothing and writes nothing.
  ClaimResult claim(const Claim& claim);
  // Stores a copy of `record` as received (replacing the claim of its key), writes the file, then tells
  // the receipt observers.
  void markReceived(const ShootingTransferRecord& record);
  // Turns the key's `transferring` row into a failure with `reason`; a received row stays. Writes the
  // file whether or not a row was found.
  void failClaim(const std::string& identity, const std::string& destinationMacID,
                 const std::string& destinationID, const std::string& reason);

  // Received rows saved somewhere, in the order a completed session is reviewed: ascending by transfer
  // time, else creation time, else the distant past; equal times keep ledger order.
  static std::vector<ShootingTransferRecord> reviewOrdered(const std::vector<ShootingTransferRecord>& rows);

  const std::filesystem::path& fileURL() const { return options_.file; }

 private:
  void load();
  // Replays the journal lines that follow the file as it is now; the rest are skipped.
  void replayClaimsUnlocked();
  // Appends the row to the claims journal and syncs it; false when that failed (the whole file is then
  // written instead).
  bool journalClaimUnlocked(const ShootingTransferRecord& row);
  std::filesystem::path claimsFile() const;
  void storeUnlocked(ShootingTransferRecord record);
  void trimTransientClaimsUnlocked();
  // Returns once a write that holds every change made so far has finished (or failed); `guard` holds
  // `lock_` and is released while this caller writes or waits for another's write.
  void persistUnlocked(std::unique_lock<std::mutex>& guard);
  // The file's text, reusing the encoded text of rows that did not change; none when a row fails.
  std::optional<std::string> encodedFileUnlocked();
  bool isUserDeletedUnlocked(const std::string& identity) const;

  Options options_;
  // Shared with the deliveries queued on the main queue, which may outlive the ledger.
  std::shared_ptr<Signal<const ShootingTransferRecord&>> receipts_ =
      std::make_shared<Signal<const ShootingTransferRecord&>>();

  mutable std::mutex lock_;  // guards the members below
  std::vector<ShootingTransferRecord> records_;
  std::vector<std::string> encoded_;  // each row's JSON text, beside it; empty until encoded again
  bool keepFileAside_ = false;        // the file held rows we could not take in
  std::uint64_t changes_ = 0;         // changes made so far, counted
  std::uint64_t persisted_ = 0;       // changes that a finished write covered
  bool writing_ = false;              // a caller is writing the file with `lock_` released
  std::string fileIdentity_;          // the file the journal's lines follow, as they name it
  bool journalCreated_ = false;       // the journal's folder entry is known to be on disk
  bool lastWriteFailed_ = false;      // rows in memory are on neither the file nor the journal
  std::condition_variable writeFinished_;
};

}  // namespace kelmora
