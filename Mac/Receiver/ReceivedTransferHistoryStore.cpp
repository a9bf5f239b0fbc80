/*
 * Loads, saves and edits the received history of each device, stored as one JSON value in the
 * defaults. load() reads entry by entry and remembers a value it cannot read at all, so it has to
 * run before the first save() for that value to be kept aside. save() gets its text from encode(),
 * which joins cached texts of unchanged records and encodes the rest. inserting(), insert() and
 * merging() work only on the history they are given; nothing they change is stored until save() is
 * called.
 */
#include "Mac/Receiver/ReceivedTransferHistoryStore.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Json/JsonTextAppend.hpp"

namespace kelmora {

namespace {

const Logger& log() {
  static const Logger logger("app.kelmora", "receiver");
  return logger;
}

}  // namespace

ReceivedTransferHistoryStore::ReceivedTransferHistoryStore(std::shared_ptr<Defaults> defaults,
                                                           std::string key)
    : defaults_(std::move(defaults)), key_(std::move(key)) {}

ReceivedTransferHistory ReceivedTransferHistoryStore::load() {
  // Forgets what an earlier load kept, so that the next save sets aside only what this load finds
  // unreadable.
  unreadableValue_.reset();
  ReceivedTransferHistory history;
  const auto data = defaults_->data(key_);
  if (!data) {
    // A value of another type cannot be read as a history either; keep its text before replacing it.
    if (auto text = defaults_->string(key_))
      unreadableValue_ = std::vector<std::uint8_t>(text->begin(), text->end());
    return history;
  }
  auto parsed = parseJsonText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  if (!parsed || !parsed->is_object()) {
    unreadableValue_ = *data;
    log().error("HISTORY unreadable stored value kept aside at next save");
    return history;
  }
  std::size_t skipped = 0;
  for (const auto& [deviceID, records] : parsed->items()) {
    // A device whose value is no array counts as one skipped entry, however much it holds.
    if (!records.is_array()) {
      ++skipped;
      continue;
    }
    auto& list = history[deviceID];
    for (const auto& element : records) {
      auto record = decodeJsonValue<ReceivedTransferRecord>(element);
      if (!record) {
        ++skipped;
        continue;
      }
      // Valid records past the limit are dropped without being counted: of 103 good records the
      // first 100 load, which are the newest in a list stored newest first.
      if (list.size() < maxRecordsPerDevice) list.push_back(std::move(*record));
    }
    // The list was created before any element had decoded, so a device with no usable record would
    // otherwise stay as an empty entry.
    if (list.empty()) history.erase(deviceID);
  }
  if (skipped > 0) log().notice("HISTORY skipped records", {logPublic("count", skipped)});
  return history;
}

std::optional<std::string> ReceivedTransferHistoryStore::encode(const ReceivedTransferHistory& history) {
  const std::uint64_t save = ++saves_;
  std::string text;
  // Starts from the length of the last text plus some room, so that adding a record seldom makes
  // the string grow.
  text.reserve(lastLength_ + 1024);
  text += '{';
  for (auto device = history.begin(); device != history.end(); ++device) {
    if (device != history.begin()) text += ',';
    if (!appendJsonText(nlohmann::json(device->first), text)) return std::nullopt;
    text += ":[";
    for (std::size_t i = 0; i < device->second.size(); ++i) {
      const ReceivedTransferRecord& record = device->second[i];
      if (i > 0) text += ',';
      auto [earlier, made] = written_.try_emplace(record.id);
      EncodedRecord& encoded = earlier->second;
      // A cached text is reused only when the whole record is equal, not just its id. If two lists
      // hold one id with different contents, the entry is encoded again for each and both texts
      // come out right.
      if (made || !(encoded.record == record)) {
        auto value = encodeJsonValue(record);
        std::string one;
        if (!value || !appendJsonText(*value, one)) {
          // Takes a new entry out again so that it does not stay without a text. An older entry is
          // untouched and still pairs its former record with its former text.
          if (made) written_.erase(earlier);
          return std::nullopt;
        }
        encoded.record = record;
        encoded.text = std::move(one);
      }
      encoded.save = save;
      text += encoded.text;
    }
    text += ']';
  }
  text += '}';
  // Entries without this save's number belong to records that left the history. A failed encode
  // returns earlier and leaves them for the next successful one.
  std::erase_if(written_, [save](const auto& entry) { return entry.second.save != save; });
  lastLength_ = text.size();
  return text;
}

void ReceivedTransferHistoryStore::save(const ReceivedTransferHistory& history) {
  // Encoding comes first, so a failure returns before either key is written and the unreadable
  // value stays remembered.
  auto text = encode(history);
  if (!text) return;
  if (unreadableValue_) {
    // Never replace what could not be read without keeping it.
    std::string asideKey = key_ + ".unreadable";
    // Tries ".unreadable", then "-2", "-3" and so on until a key is free, so earlier kept values
    // are not overwritten.
    for (int i = 2; defaults_->contains(asideKey); ++i) asideKey = key_ + ".unreadable-" + std::to_string(i);
    defaults_->setData(asideKey, *unreadableValue_);
    unreadableValue_.reset();
  }
  defaults_->setData(key_, Defaults::Bytes(text->begin(), text->end()));
}

// Also drops the remembered bytes, so a save after clearing writes no copy of them. The cached
// texts may stay, as encode() compares each record before reusing one.
void ReceivedTransferHistoryStore::clear() {
  defaults_->remove(key_);
  unreadableValue_.reset();
}

ReceivedTransferHistory ReceivedTransferHistoryStore::inserting(ReceivedTransferRecord record,
                                                                ReceivedTransferHistory history) {
  insert(std::move(record), history);
  return history;
}

void ReceivedTransferHistoryStore::insert(ReceivedTransferRecord record, ReceivedTransferHistory& history) {
  auto& list = history[record.deviceID];
  // Makes room before the insertion: a full list of 100 is cut to 99 and ends at 100 again, losing
  // its last record. Ids are not compared here, unlike in merging().
  if (list.size() >= maxRecordsPerDevice) list.resize(maxRecordsPerDevice - 1);
  list.insert(list.begin(), std::move(record));
}

ReceivedTransferHistory ReceivedTransferHistoryStore::merging(
    const std::vector<ReceivedTransferRecord>& records, ReceivedTransferHistory history) {
  std::set<std::string> changed;
  for (const auto& record : records) {
    auto& list = history[record.deviceID];
    // The search also sees records added earlier in this loop, so an id given twice for one device
    // is added once.
    const bool held = std::any_of(list.begin(), list.end(),
                                  [&](const ReceivedTransferRecord& r) { return r.id == record.id; });
    if (held) continue;
    list.insert(list.begin(), record);
    changed.insert(record.deviceID);
  }
  // Lists that gained nothing are neither sorted nor cut. Each addition went to the front, so of
  // two added records with equal times the one later in `records` ends up first.
  for (const auto& deviceID : changed) {
    auto& list = history[deviceID];
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return a.receivedAt.secondsSince(b.receivedAt) > 0;
    });
    if (list.size() > maxRecordsPerDevice) list.resize(maxRecordsPerDevice);
  }
  std::erase_if(history, [](const auto& device) { return device.second.empty(); });
  return history;
}

}  // namespace kelmora
