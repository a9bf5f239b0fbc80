/*
 * Keeps one map of device to allowed locations, filled from defaults when the object is built and
 * from then on the source for queries. A change edits the map under the lock, lets the lock go,
 * and then has persist() write the whole map back. The mutex is not recursive and persist() takes
 * it again, so a method that calls it while still holding the lock would deadlock. Device names
 * are trimmed the same way on reading, changing and loading, so they meet on one key.
 */
#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"

#include <algorithm>
#include <utility>

#include "Mac/Folders/UnreadableValue.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// `complete` turns false as soon as a stored device or identifier could not be read, while
// `allowed` still carries the rest.
struct DecodedPermissions {
  std::map<std::string, std::set<UUID>> allowed;
  bool complete = true;
};

// Device by device: one that does not read is left out (and the whole value kept aside), the others stay.
DecodedPermissions decodePermissions(const std::optional<Defaults::Bytes>& data) {
  DecodedPermissions out;
  // Nothing stored counts as complete, so the constructor may dereference the bytes whenever
  // `complete` is false.
  if (!data) return out;
  auto parsed = parseJsonText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  if (!parsed || !parsed->is_object()) {
    out.complete = false;
    return out;
  }
  for (const auto& [name, ids] : parsed->items()) {
    if (!ids.is_array()) {
      out.complete = false;
      continue;
    }
    const std::string device = trimmingWhitespaceAndNewlines(name);
    std::set<UUID> set;
    for (const auto& element : ids) {
      auto id = element.is_string() ? UUID::parse(element.get<std::string>()) : std::nullopt;
      if (id) {
        set.insert(*id);
      } else {
        out.complete = false;
      }
    }
    // A device whose array is empty or wholly unreadable still gets an entry. That differs from
    // having none: the migration gives every known location to a device without an entry, but
    // leaves an empty one empty.
    if (!device.empty()) out.allowed[device] = std::move(set);
  }
  return out;
}

// std::set_intersection needs both inputs in ascending order, which std::set guarantees.
std::set<UUID> intersect(const std::set<UUID>& a, const std::set<UUID>& b) {
  std::set<UUID> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.begin()));
  return out;
}

}  // namespace

MacDeviceTransferLocationPermissions::MacDeviceTransferLocationPermissions(std::shared_ptr<Defaults> defaults)
    : defaults_(std::move(defaults)) {
  const auto data = defaults_->data(storageKey);
  auto decoded = decodePermissions(data);
  allowed_ = std::move(decoded.allowed);
  // This must come before the first persist(), which replaces the whole stored value and with it
  // the parts that could not be read.
  if (!decoded.complete) keepUnreadableValueAside(*defaults_, storageKey, *data);
}

std::set<UUID> MacDeviceTransferLocationPermissions::allowedIDs(std::string_view deviceID) const {
  const std::string key = trimmingWhitespaceAndNewlines(deviceID);
  if (key.empty()) return {};
  std::lock_guard lock(lock_);
  const auto it = allowed_.find(key);
  return it == allowed_.end() ? std::set<UUID>{} : it->second;
}

void MacDeviceTransferLocationPermissions::setAllowedIDs(const std::set<UUID>& ids, std::string_view deviceID,
                                                         const std::set<UUID>& knownLocationIDs) {
  const std::string key = trimmingWhitespaceAndNewlines(deviceID);
  if (key.empty()) return;
  {
    std::lock_guard lock(lock_);
    // Replaces the device's earlier set instead of adding to it: `ids` {A, B} with known {B, C}
    // stores {B}. An empty result is stored too.
    allowed_[key] = intersect(ids, knownLocationIDs);
  }
  persist();
}

void MacDeviceTransferLocationPermissions::applyDefaultForNewPairing(
    std::string_view deviceID, const std::vector<UUID>& knownLocationIDs, const UUID& primaryID) {
  std::vector<UUID> unique;
  for (const auto& id : knownLocationIDs) {
    if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
  }
  std::set<UUID> chosen;
  // Duplicates are removed first, so [A, A] counts as one location and A is chosen whatever the
  // primary is. With [A, B] a primary of B gives {B}, and a primary of C gives the empty set,
  // which still overwrites an older entry.
  if (unique.size() == 1) {
    chosen.insert(unique.front());
  } else if (unique.size() > 1 && std::find(unique.begin(), unique.end(), primaryID) != unique.end()) {
    chosen.insert(primaryID);
  }
  setAllowedIDs(chosen, deviceID, std::set<UUID>(unique.begin(), unique.end()));
}

void MacDeviceTransferLocationPermissions::revoke(const UUID& locationID, std::string_view deviceID) {
  const std::string key = trimmingWhitespaceAndNewlines(deviceID);
  if (key.empty()) return;
  {
    std::lock_guard lock(lock_);
    const auto it = allowed_.find(key);
    // Erasing nothing means nothing to write. When the last location goes, the device stays in the
    // map with an empty set.
    if (it == allowed_.end() || it->second.erase(locationID) == 0) return;
  }
  persist();
}

std::vector<std::string> MacDeviceTransferLocationPermissions::deviceIDs(const UUID& locationID) const {
  std::lock_guard lock(lock_);
  std::vector<std::string> out;
  for (const auto& [device, ids] : allowed_) {
    if (ids.count(locationID) > 0) out.push_back(device);
  }
  return out;  // map order: ascending text
}

void MacDeviceTransferLocationPermissions::removeDevice(std::string_view deviceID) {
  const std::string key = trimmingWhitespaceAndNewlines(deviceID);
  if (key.empty()) return;
  {
    std::lock_guard lock(lock_);
    allowed_.erase(key);
  }
  persist();
}

void MacDeviceTransferLocationPermissions::removeLocationFromAllDevices(const UUID& locationID) {
  {
    std::lock_guard lock(lock_);
    for (auto& [device, ids] : allowed_) ids.erase(locationID);
  }
  persist();
}

void MacDeviceTransferLocationPermissions::pruneUnknownLocations(const std::set<UUID>& known) {
  bool changed = false;
  {
    std::lock_guard lock(lock_);
    for (auto& [device, ids] : allowed_) {
      auto kept = intersect(ids, known);
      // Writing is skipped when each set comes out unchanged, so calling this often costs no
      // needless store.
      if (kept != ids) {
        ids = std::move(kept);
        changed = true;
      }
    }
  }
  if (changed) persist();
}

void MacDeviceTransferLocationPermissions::migrateExistingPairedDevicesIfNeeded(
    const std::vector<std::string>& pairedDeviceIDs, const std::set<UUID>& knownLocationIDs) {
  if (defaults_->boolValue(migratedKey).value_or(false)) return;
  {
    std::lock_guard lock(lock_);
    for (const auto& raw : pairedDeviceIDs) {
      const std::string key = trimmingWhitespaceAndNewlines(raw);
      if (key.empty()) continue;
      const auto it = allowed_.find(key);
      // A device with a choice of its own can only lose locations here; one without an entry
      // receives them all. A name listed twice is harmless, since the second pass intersects the
      // known set with itself.
      allowed_[key] = it == allowed_.end() ? knownLocationIDs : intersect(it->second, knownLocationIDs);
    }
  }
  persist();
  // The flag is set after the permissions are handed to defaults. Set first, an interruption
  // between the two would mark the migration done with nothing stored.
  defaults_->setBool(migratedKey, true);
}

void MacDeviceTransferLocationPermissions::removeAllDevices() {
  {
    std::lock_guard lock(lock_);
    allowed_.clear();
  }
  persist();
}

void MacDeviceTransferLocationPermissions::persist() {
  std::map<std::string, std::set<UUID>> copy;
  {
    std::lock_guard lock(lock_);
    // Works on a copy so that building the JSON and writing it happen without the lock.
    copy = allowed_;
  }
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [device, ids] : copy) {
    if (device.empty()) continue;
    std::vector<std::string> texts;
    for (const auto& id : ids) texts.push_back(id.string());
    // Sorted as text, so the same set always gives the same array, whatever order UUID itself
    // compares by.
    std::sort(texts.begin(), texts.end());
    object[device] = texts;
  }
  auto text = writeJsonText(object);
  if (!text) return;
  defaults_->setData(storageKey, Defaults::Bytes(text->begin(), text->end()));
}

}  // namespace kelmora
