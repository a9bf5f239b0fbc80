#include "Mac/Store/ShootingRecordEncoder.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Shared/Json/JsonDocument.hpp"

namespace kelmora {

namespace {

using Text = std::shared_ptr<const std::string>;

// A value as it was last encoded, and its text: the element text of a photo, `"key":value` of a map entry.
// `seen` is the number of the last snapshot that found it, so a write can tell the entries no longer
// there without a second pass over the record.
template <class T>
struct Kept {
  T value;
  Text text;
  std::uint64_t seen = 0;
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
  std::size_t textBytes = 0;  // of every entry's text, so a write knows its size without a walk
};

using PhotoCache = std::unordered_map<std::string, Kept<LiveShootingPhoto>>;

}  // namespace

struct ShootingRecordEncoder::Caches {
  PhotoCache photos;
  // The photos in the order of the last write: a photo is looked for at its old place first, which
  // holds for every photo but the few a change added, removed or moved.
  std::vector<PhotoCache::value_type*> order;  // elements stay put when the table grows
  std::map<std::string, std::unique_ptr<MapCacheBase>, std::less<>> maps;  // by the map's key in the file
  std::uint64_t snapshots = 0;
  // The kept texts are those of the last snapshot, all of it encoded: only then may a snapshot take
  // the texts of photos it does not look at.
  bool current = false;
  std::size_t photoTextBytes = 0;  // of the texts of `order`
  // Each photo of `order` has an ID of its own. A repeat of an ID points at the first photo's entry,
  // whose text is not the repeat's, so `order` alone cannot give the photos' texts.
  bool single = true;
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

// One element of a joined member: a kept text, or the fresh value at `fresh`. A kept text stays owned
// by the cache, which no one changes between a snapshot and its encode (one writer per encoder).
struct Slot {
  static constexpr std::uint32_t kKept = UINT32_MAX;
  const std::string* text = nullptr;
  std::uint32_t fresh = kKept;
};

template <class Fresh>
const std::string& slotText(const Slot& slot, const std::vector<Fresh>& fresh) {
  return slot.fresh == Slot::kKept ? *slot.text : *fresh[slot.fresh].text;
}

template <class Fresh>
std::size_t joinedSize(const std::vector<Slot>& slots, const std::vector<Fresh>& fresh) {
  std::size_t size = 2 + slots.size();
  for (const auto& slot : slots) size += slotText(slot, fresh).size();
  return size;
}

template <class Fresh>
void join(const std::vector<Slot>& slots, const std::vector<Fresh>& fresh, char open, char close,
          std::string& out) {
  out.push_back(open);
  bool first = true;
  for (const auto& slot : slots) {
    if (!first) out.push_back(',');
    first = false;
    out.append(slotText(slot, fresh));
  }
  out.push_back(close);
}

// Gives each fresh value its text; false when one cannot be encoded.
template <class Fresh>
bool encodeAll(std::vector<Fresh>& fresh, std::size_t& encoded) {
  for (auto& each : fresh) {
    auto text = valueText(each.value);
    if (!text) return false;
    each.text = std::make_shared<const std::string>(std::move(*text));
    ++encoded;
  }
  return true;
}

class PhotoSection final : public Section {
 public:
  PhotoSection(const std::vector<LiveShootingPhoto>& photos, Caches& caches)
      : Section("photos"), generation_(++caches.snapshots) {
    slots_.reserve(photos.size());
    order_.reserve(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) {
      const auto& photo = photos[i];
      PhotoCache::value_type* kept = nullptr;
      if (i < caches.order.size() && caches.order[i]->first == photo.photoID) {
        kept = caches.order[i];
      } else if (auto found = caches.photos.find(photo.photoID); found != caches.photos.end()) {
        kept = &*found;
      }
      if (kept == nullptr) {
        addFresh(photo, nullptr, true);
        continue;
      }
      // The first photo of an ID speaks for it; a repeat never takes over the kept value.
      const bool first = kept->second.seen != generation_;
      if (first) {
        kept->second.seen = generation_;
        ++found_;
      } else {
        single_ = false;
      }
      if (kept->second.value == photo) {
        slots_.push_back({kept->second.text.get(), Slot::kKept});
        order_.push_back(kept);
      } else {
        addFresh(photo, kept, first);
      }
    }
  }
  bool encodeFresh(std::size_t& encoded) override { return encodeAll(fresh_, encoded); }
  std::size_t textSize() const override { return joinedSize(slots_, fresh_); }
  void append(std::string& out) const override { join(slots_, fresh_, '[', ']', out); }
  void keep(Caches& caches) override {
    std::size_t present = found_;
    std::size_t nextFresh = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].fresh == Slot::kKept) continue;
      Fresh& fresh = fresh_[nextFresh++];
      auto& at = order_[i];
      if (!fresh.owns) continue;
      if (at == nullptr) {
        auto [inserted, created] = caches.photos.try_emplace(fresh.value.photoID);
        at = &*inserted;
        if (!created && at->second.seen == generation_) {  // a repeat of a new ID
          single_ = false;
          continue;
        }
        ++present;
      }
      at->second = Kept<LiveShootingPhoto>{std::move(fresh.value), std::move(fresh.text), generation_};
    }
    // Photos that are gone leave the cache; with none gone the count says so without a pass.
    if (caches.photos.size() != present) {
      std::erase_if(caches.photos, [&](const auto& entry) { return entry.second.seen != generation_; });
    }
    caches.order = std::move(order_);
    caches.single = single_;
    caches.photoTextBytes = 0;
    for (const auto* entry : caches.order) caches.photoTextBytes += entry->second.text->size();
  }

 private:
  struct Fresh {
    LiveShootingPhoto value;
    Text text;
    bool owns = true;  // the first photo of its ID: its value and text become the kept ones
  };
  void addFresh(const LiveShootingPhoto& photo, PhotoCache::value_type* kept, bool owns) {
    slots_.push_back({nullptr, static_cast<std::uint32_t>(fresh_.size())});
    order_.push_back(kept);
    fresh_.push_back({photo, nullptr, owns});
  }

  std::uint64_t generation_;
  std::size_t found_ = 0;  // kept photos found, each ID once
  bool single_ = true;     // no ID came twice
  std::vector<Slot> slots_;
  std::vector<PhotoCache::value_type*> order_;  // per slot its cache entry, null for a new ID
  std::vector<Fresh> fresh_;
};

// Every photo of the last write as it was, then the photos from `kept` on (new IDs, checked by the
// caller). Under the lock it copies the new photos only; the kept texts are taken where they are kept,
// which nothing changes before this snapshot is encoded.
class AppendedPhotoSection final : public Section {
 public:
  AppendedPhotoSection(const std::vector<LiveShootingPhoto>& photos, std::size_t kept, Caches& caches)
      : Section("photos"),
        order_(caches.order),
        keptBytes_(caches.photoTextBytes),
        generation_(++caches.snapshots) {
    fresh_.reserve(photos.size() - kept);
    for (std::size_t i = kept; i < photos.size(); ++i) fresh_.push_back({photos[i], nullptr});
  }
  bool encodeFresh(std::size_t& encoded) override { return encodeAll(fresh_, encoded); }
  std::size_t textSize() const override {
    std::size_t size = 2 + order_.size() + fresh_.size() + keptBytes_;
    for (const auto& fresh : fresh_) size += fresh.text->size();
    return size;
  }
  void append(std::string& out) const override {
    out.push_back('[');
    bool first = true;
    const auto add = [&](const std::string& text) {
      if (!first) out.push_back(',');
      first = false;
      out.append(text);
    };
    for (const auto* entry : order_) add(*entry->second.text);
    for (const auto& fresh : fresh_) add(*fresh.text);
    out.push_back(']');
  }
  void keep(Caches& caches) override {
    caches.order.reserve(caches.order.size() + fresh_.size());
    for (auto& fresh : fresh_) {
      auto [entry, created] = caches.photos.try_emplace(fresh.value.photoID);
      (void)created;  // new by the caller's check
      caches.photoTextBytes += fresh.text->size();
      entry->second = Kept<LiveShootingPhoto>{std::move(fresh.value), std::move(fresh.text), generation_};
      caches.order.push_back(&*entry);
    }
  }

 private:
  struct Fresh {
    LiveShootingPhoto value;
    Text text;
  };
  const std::vector<PhotoCache::value_type*>& order_;  // the kept photos, in the caches
  std::size_t keptBytes_;
  std::uint64_t generation_;
  std::vector<Fresh> fresh_;
};

template <class T>
class MapSection final : public Section {
 public:
  MapSection(std::string name, const std::map<std::string, T>& live, MapCache<T>* cache)
      : Section(std::move(name)), cache_(cache), hints_(cache != nullptr) {
    slots_.reserve(live.size());
    // Both sides are in key order: one pass compares each entry with the kept one of its key, and
    // passes over the kept entries whose key is gone.
    static std::map<std::string, Kept<T>> none;
    auto& entries = cache ? cache->entries : none;
    auto kept = entries.begin();
    const auto keptEnd = entries.end();
    for (const auto& [key, value] : live) {
      while (kept != keptEnd && kept->first < key) gone_.push_back(kept++);
      if (kept != keptEnd && kept->first == key) {
        if (kept->second.value == value) {
          slots_.push_back({kept->second.text.get(), Slot::kKept});
        } else {
          slots_.push_back({nullptr, static_cast<std::uint32_t>(fresh_.size())});
          fresh_.push_back({key, value, nullptr, kept, true});
        }
        ++kept;
      } else {
        slots_.push_back({nullptr, static_cast<std::uint32_t>(fresh_.size())});
        fresh_.push_back({key, value, nullptr, kept, false});
      }
    }
    for (; kept != keptEnd; ++kept) gone_.push_back(kept);
  }
  // Only the entries of `changed` (sorted, distinct) are looked at, each found by its key, so the lock
  // covers a few look-ups; every other kept entry stands, and `merge` puts them in order later.
  // False in `fits` when the live map's size says more changed, and then the section is not used.
  MapSection(std::string name, const std::map<std::string, T>& live, MapCache<T>& cache,
             const std::vector<std::string>& changed, bool& fits)
      : Section(std::move(name)), cache_(&cache), hints_(true), merge_(true) {
    auto& entries = cache.entries;
    std::size_t size = entries.size();
    for (const auto& key : changed) {
      const auto kept = entries.lower_bound(key);
      const bool wasKept = kept != entries.end() && kept->first == key;
      const auto now = live.find(key);
      if (now == live.end()) {
        if (wasKept) {
          gone_.push_back(kept);
          --size;
        }
      } else if (!wasKept) {
        fresh_.push_back({key, now->second, nullptr, kept, false});
        ++size;
      } else if (!(kept->second.value == now->second)) {
        fresh_.push_back({key, now->second, nullptr, kept, true});
      }
    }
    fits = size == live.size();
  }
  // The kept entries in key order with the fresh ones (in key order too) in their places and the
  // gone ones left out: one walk of the kept map, while the text is joined.
  void merge(std::string& out) const {
    const auto& entries = cache_->entries;
    out.push_back('{');
    bool first = true;
    const auto add = [&](const std::string& text) {
      if (!first) out.push_back(',');
      first = false;
      out.append(text);
    };
    std::size_t next = 0;
    auto gone = gone_.begin();
    for (auto kept = entries.begin(); kept != entries.end(); ++kept) {
      while (next < fresh_.size() && !fresh_[next].replaces && fresh_[next].key < kept->first)
        add(*fresh_[next++].text);
      if (next < fresh_.size() && fresh_[next].replaces && fresh_[next].at == kept) {
        add(*fresh_[next++].text);
      } else if (gone != gone_.end() && *gone == kept) {
        ++gone;
      } else {
        add(*kept->second.text);
      }
    }
    while (next < fresh_.size()) add(*fresh_[next++].text);
    out.push_back('}');
  }
  bool encodeFresh(std::size_t& encoded) override {
    for (auto& fresh : fresh_) {
      auto key = keyText(fresh.key);
      auto value = valueText(fresh.value);
      if (!key || !value) return false;
      key->push_back(':');
      key->append(*value);
      fresh.text = std::make_shared<const std::string>(std::move(*key));
      ++encoded;
    }
    return true;
  }
  std::size_t textSize() const override {
    if (!merge_) return joinedSize(slots_, fresh_);
    std::size_t count = cache_->entries.size();
    std::size_t bytes = cache_->textBytes;
    for (const auto& fresh : fresh_) {
      bytes += fresh.text->size();
      if (fresh.replaces) {
        bytes -= fresh.at->second.text->size();
      } else {
        ++count;
      }
    }
    for (const auto& gone : gone_) bytes -= gone->second.text->size();
    return 2 + count - gone_.size() + bytes;
  }
  void append(std::string& out) const override {
    if (merge_) {
      merge(out);
    } else {
      join(slots_, fresh_, '{', '}', out);
    }
  }
  void keep(Caches& caches) override {
    if (cache_ == nullptr) {
      auto& base = caches.maps[name()];
      if (!base) base = std::make_unique<MapCache<T>>();
      cache_ = static_cast<MapCache<T>*>(base.get());
    }
    auto& entries = cache_->entries;
    // New keys go in before the gone ones leave: each new key's hint may be a gone entry.
    for (auto& fresh : fresh_) {
      cache_->textBytes += fresh.text->size();
      Kept<T> kept{std::move(fresh.value), std::move(fresh.text), 0};
      if (fresh.replaces) {
        cache_->textBytes -= fresh.at->second.text->size();
        fresh.at->second = std::move(kept);
      } else {
        // Keys come in order, so without a kept map the end is where each one goes.
        entries.emplace_hint(hints_ ? fresh.at : entries.end(), std::move(fresh.key), std::move(kept));
      }
    }
    for (const auto& gone : gone_) {
      cache_->textBytes -= gone->second.text->size();
      entries.erase(gone);
    }
  }

 private:
  using Iterator = typename std::map<std::string, Kept<T>>::iterator;
  struct Fresh {
    std::string key;  // a copy: the record changes while the snapshot is encoded
    T value;
    Text text;
    Iterator at;    // the kept entry of this key, or where a new key goes
    bool replaces;  // `at` is this key's kept entry
  };
  MapCache<T>* cache_;
  bool hints_;          // the iterators came from the kept map (there was one)
  bool merge_ = false;  // only the changed keys were looked at: `merge` places the kept ones
  std::vector<Slot> slots_;
  std::vector<Fresh> fresh_;
  std::vector<Iterator> gone_;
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

namespace {

// Whether `appended` can be taken as the only photos changed since the kept texts were made: they
// are the list's tail after exactly the photos of the last write, and none of them was there.
bool fitsAppended(const std::vector<LiveShootingPhoto>& photos, const Caches& caches,
                  const std::vector<std::string>& appended) {
  const std::size_t kept = caches.order.size();
  if (!caches.current || !caches.single || photos.size() != kept + appended.size()) return false;
  if (kept > 0 && photos[kept - 1].photoID != caches.order.back()->first) return false;
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 0; i < appended.size(); ++i) {
    const std::string& id = photos[kept + i].photoID;
    if (id != appended[i] || caches.photos.contains(id) || !seen.insert(id).second) return false;
  }
  return true;
}

}  // namespace

ShootingRecordEncoder::SnapshotPtr ShootingRecordEncoder::snapshot(
    LiveShootingSession& session, const std::vector<std::string>* committedSince) const {
  SnapshotPtr snapshot(new Snapshot);
  snapshot->head = headOf(session);
  const bool partial = committedSince != nullptr && fitsAppended(session.photos, *caches_, *committedSince);
  std::vector<std::string> changed;
  if (partial) {
    snapshot->sections.push_back(
        std::make_unique<AppendedPhotoSection>(session.photos, caches_->order.size(), *caches_));
    changed = *committedSince;
    std::sort(changed.begin(), changed.end());
  } else {
    snapshot->sections.push_back(std::make_unique<PhotoSection>(session.photos, *caches_));
  }
  LiveShootingSession::forEachNamedPhotoMap(
      [&](const char* name, const auto& map) {
        if (!map) return;
        using Value = typename std::decay_t<decltype(*map)>::mapped_type;
        MapCache<Value>* cache = nullptr;
        if (auto found = caches_->maps.find(std::string_view(name)); found != caches_->maps.end()) {
          cache = static_cast<MapCache<Value>*>(found->second.get());
        }
        if (partial && cache != nullptr) {
          bool fits = false;
          auto section = std::make_unique<MapSection<Value>>(name, *map, *cache, changed, fits);
          if (fits) {
            snapshot->sections.push_back(std::move(section));
            return;
          }
        }
        snapshot->sections.push_back(std::make_unique<MapSection<Value>>(name, *map, cache));
      },
      std::as_const(session));
  // Until this snapshot is encoded, the kept texts are not the record's.
  caches_->current = false;
  lastSnapshotPartial_ = partial;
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
  // A map the record no longer has drops its texts: should it come back, its entries are compared anew
  // rather than taken as they were.
  std::erase_if(caches_->maps, [&](const auto& map) {
    return std::none_of(snapshot->sections.begin(), snapshot->sections.end(),
                        [&](const auto& section) { return section->name() == map.first; });
  });
  caches_->current = true;
  lastEncodedCount_ = encoded;
  lastTextSize_ = out.size();
  return out;
}

}  // namespace kelmora
