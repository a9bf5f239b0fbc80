#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Shared/Versions/ShootingReviewRecord.hpp"

namespace kelmora {

class NotificationCenter;
struct PortableShootingReview;

// The process-wide review marks: one `ShootingReviewRecord` per photo identifier (a photo's ID and its
// aliases), in memory and in "shooting-photo-flags.json" ({"version", "favourite", "userDeleted",
// "photos"}) in the application's data folder.
//
// Threads and locks: every operation may run on any thread. `lock_` guards the marks and is the
// innermost lock of the program (callers may hold theirs while they call in); no file write, no
// notification and no call out happens while it is held. Each change is numbered under the lock;
// writes run on the serial queue "app.kelmora.mac.shooting-review", one at a time, each copying the
// marks under the lock when it starts, so a write never replaces the file with older marks than the
// last one wrote, and a burst of changes costs one copy of the marks. Review setters write 0.2 s
// after the last of a burst (the delay is a stored work item on the main queue, so that a test clock
// drives it); identity-level operations write at once. `DidChange` is posted on the main queue, always
// asynchronously, after the lock was released.
//
// Failure: the operations report nothing. A file that cannot be read, or holds rows that do not decode,
// loads what it can (bad rows skipped) and is kept aside ("<name>.unreadable-<time>") before the first
// write replaces it; when it cannot be kept aside nothing is written. Write failures are logged; the
// next change writes the whole store again.
//
// Lifetime: `shared()` lives until the process ends and writes at exit what is not on disk yet.
// Instances made with `make` do the same when destroyed.
class ShootingPhotoFlags : public std::enable_shared_from_this<ShootingPhotoFlags> {
 public:
  static constexpr std::string_view fileName = "shooting-photo-flags.json";
  static constexpr std::chrono::milliseconds kWriteDelay{200};

  // Posted (no object, no information) after every change of the marks; observers re-read what they need.
  struct DidChange {
    static constexpr std::string_view name = "kelmora.shootingReview.didChange";
  };

  // The contents of the file.
  struct Store {
    std::int64_t version = 2;
    std::set<std::string> favourite;    // an older format's favourites; a mirror of adopted picks
    std::set<std::string> userDeleted;  // identifiers the user deleted
    std::map<std::string, ShootingReviewRecord> photos;
    bool operator==(const Store&) const = default;
  };

  struct Options {
    std::filesystem::path file;
    // Where `DidChange` is posted; the application's centre when null. Must outlive the announcements
    // queued on the main queue.
    NotificationCenter* center = nullptr;
    std::chrono::steady_clock::duration writeDelay = kWriteDelay;
    // Runs after a change released the lock and before its write is scheduled (tests force
    // interleavings of concurrent callers here). Any thread.
    std::function<void(std::uint64_t generation)> beforeSchedule;
  };

  // Loads now on the calling thread; the folder is created if missing (a failure only makes writes fail).
  static std::shared_ptr<ShootingPhotoFlags> make(Options options);
  // The store over "<application data folder>/shooting-photo-flags.json".
  static ShootingPhotoFlags& shared();

  ~ShootingPhotoFlags();
  ShootingPhotoFlags(const ShootingPhotoFlags&) = delete;
  ShootingPhotoFlags& operator=(const ShootingPhotoFlags&) = delete;

  // True when the identifier is in the deleted set or its record says so.
  bool isUserDeleted(const std::string& id) const;
  // The stored record, or the blank record.
  ShootingReviewRecord record(const std::string& id) const;
  // The stored record, none when there is none.
  std::optional<ShootingReviewRecord> storedRecord(const std::string& id) const;
  Store snapshot() const;

  // The keys whose records changed after `serial` (a serial an earlier call returned; 0 before the
  // first), and the serial to ask with next time. `everything` when the changes asked for are no longer
  // all known (the marks were loaded since, or too many changed): the caller then looks at every key.
  struct Changes {
    std::uint64_t serial = 0;
    std::set<std::string> ids;
    bool everything = false;
  };
  Changes changesSince(std::uint64_t serial) const;

  // `ids` are the alias keys of ONE photo: the first that has a record gives the base, the change is
  // applied (rating clamped to 0...5, pick clears reject), and that record is written under every key
  // (a key keeps its own moved bookmark when the base has none). Empty keys are dropped; with none left
  // nothing happens. Debounced write, then `DidChange`.
  void setPick(const std::set<std::string>& ids, bool value);
  void setReject(const std::set<std::string>& ids, bool value);
  void setRating(const std::set<std::string>& ids, std::int64_t value);
  void setColor(const std::set<std::string>& ids, std::optional<ShootingColorTag> value);

  // Each key: pick false, userDeleted true, the rest kept; added to the deleted set. Immediate write and
  // `DidChange`, also for an empty set.
  void markUserDeleted(const std::set<std::string>& ids);
  // The key's record becomes the review (bookmark kept); the deleted and favourite sets follow the
  // review. Immediate write, no notification. An empty key does nothing.
  void adoptPortable(const std::string& id, const PortableShootingReview& review);
  // Drops the keys' records and set entries. Immediate write and `DidChange` unless no non-empty key
  // was given.
  void forget(const std::set<std::string>& ids);

  // Writes the current marks now, on the calling thread, unless every change is on disk already, and
  // returns once they are (or the write failed). Cancels the pending debounced write. For exit and for
  // tests.
  void flushNow();

  const std::filesystem::path& fileURL() const { return options_.file; }
  // The queue that runs the writes (tests drain it).
  const DispatchQueue& persistQueue() const { return persistQueue_; }

 private:
  explicit ShootingPhotoFlags(Options options);
  void load();
  void mutate(const std::set<std::string>& ids, const std::function<void(ShootingReviewRecord&)>& change);
  void schedule(std::uint64_t generation);
  void flush(std::uint64_t generation);
  // Copies the marks and writes them, unless a write already took every change. Persist queue or exit.
  void writeLatest();
  void notifyChange();

  Options options_;
  DispatchQueue persistQueue_;

  mutable std::mutex lock_;  // guards the five below
  Store store_;
  std::uint64_t generation_ = 0;  // counts the changes of store_
  // The keys changed, by serial, newest last; changes up to `changeFloor_` are no longer listed.
  static constexpr std::size_t kChangeLogLimit = 65'536;
  void noteChangedUnlocked(const std::string& id);
  std::deque<std::pair<std::uint64_t, std::string>> changeLog_;
  std::uint64_t changeSerial_ = 0;
  std::uint64_t changeFloor_ = 0;

  std::mutex pendingLock_;  // guards the three below
  DispatchWorkItem persistItem_;
  std::uint64_t pendingGeneration_ = 0;    // the change the debounced write waits for; 0 when none
  std::uint64_t submittedGeneration_ = 0;  // newest change whose write is pending or on the queue

  std::mutex writeLock_;                 // one write at a time, taken before lock_; guards the two below
  std::uint64_t writtenGeneration_ = 0;  // the newest change on disk (or whose write failed)
  bool keepFileAside_ = false;
};

}  // namespace kelmora
