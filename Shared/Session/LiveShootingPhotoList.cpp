/*
 * Keeps a hash index from photo ID to vector position, filled lazily by look-ups. Mutable access
 * only raises the stale flag; the next const find takes the lock, lets catchUpUnlocked bring the
 * slots level with the vector, then probes them. Slots hold positions, not pointers, so the index
 * stays right when the vector reallocates, is copied or changes owner. JSON goes through the plain
 * vector.
 */
#include "Shared/Session/LiveShootingPhotoList.hpp"

#include "Shared/Json/JsonCoder.hpp"

#include <bit>
#include <functional>
#include <string>

namespace kelmora {

namespace {

// A power of two, as the probe mask needs. 64 slots serve up to 32 photos; the 33rd makes 64 < 66
// and forces growth.
constexpr std::size_t kFirstSlotCount = 64;

std::size_t hashOf(std::string_view photoID) {
  return std::hash<std::string_view>{}(photoID);
}

std::uint32_t tagOf(std::size_t hash) {
  // The upper half of the hash, because the low bits already choose the first slot and would tell
  // colliding IDs apart poorly.
  return static_cast<std::uint32_t>(hash >> 32) | 1u;
}

}  // namespace

LiveShootingPhotoList::LiveShootingPhotoList(const LiveShootingPhotoList& other) : photos_(other.photos_) {
  takeIndexFrom(other);
}

LiveShootingPhotoList::LiveShootingPhotoList(LiveShootingPhotoList&& other) noexcept
    : photos_(std::move(other.photos_)),
      slots_(std::move(other.slots_)),
      indexed_(std::exchange(other.indexed_, 0)),
      stale_(other.stale_.exchange(false, std::memory_order_relaxed)) {
  // A moved-from vector has unspecified contents, so it is emptied to agree with the zeroed count.
  other.photos_.clear();
  other.slots_.clear();
}

LiveShootingPhotoList& LiveShootingPhotoList::operator=(const LiveShootingPhotoList& other) {
  if (this == &other) return *this;
  photos_ = other.photos_;
  takeIndexFrom(other);
  return *this;
}

LiveShootingPhotoList& LiveShootingPhotoList::operator=(LiveShootingPhotoList&& other) noexcept {
  if (this == &other) return *this;
  photos_ = std::move(other.photos_);
  slots_ = std::move(other.slots_);
  indexed_ = std::exchange(other.indexed_, 0);
  stale_.store(other.stale_.exchange(false, std::memory_order_relaxed), std::memory_order_relaxed);
  other.photos_.clear();
  other.slots_.clear();
  return *this;
}

LiveShootingPhotoList& LiveShootingPhotoList::operator=(Vector photos) {
  // The flag is needed even if the new vector has the old length, since equal counts alone would
  // pass the old index as current.
  changed(photos_) = std::move(photos);
  return *this;
}

LiveShootingPhotoList& LiveShootingPhotoList::operator=(std::initializer_list<LiveShootingPhoto> photos) {
  changed(photos_) = photos;
  return *this;
}

void LiveShootingPhotoList::swap(LiveShootingPhotoList& other) noexcept {
  if (this == &other) return;
  photos_.swap(other.photos_);
  slots_.swap(other.slots_);
  std::swap(indexed_, other.indexed_);
  const bool stale = stale_.load(std::memory_order_relaxed);
  stale_.store(other.stale_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  other.stale_.store(stale, std::memory_order_relaxed);
}

void LiveShootingPhotoList::takeIndexFrom(const LiveShootingPhotoList& other) {
  // A copy of a built index costs a few bytes a photo against the photos' own copy; a stale one is
  // rebuilt by the copy's first look-up.
  std::lock_guard lock(other.indexMutex_);
  // The other list's lock is held because a const look-up on another thread may be filling its
  // slots. A partly filled index is copied too; the next look-up adds the rest.
  if (other.stale_.load(std::memory_order_relaxed)) {
    slots_.clear();
    indexed_ = 0;
  } else {
    slots_ = other.slots_;
    indexed_ = other.indexed_;
  }
  stale_.store(false, std::memory_order_relaxed);
}

const LiveShootingPhoto* LiveShootingPhotoList::find(std::string_view photoID) const {
  std::lock_guard lock(indexMutex_);
  catchUpUnlocked();
  // Without photos no table is ever allocated, and a mask of 0 - 1 would index past it.
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  const std::size_t hash = hashOf(photoID);
  const std::uint32_t tag = tagOf(hash);
  // Linear probing ends because at least half the slots are free.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot slot = slots_[i];
    if (slot.position == 0) return nullptr;
    if (slot.tag == tag && photos_[slot.position - 1].photoID == photoID) return &photos_[slot.position - 1];
  }
}

LiveShootingPhoto* LiveShootingPhotoList::find(std::string_view photoID) {
  const LiveShootingPhoto* found = std::as_const(*this).find(photoID);
  if (found == nullptr) return nullptr;
  // Flagged after the look-up, which would otherwise use up the flag before the caller can change
  // the ID.
  changed(photos_);
  return const_cast<LiveShootingPhoto*>(found);
}

void LiveShootingPhotoList::catchUpUnlocked() const {
  if (stale_.exchange(false, std::memory_order_relaxed) || indexed_ > photos_.size()) {
    slots_.clear();
    indexed_ = 0;
  }
  if (indexed_ == photos_.size()) return;
  if (slots_.size() < 2 * photos_.size()) {
    // Room for as many appends again before the next growth.
    slots_.assign(std::max(kFirstSlotCount, std::bit_ceil(4 * photos_.size())), Slot{});
    // A new size changes the mask and so each photo's slot, so all are added again. With 33
    // photos, bit_ceil(132) gives 256 slots, enough for 128.
    indexed_ = 0;
  }
  for (; indexed_ < photos_.size(); ++indexed_) addUnlocked(indexed_);
}

void LiveShootingPhotoList::addUnlocked(std::size_t position) const {
  const std::string& photoID = photos_[position].photoID;
  const std::size_t mask = slots_.size() - 1;
  const std::size_t hash = hashOf(photoID);
  const std::uint32_t tag = tagOf(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.position == 0) {
      // Position 0 is stored as 1, keeping 0 for a free slot.
      slot = Slot{tag, static_cast<std::uint32_t>(position + 1)};
      return;
    }
    // A later photo with the same ID stays out: a look-up finds the first, as a walk would.
    if (slot.tag == tag && photos_[slot.position - 1].photoID == photoID) return;
  }
}

void to_json(nlohmann::json& j, const LiveShootingPhotoList& photos) {
  JsonCoder<LiveShootingPhotoList::Vector>::write(j, photos.vector());
}

void from_json(const nlohmann::json& j, LiveShootingPhotoList& photos) {
  LiveShootingPhotoList::Vector decoded;
  JsonCoder<LiveShootingPhotoList::Vector>::read(j, decoded);
  // Decoding into a local first leaves the list untouched if reading throws.
  photos = std::move(decoded);
}

}  // namespace kelmora
