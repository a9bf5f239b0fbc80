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
  file["favourite"] = nlohmann::json::array();
  for (const auto& id : store.favourite) file["favourite"].push_back(id);
  file["userDeleted"] = nlohmann::json::array();
  for (const auto& id : store.userDeleted) file["userDeleted"].push_back(id);
  nlohmann::json photos = nlohmann::json::object();
  for (const auto& [id, record] : store.photos) to_json(photos[id], record);
  file["photos"] = std::move(photos);
  return file;
}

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

ShootingPhotoFlags::~ShootingPhotoFlags() {
  bool pending = false;
  {
    std::lock_guard guard(pendingLock_);
    pending = static_cast<bool>(pendingSnapshot_);
  }
  if (pending) flushNow();
}

std::shared_ptr<ShootingPhotoFlags> ShootingPhotoFlags::make(Options options) {
  std::shared_ptr<ShootingPhotoFlags> flags(new ShootingPhotoFlags(std::move(options)));
  (void)FileSystem::createDirectories(flags->options_.file.parent_path());
  flags->load();
  return flags;
}

ShootingPhotoFlags& ShootingPhotoFlags::shared() {
  // Never destroyed: work items of the persist queue may still reach it while the process exits.
  static std::shared_ptr<ShootingPhotoFlags>* flags = new std::shared_ptr<ShootingPhotoFlags>([] {
    Options options;
    options.file = KelmoraLibraryLocation::applicationSupportDirectory() / fileName;
    auto made = make(std::move(options));
    // Marks set within the last moment before quitting are still waiting for their debounce. Nothing
    // else is written at exit: the process is tearing down, and a store with nothing pending has
    // nothing to lose.
    std::atexit([] {
      auto& store = **flags;
      bool pending = false;
      {
        std::lock_guard guard(store.pendingLock_);
        pending = static_cast<bool>(store.pendingSnapshot_);
      }
      if (pending) store.flushNow();
    });
    return made;
  }());
  return **flags;
}

void ShootingPhotoFlags::load() {
  auto text = FileSystem::readTextFile(options_.file);
  if (!text) {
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
    record.pick = false;
    record.userDeleted = true;
    changed = true;
  }
  Numbered snapshot;
  {
    std::lock_guard guard(lock_);
    store_ = std::move(loaded);
    changeFloor_ = changeSerial_ = changeSerial_ + 1;
    changeLog_.clear();
    if (!changed) return;
    store_.version = 2;
    store_.favourite.clear();
    snapshot = takeSnapshotUnlocked();
  }
  schedule(std::move(snapshot));
}

bool ShootingPhotoFlags::isUserDeleted(const std::string& id) const {
  std::lock_guard guard(lock_);
  if (store_.userDeleted.contains(id)) return true;
  auto it = store_.photos.find(id);
  return it != store_.photos.end() && it->second.userDeleted;
}

ShootingReviewRecord ShootingPhotoFlags::record(const std::string& id) const {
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
  changes.serial = changeSerial_;
  if (serial < changeFloor_) {
    changes.everything = true;
    return changes;
  }
  for (auto it = changeLog_.rbegin(); it != changeLog_.rend() && it->first > serial; ++it) {
    changes.ids.insert(it->second);
  }
  return changes;
}

void ShootingPhotoFlags::noteChangedUnlocked(const std::string& id) {
  changeLog_.emplace_back(++changeSerial_, id);
  if (changeLog_.size() > kChangeLogLimit) {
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
    if (value) r.pick = false;
  });
}

void ShootingPhotoFlags::setRating(const std::set<std::string>& ids, std::int64_t value) {
  mutate(ids, [value](ShootingReviewRecord& r) { r.rating = value; });
}

void ShootingPhotoFlags::setColor(const std::set<std::string>& ids, std::optional<ShootingColorTag> value) {
  mutate(ids, [value](ShootingReviewRecord& r) { r.colorTag = value; });
}

void ShootingPhotoFlags::mutate(const std::set<std::string>& ids,
                                const std::function<void(ShootingReviewRecord&)>& change) {
  const auto keys = nonEmpty(ids);
  if (keys.empty()) return;
  Numbered snapshot;
  {
    std::lock_guard guard(lock_);
    ShootingReviewRecord base;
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
      if (!base.movedBookmark) {
        auto it = store_.photos.find(key);
        record.movedBookmark = it != store_.photos.end() ? it->second.movedBookmark : std::nullopt;
      }
      if (record.userDeleted) store_.userDeleted.insert(key);
      store_.photos[key] = std::move(record);
      noteChangedUnlocked(key);
    }
    snapshot = takeSnapshotUnlocked();
  }
  if (options_.beforeSchedule) options_.beforeSchedule(snapshot.generation);
  schedule(std::move(snapshot));
  notifyChange();
}

void ShootingPhotoFlags::markUserDeleted(const std::set<std::string>& ids) {
  Numbered snapshot;
  {
    std::lock_guard guard(lock_);
    for (const auto& id : nonEmpty(ids)) {
      auto& record = store_.photos[id];
      record.pick = false;
      record.userDeleted = true;
      store_.userDeleted.insert(id);
      noteChangedUnlocked(id);
    }
    snapshot = takeSnapshotUnlocked();
  }
  if (options_.beforeSchedule) options_.beforeSchedule(snapshot.generation);
  flush(std::move(snapshot));
  notifyChange();
}

void ShootingPhotoFlags::adoptPortable(const std::string& id, const PortableShootingReview& review) {
  if (id.empty()) return;
  Numbered snapshot;
  {
    std::lock_guard guard(lock_);
    std::optional<ShootingReviewRecord> existing;
    if (auto it = store_.photos.find(id); it != store_.photos.end()) existing = it->second;
    store_.photos[id] = ShootingReviewRecord::adopting(review, existing);
    noteChangedUnlocked(id);
    if (review.userDeleted) {
      store_.userDeleted.insert(id);
    } else {
      store_.userDeleted.erase(id);
    }
    if (review.pick) {
      store_.favourite.insert(id);
    } else {
      store_.favourite.erase(id);
    }
    snapshot = takeSnapshotUnlocked();
  }
  if (options_.beforeSchedule) options_.beforeSchedule(snapshot.generation);
  flush(std::move(snapshot));
}

void ShootingPhotoFlags::forget(const std::set<std::string>& ids) {
  const auto keys = nonEmpty(ids);
  if (keys.empty()) return;
  Numbered snapshot;
  {
    std::lock_guard guard(lock_);
    for (const auto& id : keys) {
      store_.photos.erase(id);
      store_.userDeleted.erase(id);
      store_.favourite.erase(id);
      noteChangedUnlocked(id);
    }
    snapshot = takeSnapshotUnlocked();
  }
  if (options_.beforeSchedule) options_.beforeSchedule(snapshot.generation);
  flush(std::move(snapshot));
  notifyChange();
}

void ShootingPhotoFlags::flushNow() {
  Numbered snapshot;
  {
    std::lock_guard guard(lock_);
    snapshot = takeSnapshotUnlocked();
  }
  {
    std::lock_guard guard(pendingLock_);
    persistItem_.cancel();
    persistItem_ = {};
    pendingSnapshot_.reset();
    submittedGeneration_ = std::max(submittedGeneration_, snapshot.generation);
  }
  write(snapshot);
}

ShootingPhotoFlags::Numbered ShootingPhotoFlags::takeSnapshotUnlocked() {
  return Numbered{store_, ++generation_};
}

void ShootingPhotoFlags::schedule(Numbered snapshot) {
  std::lock_guard guard(pendingLock_);
  // A caller that lost the race to a newer change: that change's write already holds this one.
  if (snapshot.generation <= submittedGeneration_) return;
  persistItem_.cancel();
  auto pending = std::make_shared<Numbered>(std::move(snapshot));
  pendingSnapshot_ = pending;
  submittedGeneration_ = pending->generation;
  std::weak_ptr<ShootingPhotoFlags> weak = weak_from_this();
  DispatchWorkItem item([weak, pending] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard inner(self->pendingLock_);
      if (self->pendingSnapshot_ == pending) {
        self->pendingSnapshot_.reset();
        self->persistItem_ = {};
      }
    }
    self->noteQueued(pending->generation);
    self->persistQueue_.async([weak, pending] {
      if (auto owner = weak.lock()) owner->write(*pending);
    });
  });
  persistItem_ = item;
  DispatchQueue::main().asyncAfter(options_.writeDelay, item);
}

void ShootingPhotoFlags::flush(Numbered snapshot) {
  std::shared_ptr<Numbered> chosen;
  {
    std::lock_guard guard(pendingLock_);
    if (pendingSnapshot_) {
      persistItem_.cancel();
      persistItem_ = {};
      chosen = std::move(pendingSnapshot_);
      pendingSnapshot_.reset();
      if (snapshot.generation > chosen->generation) chosen = std::make_shared<Numbered>(std::move(snapshot));
    } else if (snapshot.generation > submittedGeneration_) {
      chosen = std::make_shared<Numbered>(std::move(snapshot));
    } else {
      return;  // a newer snapshot is already on its way to the disk
    }
    submittedGeneration_ = std::max(submittedGeneration_, chosen->generation);
  }
  noteQueued(chosen->generation);
  std::weak_ptr<ShootingPhotoFlags> weak = weak_from_this();
  persistQueue_.async([weak, chosen] {
    if (auto owner = weak.lock()) owner->write(*chosen);
  });
}

void ShootingPhotoFlags::noteQueued(std::uint64_t generation) {
  auto queued = queuedGeneration_.load();
  while (queued < generation && !queuedGeneration_.compare_exchange_weak(queued, generation)) {
  }
}

void ShootingPhotoFlags::write(const Numbered& snapshot) {
  // A burst of immediate writes (the pull adopts review by review) costs one write of the newest.
  if (snapshot.generation < queuedGeneration_.load()) return;
  std::lock_guard guard(writeLock_);
  if (snapshot.generation <= writtenGeneration_) return;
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
  writtenGeneration_ = snapshot.generation;
  auto text = writeJsonText(encodeStore(snapshot.store));
  if (!text) {
    flagsLog().error("FLAGS not encoded");
    return;
  }
  if (auto written = FileSystem::writeAtomically(options_.file, *text); !written) {
    flagsLog().error("FLAGS write failed", {logPublic("error", toString(written.error()))});
  }
}

void ShootingPhotoFlags::notifyChange() {
  NotificationCenter* center = options_.center ? options_.center : &NotificationCenter::shared();
  DispatchQueue::main().async([center] { center->post(DidChange{}); });
}

}  // namespace kelmora
