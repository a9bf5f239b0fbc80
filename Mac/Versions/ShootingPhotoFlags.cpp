/*
 * Keeps the review marks of shooting photos in memory, keyed by identifier, and writes them as one
 * JSON file. A change edits the store under `lock_`, takes a new generation and asks for a write:
 * mark edits wait out a delay that a newer edit restarts, while deleting, adopting and forgetting
 * queue the write at once. Both ways end in writeLatest, which copies the newest store and does
 * nothing when its generation was already taken. Readers get copies, or ask changesSince which
 * identifiers changed after a serial. Loading has to come first, because it replaces the whole
 * store and decides whether the old file is kept aside.
 */
#include "Mac/Versions/ShootingPhotoFlags.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

#include "Mac/Library/KelmoraLibraryLocation.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Versions/PortableShootingReview.hpp"

namespace kelmora {
namespace {

const Logger& flagsLog() {
  static const Logger log("app.kelmora.mac", "ReviewFlags");
  return log;
}

constexpr std::string_view kPersistQueueLabel = "app.kelmora.mac.shooting-review";

// Reads a set of identifiers; elements that are not text are left out and reported.
std::set<std::string> readIdentifierSet(const nlohmann::json& value, bool& lossy) {
  std::set<std::string> out;
  // `lossy` is only raised here, never lowered, so the caller can carry one flag through several
  // reads.
  if (!value.is_array()) {
    lossy = true;
    return out;
  }
  for (const auto& element : value) {
    if (element.is_string()) {
      out.insert(element.get<std::string>());
    } else {
      lossy = true;
    }
  }
  return out;
}

nlohmann::json encodeStore(const ShootingPhotoFlags::Store& store) {
  nlohmann::json file = nlohmann::json::object();
  file["version"] = store.version;
  // Both arrays are created even when they stay empty: load counts a missing key as loss and would
  // keep a good file aside.
  file["favourite"] = nlohmann::json::array();
  for (const auto& id : store.favourite) file["favourite"].push_back(id);
  file["userDeleted"] = nlohmann::json::array();
  for (const auto& id : store.userDeleted) file["userDeleted"].push_back(id);
  nlohmann::json photos = nlohmann::json::object();
  for (const auto& [id, record] : store.photos) to_json(photos[id], record);
  file["photos"] = std::move(photos);
  return file;
}

// An empty identifier would become a real key of the store, so the changes drop it first.
std::set<std::string> nonEmpty(const std::set<std::string>& ids) {
  std::set<std::string> out;
  for (const auto& id : ids) {
    if (!id.empty()) out.insert(id);
  }
  return out;
}

}  // namespace

ShootingPhotoFlags::ShootingPhotoFlags(Options options)
    : options_(std::move(options)), persistQueue_(DispatchQueue::serial(std::string(kPersistQueueLabel))) {}

// No owner is left at this point, so queued items that hold a weak pointer do nothing. The last
// write therefore runs here, on the thread that lets go of the flags.
ShootingPhotoFlags::~ShootingPhotoFlags() {
  flushNow();  // writes only what no write took yet
}

std::shared_ptr<ShootingPhotoFlags> ShootingPhotoFlags::make(Options options) {
  std::shared_ptr<ShootingPhotoFlags> flags(new ShootingPhotoFlags(std::move(options)));
  // A folder that cannot be made fails the flags' write, which logs it; the flags stay in memory and go
  // with the next change's write.
  (void)FileSystem::createDirectories(flags->options_.file.parent_path());
  // Loading cannot move into the constructor: it may schedule a write, which needs weak_from_this,
  // and that works only once a shared_ptr owns the object.
  flags->load();
  return flags;
}

ShootingPhotoFlags& ShootingPhotoFlags::shared() {
  // Never destroyed: work items of the persist queue may still reach it while the process exits.
  static std::shared_ptr<ShootingPhotoFlags>* flags = new std::shared_ptr<ShootingPhotoFlags>([] {
    Options options;
    options.file = KelmoraLibraryLocation::applicationSupportDirectory() / fileName;
    auto made = make(std::move(options));
    // Marks set within the last moment before quitting are still waiting for their debounce, or for a
    // write the stopped pool dropped. Nothing else is written at exit: the process is tearing down, and
    // a store whose changes are all on disk has nothing to lose.
    std::atexit([] { (**flags).flushNow(); });
    return made;
  }());
  return **flags;
}

void ShootingPhotoFlags::load() {
  auto text = FileSystem::readTextFile(options_.file);
  if (!text) {
    // A missing file is an ordinary first start with an empty store. Any other error means that
    // marks may exist which could not be read, so the file must not simply be overwritten.
    if (text.error() != FileSystemError::notFound) {
      keepFileAside_ = true;
      flagsLog().error("FLAGS unreadable; kept aside before the next write",
                       {logPublic("error", toString(text.error()))});
    }
    return;
  }
  auto parsed = parseJsonText(*text);
  if (!parsed || !parsed->is_object()) {
    keepFileAside_ = true;
    flagsLog().error("FLAGS does not decode; kept aside before the next write");
    return;
  }

  // Whatever decodes is taken in; anything else keeps the file aside so that its marks stay at hand.
  Store loaded;
  bool lossy = false;
  const auto& object = *parsed;
  if (auto it = object.find("version"); it != object.end()) {
    if (auto version = decodeJsonValue<std::int64_t>(*it)) {
      loaded.version = *version;
    } else {
      lossy = true;
    }
  } else {
    lossy = true;
  }
  auto readSet = [&](const char* key) {
    auto it = object.find(key);
    if (it == object.end()) {
      lossy = true;
      return std::set<std::string>{};
    }
    return readIdentifierSet(*it, lossy);
  };
  loaded.favourite = readSet("favourite");
  loaded.userDeleted = readSet("userDeleted");
  std::size_t skipped = 0;
  if (auto it = object.find("photos"); it != object.end() && it->is_object()) {
    for (const auto& [id, value] : it->items()) {
      // Records are decoded one by one, so a damaged one costs only itself.
      if (auto record = decodeJsonValue<ShootingReviewRecord>(value)) {
        loaded.photos.emplace(id, std::move(*record));
      } else {
        ++skipped;
      }
    }
  } else {
    lossy = true;
  }
  if (skipped > 0 || lossy) {
    keepFileAside_ = true;
    flagsLog().error("FLAGS partly decoded; kept aside before the next write",
                     {logPublic("skipped", static_cast<std::int64_t>(skipped))});
  }

  bool changed = false;
  // The two identifier lists are folded into the records. A favourite "a" without a record gets
  // one with pick set; one that is already picked changes nothing, so a start with nothing to fold
  // writes nothing.
  for (const auto& id : loaded.favourite) {
    auto it = loaded.photos.find(id);
    if (it != loaded.photos.end() && it->second.pick) continue;
    auto& record = loaded.photos[id];
    record.pick = true;
    changed = true;
  }
  for (const auto& id : loaded.userDeleted) {
    auto it = loaded.photos.find(id);
    if (it != loaded.photos.end() && it->second.userDeleted) continue;
    auto& record = loaded.photos[id];
    // This runs after the favourites: an identifier in both lists that had no record was just
    // picked above and ends here unpicked and deleted.
    record.pick = false;
    record.userDeleted = true;
    changed = true;
  }
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(lock_);
    store_ = std::move(loaded);
    // The floor rises with the serial, so a serial handed out before the load lies below it and
    // its holder is told that everything changed. From 0 both become 1, and 0 < 1.
    changeFloor_ = changeSerial_ = changeSerial_ + 1;
    changeLog_.clear();
    if (!changed) return;
    store_.version = 2;
    // The records now carry these picks. The userDeleted list stays, as isUserDeleted also reads
    // it.
    store_.favourite.clear();
    generation = ++generation_;
  }
  schedule(generation);
}

bool ShootingPhotoFlags::isUserDeleted(const std::string& id) const {
  std::lock_guard guard(lock_);
  if (store_.userDeleted.contains(id)) return true;
  auto it = store_.photos.find(id);
  return it != store_.photos.end() && it->second.userDeleted;
}

ShootingReviewRecord ShootingPhotoFlags::record(const std::string& id) const {
  // An unknown photo and one with a blank record look alike here; storedRecord tells them apart.
  return storedRecord(id).value_or(ShootingReviewRecord::blank());
}

std::optional<ShootingReviewRecord> ShootingPhotoFlags::storedRecord(const std::string& id) const {
  std::lock_guard guard(lock_);
  auto it = store_.photos.find(id);
  if (it == store_.photos.end()) return std::nullopt;
  return it->second;
}

ShootingPhotoFlags::Store ShootingPhotoFlags::snapshot() const {
  std::lock_guard guard(lock_);
  return store_;
}

ShootingPhotoFlags::Changes ShootingPhotoFlags::changesSince(std::uint64_t serial) const {
  std::lock_guard guard(lock_);
  Changes changes;
  // Read under the same lock as the log, so a caller that passes this serial back next time misses
  // no change in between.
  changes.serial = changeSerial_;
  if (serial < changeFloor_) {
    changes.everything = true;
    return changes;
  }
  // Walks from the newest entry back and stops at the first one already seen. With the log (5, a),
  // (6, b), (7, a), a caller at 5 gets a and b once each, and the serial 7.
  for (auto it = changeLog_.rbegin(); it != changeLog_.rend() && it->first > serial; ++it) {
    changes.ids.insert(it->second);
  }
  return changes;
}

// The caller holds `lock_`, so the store and the log change together.
void ShootingPhotoFlags::noteChangedUnlocked(const std::string& id) {
  changeLog_.emplace_back(++changeSerial_, id);
  if (changeLog_.size() > kChangeLogLimit) {
    // The floor becomes the serial of the dropped entry: when 5 is dropped, a caller at 5 has
    // already seen it and can still be served from 6 on, while one at 4 needs everything.
    changeFloor_ = changeLog_.front().first;
    changeLog_.pop_front();
  }
}

void ShootingPhotoFlags::setPick(const std::set<std::string>& ids, bool value) {
  mutate(ids, [value](ShootingReviewRecord& r) {
    r.pick = value;
    if (value) r.reject = false;
  });
}

void ShootingPhotoFlags::setReject(const std::set<std::string>& ids, bool value) {
  mutate(ids, [value](ShootingReviewRecord& r) {
    r.reject = value;
    // The pick has to go here: mutate lets a pick win over a reject, so a photo still picked would
    // lose the reject just set.
    if (value) r.pick = false;
  });
}

void ShootingPhotoFlags::setRating(const std::set<std::string>& ids, std::int64_t value) {
  // mutate limits the value to 0 through 5, so 7 is stored as 5 and -1 as 0.
  mutate(ids, [value](ShootingReviewRecord& r) { r.rating = value; });
}

void ShootingPhotoFlags::setColor(const std::set<std::string>& ids, std::optional<ShootingColorTag> value) {
  mutate(ids, [value](ShootingReviewRecord& r) { r.colorTag = value; });
}

// Applies one change to a group of photos and leaves them with the same marks. The change runs
// once, on a base record, and the result is stored under each identifier.
void ShootingPhotoFlags::mutate(const std::set<std::string>& ids,
                                const std::function<void(ShootingReviewRecord&)>& change) {
  const auto keys = nonEmpty(ids);
  if (keys.empty()) return;
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(lock_);
    ShootingReviewRecord base;
    // The base is the first existing record in identifier order. If "a" has none and "b" is rated
    // 3, picking both leaves both picked and rated 3.
    for (const auto& key : keys) {
      if (auto it = store_.photos.find(key); it != store_.photos.end()) {
        base = it->second;
        break;
      }
    }
    change(base);
    base.rating = std::clamp<std::int64_t>(base.rating, 0, 5);
    if (base.pick) base.reject = false;
    for (const auto& key : keys) {
      ShootingReviewRecord record = base;
      // The moved bookmark belongs to the single photo: when the base has none, each photo keeps
      // its own instead of losing it.
      if (!base.movedBookmark) {
        auto it = store_.photos.find(key);
        record.movedBookmark = it != store_.photos.end() ? it->second.movedBookmark : std::nullopt;
      }
      if (record.userDeleted) store_.userDeleted.insert(key);
      store_.photos[key] = std::move(record);
      noteChangedUnlocked(key);
    }
    generation = ++generation_;
  }
  // Called after `lock_` is released, so the hook may read the flags without a deadlock.
  if (options_.beforeSchedule) options_.beforeSchedule(generation);
  schedule(generation);
  notifyChange();
}

void ShootingPhotoFlags::markUserDeleted(const std::set<std::string>& ids) {
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(lock_);
    for (const auto& id : nonEmpty(ids)) {
      // An unknown photo gets a record here; an existing one keeps its rating and colour.
      auto& record = store_.photos[id];
      record.pick = false;
      record.userDeleted = true;
      store_.userDeleted.insert(id);
      noteChangedUnlocked(id);
    }
    generation = ++generation_;
  }
  if (options_.beforeSchedule) options_.beforeSchedule(generation);
  // Queued without the delay that mark edits wait out.
  flush(generation);
  notifyChange();
}

void ShootingPhotoFlags::adoptPortable(const std::string& id, const PortableShootingReview& review) {
  if (id.empty()) return;
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(lock_);
    std::optional<ShootingReviewRecord> existing;
    if (auto it = store_.photos.find(id); it != store_.photos.end()) existing = it->second;
    // The previous record is handed over as well, so the merge can take it into account.
    store_.photos[id] = ShootingReviewRecord::adopting(review, existing);
    noteChangedUnlocked(id);
    if (review.userDeleted) {
      store_.userDeleted.insert(id);
    } else {
      // Erasing matters as much as inserting: an identifier left in the list would still count as
      // deleted in isUserDeleted, whatever its record says.
      store_.userDeleted.erase(id);
    }
    if (review.pick) {
      store_.favourite.insert(id);
    } else {
      store_.favourite.erase(id);
    }
    generation = ++generation_;
  }
  if (options_.beforeSchedule) options_.beforeSchedule(generation);
  flush(generation);
}

void ShootingPhotoFlags::forget(const std::set<std::string>& ids) {
  const auto keys = nonEmpty(ids);
  if (keys.empty()) return;
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(lock_);
    for (const auto& id : keys) {
      // All three places are cleared, because the next load would build a new record from an
      // identifier left in either list.
      store_.photos.erase(id);
      store_.userDeleted.erase(id);
      store_.favourite.erase(id);
      // The identifier is logged although its record is gone, so that readers of changesSince
      // learn of the removal.
      noteChangedUnlocked(id);
    }
    generation = ++generation_;
  }
  if (options_.beforeSchedule) options_.beforeSchedule(generation);
  flush(generation);
  notifyChange();
}

// Writes on the calling thread and returns when done, after waiting for any write already under
// way. The delayed item is cancelled first, as this write covers its changes.
void ShootingPhotoFlags::flushNow() {
  {
    std::lock_guard guard(pendingLock_);
    persistItem_.cancel();
    persistItem_ = {};
    pendingGeneration_ = 0;
  }
  writeLatest();
}

void ShootingPhotoFlags::schedule(std::uint64_t generation) {
  std::lock_guard guard(pendingLock_);
  // A caller that lost the race to a newer change: that change's write takes this one along.
  if (generation <= submittedGeneration_) return;
  // Replacing the waiting item restarts the delay, so a burst of edits ends in one write after the
  // last of them.
  persistItem_.cancel();
  pendingGeneration_ = submittedGeneration_ = generation;
  std::weak_ptr<ShootingPhotoFlags> weak = weak_from_this();
  DispatchWorkItem item([weak, generation] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard inner(self->pendingLock_);
      // Cancelling cannot stop an item that has already begun, so a newer change may have put its
      // own item here meanwhile. Only the item's own generation is cleared, or the newer one would
      // no longer count as waiting.
      if (self->pendingGeneration_ == generation) {
        self->pendingGeneration_ = 0;
        self->persistItem_ = {};
      }
    }
    // The delay runs on the main queue, but the file work moves to the persist queue.
    self->persistQueue_.async([weak] {
      if (auto owner = weak.lock()) owner->writeLatest();
    });
  });
  persistItem_ = item;
  DispatchQueue::main().asyncAfter(options_.writeDelay, item);
}

void ShootingPhotoFlags::flush(std::uint64_t generation) {
  {
    std::lock_guard guard(pendingLock_);
    // Read before it is cleared, because cancelling a waiting item obliges this call to queue a
    // write itself. If change 7 waits and 6 is flushed, the item of 7 is gone, and the write
    // queued here takes both.
    const bool pending = pendingGeneration_ != 0;
    persistItem_.cancel();
    persistItem_ = {};
    pendingGeneration_ = 0;
    // Nothing waits and a newer change's write is already on its way: it takes this one along.
    if (!pending && generation <= submittedGeneration_) return;
    submittedGeneration_ = std::max(submittedGeneration_, generation);
  }
  std::weak_ptr<ShootingPhotoFlags> weak = weak_from_this();
  persistQueue_.async([weak] {
    if (auto owner = weak.lock()) owner->writeLatest();
  });
}

void ShootingPhotoFlags::writeLatest() {
  // One write at a time. The marks are copied when the write runs, not at each change: a burst of
  // changes costs one copy, and every write holds everything changed before it started, so a write
  // never follows a newer one with older marks.
  std::lock_guard guard(writeLock_);
  Store snapshot;
  std::uint64_t generation = 0;
  {
    std::lock_guard marks(lock_);
    // Several queued writes may follow one burst; the first takes the newest generation and the
    // rest stop here.
    if (generation_ <= writtenGeneration_) return;  // an earlier write already took these changes
    snapshot = store_;
    generation = generation_;
  }
  if (keepFileAside_) {
    auto kept = FileSystem::keepAside(options_.file);
    if (!kept && kept.error() != FileSystemError::notFound) {
      // Writing now would destroy the marks we could not read.
      flagsLog().error("FLAGS not written: unreadable file could not be kept aside",
                       {logPublic("error", toString(kept.error()))});
      return;
    }
    if (kept) flagsLog().notice("FLAGS kept aside", {logPrivate("path", kept->string())});
    keepFileAside_ = false;
  }
  // Set only after the old file is out of the way: the return above leaves the generation open, so
  // a later flushNow tries again even without a new change.
  writtenGeneration_ = generation;
  auto text = writeJsonText(encodeStore(snapshot));
  if (!text) {
    flagsLog().error("FLAGS not encoded");
    return;
  }
  if (auto written = FileSystem::writeAtomically(options_.file, *text); !written) {
    flagsLog().error("FLAGS write failed", {logPublic("error", toString(written.error()))});
  }
}

// Posted from the main queue after the change is in the store. The item holds only the centre's
// address, so a centre given in the options must outlive it.
void ShootingPhotoFlags::notifyChange() {
  NotificationCenter* center = options_.center ? options_.center : &NotificationCenter::shared();
  DispatchQueue::main().async([center] { center->post(DidChange{}); });
}

}  // namespace kelmora
