#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Mac/Store/ShootingAccessSnapshot.hpp"

namespace kelmora {

class DispatchQueue;

// Spare buffers for the whole text of a shooting record. Memory fresh from the system costs a page
// fault per page, which for a text of tens of megabytes costs more than encoding and writing it; a write
// that fills a buffer an earlier write used costs only its bytes. The store's writer takes a buffer for
// each record it encodes and shares the written text with the access entry; the buffer comes back when
// the last copy of that snapshot is gone. Keeps at most `maxSpares` (the largest), and none smaller than
// `minimumSize` (small ones cost little either way). Thread-safe; snapshots may outlive it.
class ShootingTextBuffers {
 public:
  static constexpr std::size_t kDefaultSpares = 2;
  static constexpr std::size_t kDefaultMinimumSize = std::size_t{1} << 20;

  explicit ShootingTextBuffers(std::size_t maxSpares = kDefaultSpares,
                               std::size_t minimumSize = kDefaultMinimumSize);
  ~ShootingTextBuffers();
  ShootingTextBuffers(const ShootingTextBuffers&) = delete;
  ShootingTextBuffers& operator=(const ShootingTextBuffers&) = delete;

  // An empty buffer with room for at least `size` bytes: the smallest spare that holds them, else a new
  // one with some room to spare so that a record that grows by a few photos still fits next time.
  std::string take(std::size_t size);
  // Keeps the buffer as a spare (or frees it).
  void giveBack(std::string&& buffer);
  // Whether a spare has room for `size` bytes, so that `take` would not make a new buffer.
  bool holds(std::size_t size) const;
  // Makes a spare for `size` bytes on `queue`, its pages touched there, unless one is held by then. The
  // buffer a write takes stays with its snapshot until a later write replaces it, so the write after a
  // new one would take fresh memory as well: made beforehand and off the writer, it costs that write
  // nothing.
  void prepareSpare(std::size_t size, DispatchQueue& queue);
  // A snapshot of `text` that gives its buffer back here once its last copy is gone.
  ShootingAccessSnapshot share(std::string&& text);
  // What gives a buffer back here, for snapshots made elsewhere (those read from access.json).
  ShootingAccessSnapshot::Recycler recycler() const;

  std::size_t spareCount() const;

 private:
  struct Pool;
  std::shared_ptr<Pool> pool_;
};

}  // namespace kelmora
