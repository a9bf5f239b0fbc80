/*
 * Holds the sorted preset list in memory and writes it to the file in the background. Changes go
 * through upsert or remove to persist, which publishes the list, parks a copy in a shared pending
 * slot and queues a write. The queued task and flushNow both empty that slot through writePending,
 * so whichever comes first writes the list. Reloading waits for the queue first, and a file that
 * could not be read blocks writing until it has been moved aside.
 */
#include "Mac/Presets/ShootingPresetStore.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Mac/Foundation/L.hpp"
#include "Mac/Presets/ShootingPresetFileStorage.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Presets/ShootingPresetEngine.hpp"
#include "Shared/Text/TextCollator.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// The collation locale of the session, as POSIX names it ("de_DE.UTF-8" gives "de_DE").
std::string sessionLocale() {
  // The first variable that is set and not empty decides, in the POSIX order of precedence. "C" or
  // "POSIX" ends the search too, without trying the next variable.
  for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string locale(value);
    // Without a "." or "@" the whole value is kept; "de_DE@euro" gives "de_DE".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") return {};
    return locale;
  }
  return {};
}

}  // namespace

// The local static is initialised once even when several threads arrive together. The exit handler
// can capture nothing, so it reaches the store through this function again.
ShootingPresetStore& ShootingPresetStore::shared() {
  // Never destroyed: a write may still be queued while the process exits.
  static auto* store = [] {
    auto* made = new ShootingPresetStore();
    // A change made just before quitting may still wait on the queue, which stops starting work at
    // exit: it is written here instead.
    std::atexit([] { shared().flushNow(); });
    return made;
  }();
  return *store;
}

ShootingPresetStore::CopyName ShootingPresetStore::defaultCopyName() {
  return [](std::string_view name) {
    return L::format("shooting.presets.copyName", {CatalogArgument(std::string(name))});
  };
}

ShootingPresetStore::ShootingPresetStore(std::optional<std::filesystem::path> file, CopyName copyName,
                                         std::string localeID, std::optional<DispatchQueue> writes)
    : file_(file ? std::move(*file) : ShootingPresetFileStorage::defaultLocation()),
      copyName_(std::move(copyName)),
      collator_(std::make_unique<TextCollator>(localeID.empty() ? sessionLocale() : localeID,
                                               CollationOptions{CollationStrength::accents, false})),
      queue_(writes ? std::move(*writes) : DispatchQueue::serial("app.kelmora.shooting-presets")) {
  // Runs in the body because it needs the file path, the queue and the collator to be in place.
  reload();
}

ShootingPresetStore::~ShootingPresetStore() {
  waitForWrites();
}

// An empty task on the serial queue returns once everything queued before it has finished. Calling
// this from a task on that queue would make it wait for itself.
void ShootingPresetStore::waitForWrites() const {
  queue_.sync([] {});
}

// Writes on the calling thread, without relying on the queue.
void ShootingPresetStore::flushNow() const {
  writePending(*pending_, file_);
}

// `writing` is held from taking the list until the save ends, so an older list cannot land on disk
// after a newer one. `lock` is held just for the exchange, so persist can park a newer list while
// the disk is busy.
void ShootingPresetStore::writePending(PendingWrite& pending, const std::filesystem::path& file) {
  std::lock_guard writing(pending.writing);
  std::optional<std::vector<ShootingPreset>> list;
  {
    std::lock_guard guard(pending.lock);
    // Leaves the slot empty. If three changes are queued before the first task runs, that task
    // writes the newest list and the other two find nothing to do.
    list = std::exchange(pending.list, std::nullopt);
  }
  // Failures are not reported: the list keeps the change and the file its last complete content.
  if (list) (void)ShootingPresetFileStorage::save(file, *list);
}

// Stable, so presets whose names the collator treats as equal keep their relative order.
void ShootingPresetStore::sortByName(std::vector<ShootingPreset>& list) const {
  std::stable_sort(list.begin(), list.end(),
                   [this](const auto& a, const auto& b) { return collator_->less(a.name, b.name); });
}

void ShootingPresetStore::reload() {
  // A write still queued would otherwise be missed, and the older file content would replace the
  // newer list.
  waitForWrites();
  auto loaded = ShootingPresetFileStorage::load(file_);
  // A reload that finds nothing to move keeps an earlier notice: the user has not seen it yet.
  if (loaded.keptAside) keptAside_.set(loaded.keptAside);
  unreadableInPlace_ = loaded.unreadableInPlace;
  sortByName(loaded.presets);
  presets_.set(std::move(loaded.presets));
}

// Returns a copy: changing it has no effect on the store until it is passed to upsert.
std::optional<ShootingPreset> ShootingPresetStore::preset(const UUID& presetID) const {
  for (const auto& preset : presets_.value()) {
    if (preset.presetID == presetID) return preset;
  }
  return std::nullopt;
}

void ShootingPresetStore::acknowledgeKeptAside() {
  if (keptAside_.value()) keptAside_.set(std::nullopt);
}

// The list in memory changes first and in every case; the write may be held back below.
void ShootingPresetStore::persist(std::vector<ShootingPreset> list) {
  sortByName(list);
  presets_.set(std::move(list));
  if (unreadableInPlace_) {
    // The presets the user had are still in that file: move it before anything is written over it.
    waitForWrites();
    auto aside = FileSystem::keepAside(file_);
    if (aside) {
      keptAside_.set(*aside);
    } else if (aside.error() != FileSystemError::notFound) {
      // The file could not be moved, so nothing is queued and the change lives in memory only. The
      // flag stays set, and the next change tries the move again. A file that is no longer there
      // holds nothing to preserve and does not stop the write.
      return;
    }
    unreadableInPlace_ = false;
  }
  {
    std::lock_guard guard(pending_->lock);
    // Replaces a list that has not been written yet. Nothing is lost, since each one is the
    // complete list.
    pending_->list = presets_.value();
  }
  // The task captures the path and the pending slot, not the store itself.
  queue_.async([file = file_, pending = pending_] { writePending(*pending, file); });
}

// Replaces the preset with the same id or appends a new one; the position does not matter because
// persist sorts. The returned value is the stored form, with the trimmed name and the new
// updatedAt.
ShootingPreset ShootingPresetStore::upsert(ShootingPreset preset) {
  preset.name = trimmingWhitespaceAndNewlines(preset.name);
  preset.updatedAt = Date::now();
  auto list = presets_.value();
  auto same =
      std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.presetID == preset.presetID; });
  if (same != list.end()) {
    *same = preset;
  } else {
    list.push_back(preset);
  }
  persist(std::move(list));
  return preset;
}

ShootingPreset ShootingPresetStore::create(const std::string& name,
                                           const std::optional<std::string>& detail) {
  ShootingPreset preset;
  preset.presetID = UUID::random();
  preset.name = name;
  preset.detail = detail;
  preset.schemaVersion = ShootingPreset::currentSchemaVersion;
  preset.createdAt = Date::now();
  preset.updatedAt = preset.createdAt;
  return upsert(std::move(preset));
}

std::optional<ShootingPreset> ShootingPresetStore::duplicate(const UUID& presetID,
                                                             const std::optional<std::string>& name) {
  // An unknown id returns here, before anything is written.
  auto source = preset(presetID);
  if (!source) return std::nullopt;
  const std::string copyName = name ? *name : copyName_(source->name);
  return upsert(ShootingPresetEngine::duplicate(*source, copyName, Date::now()));
}

// An unknown id leaves the list as it was, but the list is still persisted.
void ShootingPresetStore::remove(const UUID& presetID) {
  auto list = presets_.value();
  std::erase_if(list, [&](const auto& p) { return p.presetID == presetID; });
  persist(std::move(list));
}

// Attributes that have a role are left out, and the rest replace the stored ones completely. An
// unknown preset id is ignored.
void ShootingPresetStore::replaceAttributes(const UUID& presetID,
                                            const std::vector<LiveShootingAttribute>& attributes,
                                            const std::optional<ShootingWhiteBalance>& whiteBalance) {
  auto stored = preset(presetID);
  if (!stored) return;
  std::vector<LiveShootingAttribute> kept;
  for (const auto& attribute : attributes) {
    if (!attribute.role) kept.push_back(attribute);
  }
  auto bySortOrder = [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; };
  std::stable_sort(kept.begin(), kept.end(), bySortOrder);
  // Renumbers without gaps: sort orders 5, 2 and 9 are first arranged as 2, 5, 9 and then become
  // 0, 1, 2. The values inside each attribute are treated the same way. The vector holds copies,
  // so the caller's attributes are unchanged.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    auto& attribute = kept[i];
    attribute.sortOrder = static_cast<std::int64_t>(i);
    attribute.role.reset();
    std::stable_sort(attribute.values.begin(), attribute.values.end(), bySortOrder);
    for (std::size_t j = 0; j < attribute.values.size(); ++j) {
      attribute.values[j].sortOrder = static_cast<std::int64_t>(j);
      attribute.values[j].legacyGroupID.reset();
    }
  }
  stored->attributes = std::move(kept);
  // No white balance clears the stored one; it does not mean "keep".
  stored->whiteBalance = whiteBalance ? std::optional(whiteBalance->normalized()) : std::nullopt;
  // The stored preset it returns is not needed here; its write goes through the store's save, which keeps the
  // change in the list on failure.
  (void)upsert(std::move(*stored));
}

}  // namespace kelmora
