#pragma once

#include "Shared/Session/LiveShootingPhoto.hpp"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace kelmora {

// The photos of a shooting in stored order, with an index by photo ID, so that finding one photo of a
// large shooting does not walk them all (a commit looks its photo up several times). It reads, changes
// and encodes like the vector it holds and converts to it; the index is never written, compared or
// printed, so the shooting's file and its equality are those of the vector alone.
//
// The index follows appends at the next look-up. Any other change, and every mutable access (a
// non-const iterator, element, `vector()` or `find`), may have changed an ID: the index is then rebuilt
// once, at the next look-up. Code on a hot path therefore reads through a const list. An ID changed in
// place through a reference taken before a later look-up is not seen by that look-up's index: change
// the ID of a photo, if ever, through a fresh access (no code does today; IDs are fixed once made).
//
// Threads: as a std::vector. Look-ups on one const list from several threads are safe; the index they
// may build is behind its own lock.
class LiveShootingPhotoList {
 public:
  using Vector = std::vector<LiveShootingPhoto>;
  using value_type = LiveShootingPhoto;
  using size_type = Vector::size_type;
  using difference_type = Vector::difference_type;
  using reference = Vector::reference;
  using const_reference = Vector::const_reference;
  using iterator = Vector::iterator;
  using const_iterator = Vector::const_iterator;
  using reverse_iterator = Vector::reverse_iterator;
  using const_reverse_iterator = Vector::const_reverse_iterator;

  LiveShootingPhotoList() = default;
  LiveShootingPhotoList(Vector photos) : photos_(std::move(photos)) {}  // NOLINT: reads as the vector
  LiveShootingPhotoList(std::initializer_list<LiveShootingPhoto> photos) : photos_(photos) {}
  template <class Iterator>
  LiveShootingPhotoList(Iterator first, Iterator last) : photos_(first, last) {}
  LiveShootingPhotoList(const LiveShootingPhotoList& other);
  LiveShootingPhotoList(LiveShootingPhotoList&& other) noexcept;
  LiveShootingPhotoList& operator=(const LiveShootingPhotoList& other);
  LiveShootingPhotoList& operator=(LiveShootingPhotoList&& other) noexcept;
  LiveShootingPhotoList& operator=(Vector photos);
  LiveShootingPhotoList& operator=(std::initializer_list<LiveShootingPhoto> photos);
  ~LiveShootingPhotoList() = default;

  // First photo with that ID in stored order, or null; no walk once the index is built (a rebuild
  // after a change other than an append walks once). The mutable form counts as a mutable access.
  const LiveShootingPhoto* find(std::string_view photoID) const;
  LiveShootingPhoto* find(std::string_view photoID);

  const Vector& vector() const { return photos_; }
  Vector& vector() { return changed(photos_); }
  operator const Vector&() const { return photos_; }  // NOLINT: reads as the vector

  size_type size() const { return photos_.size(); }
  bool empty() const { return photos_.empty(); }
  size_type capacity() const { return photos_.capacity(); }
  void reserve(size_type count) { photos_.reserve(count); }

  const_iterator begin() const { return photos_.begin(); }
  const_iterator end() const { return photos_.end(); }
  const_iterator cbegin() const { return photos_.cbegin(); }
  const_iterator cend() const { return photos_.cend(); }
  const_reverse_iterator rbegin() const { return photos_.rbegin(); }
  const_reverse_iterator rend() const { return photos_.rend(); }
  iterator begin() { return changed(photos_).begin(); }
  iterator end() { return changed(photos_).end(); }
  reverse_iterator rbegin() { return changed(photos_).rbegin(); }
  reverse_iterator rend() { return changed(photos_).rend(); }

  const_reference operator[](size_type i) const { return photos_[i]; }
  const_reference at(size_type i) const { return photos_.at(i); }
  const_reference front() const { return photos_.front(); }
  const_reference back() const { return photos_.back(); }
  reference operator[](size_type i) { return changed(photos_)[i]; }
  reference at(size_type i) { return changed(photos_).at(i); }
  reference front() { return changed(photos_).front(); }
  reference back() { return changed(photos_).back(); }

  // Appends keep the index: the next look-up adds them.
  void push_back(const LiveShootingPhoto& photo) { photos_.push_back(photo); }
  void push_back(LiveShootingPhoto&& photo) { photos_.push_back(std::move(photo)); }
  template <class... Args>
  reference emplace_back(Args&&... args) {
    return photos_.emplace_back(std::forward<Args>(args)...);
  }

  template <class... Args>
  iterator insert(const_iterator at, Args&&... args) {
    return changed(photos_).insert(at, std::forward<Args>(args)...);
  }
  template <class... Args>
  iterator emplace(const_iterator at, Args&&... args) {
    return changed(photos_).emplace(at, std::forward<Args>(args)...);
  }
  iterator erase(const_iterator at) { return changed(photos_).erase(at); }
  iterator erase(const_iterator first, const_iterator last) { return changed(photos_).erase(first, last); }
  void pop_back() { changed(photos_).pop_back(); }
  void clear() { changed(photos_).clear(); }
  void resize(size_type count) { changed(photos_).resize(count); }
  template <class... Args>
  void assign(Args&&... args) {
    changed(photos_).assign(std::forward<Args>(args)...);
  }
  void swap(LiveShootingPhotoList& other) noexcept;
  void swap(Vector& other) noexcept { changed(photos_).swap(other); }
  friend void swap(LiveShootingPhotoList& a, LiveShootingPhotoList& b) noexcept { a.swap(b); }

  friend bool operator==(const LiveShootingPhotoList& a, const LiveShootingPhotoList& b) {
    return a.photos_ == b.photos_;
  }
  friend bool operator==(const LiveShootingPhotoList& a, const Vector& b) { return a.photos_ == b; }

 private:
  // One slot of the open-addressed index: a tag from the ID's hash (to skip most string compares) and
  // the photo's position plus one (0 marks a free slot).
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t position = 0;
  };

  Vector& changed(Vector& photos) {
    stale_.store(true, std::memory_order_relaxed);
    return photos;
  }
  void takeIndexFrom(const LiveShootingPhotoList& other);
  void catchUpUnlocked() const;
  void addUnlocked(std::size_t position) const;

  Vector photos_;
  mutable std::mutex indexMutex_;
  mutable std::vector<Slot> slots_;  // size a power of two, at most half full
  mutable std::size_t indexed_ = 0;  // photos_[0, indexed_) are in slots_
  mutable std::atomic<bool> stale_{false};
};

void to_json(nlohmann::json& j, const LiveShootingPhotoList& photos);
void from_json(const nlohmann::json& j, LiveShootingPhotoList& photos);

}  // namespace kelmora
