#include "Mac/Store/ShootingRecordEncoder.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "Shared/Json/JsonDocument.hpp"

namespace kelmora {

namespace {

using Text = std::shared_ptr<const std::string>;

// A value as it was last encoded, and its text: the element text of a photo, `"key":value` of a map entry.
template <class T>
struct Kept {
  T value;
  Text text;
};

std::optional<std::string> jsonText(const nlohmann::json& value) {
  auto text = writeJsonText(value);
  if (!text) return std::nullopt;
  return std::move(*text);
}

template <class T>
std::optional<std::string> valueText(const T& value) {
  auto json = encodeJsonValue(value);
  if (!json) return std::nullopt;
  return jsonText(*json);
}

std::optional<std::string> keyText(std::string_view key) {
  return jsonText(nlohmann::json(std::string(key)));
}

struct MapCacheBase {
  virtual ~MapCacheBase() = default;
};

template <class T>
struct MapCache final : MapCacheBase {
  std::map<std::string, Kept<T>> entries;
};

}  // namespace

struct ShootingRecordEncoder::Caches {
  std::unordered_map<std::string, Kept<LiveShootingPhoto>> photos;
  std::map<std::string, std::unique_ptr<MapCacheBase>, std::less<>> maps;  // by the map's key in the file
};

namespace {

using Caches = ShootingRecordEncoder::Caches;

// One large member of the record: its value's text is joined from kept and fresh texts.
class Section {
 public:
  explicit Section(std::string name) : name_(std::move(name)) {}
  virtual ~Section() = default;
  const std::string& name() const { return name_; }
  // Encodes the fresh values; false when one cannot be encoded.
  virtual bool encodeFresh(std::size_t& encoded) = 0;
  virtual std::size_t textSize() const = 0;
  virtual void append(std::string& out) const = 0;
  // Hands the texts to the caches for the next snapshot (after a successful encode only).
  virtual void keep(Caches& caches) = 0;

 private:
  std::string name_;
};

template <class T>
struct Slot {
  std::string key;
  Text text;               // kept or freshly encoded
  std::optional<T> fresh;  // a value that differs from the kept one
};

template <class T>
std::size_t joinedSize(const std::vector<Slot<T>>& slots) {
  std::size_t size = 2 + slots.size();
  for (const auto& slot : slots) size += slot.text->size();
  return size;
}

template <class T>
void join(const std::vector<Slot<T>>& slots, char open, char close, std::string& out) {
  out.push_back(open);
  bool first = true;
  for (const auto& slot : slots) {
    if (!first) out.push_back(',');
    first = false;
    out.append(*slot.text);
  }
  out.push_back(close);
}

class PhotoSection final : public Section {
 public:
  PhotoSection(const std::vector<LiveShootingPhoto>& photos, const Caches& caches) : Section("photos") {
    slots_.reserve(photos.size());
    for (const auto& photo : photos) {
      auto kept = caches.photos.find(photo.photoID);
      if (kept != caches.photos.end() && kept->second.value == photo) {
        slots_.push_back({photo.photoID, kept->second.text, std::nullopt});
      } else {
        slots_.push_back({photo.photoID, nullptr, photo});
      }
    }
  }
  bool encodeFresh(std::size_t& encoded) override {
    for (auto& slot : slots_) {
      if (!slot.fresh) continue;
      auto text = valueText(*slot.fresh);
      if (!text) return false;
      slot.text = std::make_shared<const std::string>(std::move(*text));
      ++encoded;
    }
    return true;
  }
  std::size_t textSize() const override { return joinedSize(slots_); }
  void append(std::string& out) const override { join(slots_, '[', ']', out); }
  void keep(Caches& caches) override {
    std::unordered_map<std::string, Kept<LiveShootingPhoto>> next;
    next.reserve(slots_.size());
    for (auto& slot : slots_) {
      if (next.contains(slot.key)) continue;  // a repeated photo ID: the first one is kept
      if (slot.fresh) {
        next.emplace(slot.key, Kept<LiveShootingPhoto>{std::move(*slot.fresh), slot.text});
      } else if (auto node = caches.photos.extract(slot.key)) {
        next.insert(std::move(node));
      }
    }
    caches.photos = std::move(next);
  }

 private:
  std::vector<Slot<LiveShootingPhoto>> slots_;
};

template <class T>
class MapSection final : public Section {
 public:
  MapSection(std::string name, const std::map<std::string, T>& live, const MapCache<T>* cache)
      : Section(std::move(name)) {
    slots_.reserve(live.size());
    // Both sides are in key order: one pass compares each entry with the kept one of its key.
    const std::map<std::string, Kept<T>> none;
    const auto& entries = cache ? cache->entries : none;
    auto kept = entries.begin();
    const auto keptEnd = entries.end();
    for (const auto& [key, value] : live) {
      while (kept != keptEnd && kept->first < key) ++kept;
      if (kept != keptEnd && kept->first == key && kept->second.value == value) {
        slots_.push_back({key, kept->second.text, std::nullopt});
      } else {
        slots_.push_back({key, nullptr, value});
      }
    }
  }
  bool encodeFresh(std::size_t& encoded) override {
    for (auto& slot : slots_) {
      if (!slot.fresh) continue;
      auto key = keyText(slot.key);
      auto value = valueText(*slot.fresh);
      if (!key || !value) return false;
      key->push_back(':');
      key->append(*value);
      slot.text = std::make_shared<const std::string>(std::move(*key));
      ++encoded;
    }
    return true;
  }
  std::size_t textSize() const override { return joinedSize(slots_); }
  void append(std::string& out) const override { join(slots_, '{', '}', out); }
  void keep(Caches& caches) override {
    auto& base = caches.maps[name()];
    if (!base) base = std::make_unique<MapCache<T>>();
    auto& cache = static_cast<MapCache<T>&>(*base);
    std::map<std::string, Kept<T>> next;
    for (auto& slot : slots_) {
      if (slot.fresh) {
        next.emplace_hint(next.end(), slot.key, Kept<T>{std::move(*slot.fresh), slot.text});
      } else if (auto node = cache.entries.extract(slot.key)) {
        next.insert(next.end(), std::move(node));
      }
    }
    cache.entries = std::move(next);
  }

 private:
  std::vector<Slot<T>> slots_;
};

}  // namespace

class ShootingRecordEncoder::Snapshot {
 public:
  LiveShootingSession head;  // the record without its photos and per-photo maps
  std::vector<std::unique_ptr<Section>> sections;
};

void ShootingRecordEncoder::SnapshotDeleter::operator()(Snapshot* snapshot) const {
  delete snapshot;
}

ShootingRecordEncoder::ShootingRecordEncoder() : caches_(std::make_unique<Caches>()) {}
ShootingRecordEncoder::~ShootingRecordEncoder() = default;

LiveShootingSession ShootingRecordEncoder::headOf(LiveShootingSession& session) {
  LiveShootingSession aside;
  const auto swapLarge = [&] {
    aside.photos.swap(session.photos);
    LiveShootingSession::forEachNamedPhotoMap([](const char*, auto& a, auto& b) { a.swap(b); }, aside,
                                              session);
  };
  swapLarge();
  struct Restore {
    const decltype(swapLarge)& restore;
    ~Restore() { restore(); }
  } restore{swapLarge};
  return session;
}

ShootingRecordEncoder::SnapshotPtr ShootingRecordEncoder::snapshot(LiveShootingSession& session) const {
  SnapshotPtr snapshot(new Snapshot);
  snapshot->head = headOf(session);
  snapshot->sections.push_back(std::make_unique<PhotoSection>(session.photos, *caches_));
  LiveShootingSession::forEachNamedPhotoMap(
      [&](const char* name, const auto& map) {
        if (!map) return;
        using Value = typename std::decay_t<decltype(*map)>::mapped_type;
        const MapCache<Value>* cache = nullptr;
        if (auto found = caches_->maps.find(std::string_view(name)); found != caches_->maps.end()) {
          cache = static_cast<const MapCache<Value>*>(found->second.get());
        }
        snapshot->sections.push_back(std::make_unique<MapSection<Value>>(name, *map, cache));
      },
      std::as_const(session));
  return snapshot;
}

std::expected<std::string, ShootingWriteError> ShootingRecordEncoder::encode(SnapshotPtr snapshot,
                                                                             std::string buffer) {
  auto head = encodeJsonValue(snapshot->head);
  if (!head || !head->is_object()) return std::unexpected(ShootingWriteError::encodingFailed);
  std::size_t encoded = 0;
  for (auto& section : snapshot->sections) {
    if (!section->encodeFresh(encoded)) return std::unexpected(ShootingWriteError::encodingFailed);
    // Holds the member's place among the sorted keys; its text is joined below.
    (*head)[section->name()] = nullptr;
  }
  // Every member's text first, so the buffer is sized once: growing a text of tens of megabytes would
  // copy it into fresh memory.
  struct Member {
    std::string name;
    std::string text;  // a small member's value; empty for a joined section
    const Section* section = nullptr;
  };
  std::vector<Member> members;
  std::size_t size = 2;
  for (const auto& [key, value] : head->get_ref<nlohmann::json::object_t&>()) {
    auto name = keyText(key);
    if (!name) return std::unexpected(ShootingWriteError::encodingFailed);
    Member member{std::move(*name), {}, nullptr};
    for (const auto& candidate : snapshot->sections) {
      if (candidate->name() == key) member.section = candidate.get();
    }
    if (member.section == nullptr) {
      auto text = jsonText(value);
      if (!text) return std::unexpected(ShootingWriteError::encodingFailed);
      member.text = std::move(*text);
    }
    size += member.name.size() + 2 + (member.section ? member.section->textSize() : member.text.size());
    members.push_back(std::move(member));
  }
  std::string out = std::move(buffer);
  out.clear();
  out.reserve(size);
  out.push_back('{');
  bool first = true;
  for (const auto& member : members) {
    if (!first) out.push_back(',');
    first = false;
    out.append(member.name);
    out.push_back(':');
    if (member.section != nullptr) {
      member.section->append(out);
    } else {
      out.append(member.text);
    }
  }
  out.push_back('}');
  for (auto& section : snapshot->sections) section->keep(*caches_);
  lastEncodedCount_ = encoded;
  lastTextSize_ = out.size();
  return out;
}

}  // namespace kelmora
