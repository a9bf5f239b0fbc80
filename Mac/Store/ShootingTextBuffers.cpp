/*
 * Lends out large strings and collects them again, so their memory serves one record text after
 * another. A string leaves through take, goes into a snapshot through share, and returns through
 * the snapshot's recycler to the pool, where one mutex guards the list of spares. Recyclers and
 * queued jobs hold the pool weakly, so they neither keep it alive nor need it to exist still.
 */
#include "Mac/Store/ShootingTextBuffers.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

// The two limits are set in the constructor before the pool is shared and are read without the
// lock afterwards; `spares` is touched only with it held.
struct ShootingTextBuffers::Pool {
  std::size_t maxSpares;
  std::size_t minimumSize;
  mutable std::mutex mutex;
  std::vector<std::string> spares;  // by capacity, smallest first

  // Room for `size` bytes and some to spare, so that a record that grows by a few photos still fits.
  std::size_t roomFor(std::size_t size) const { return size < minimumSize ? size : size + size / 16; }

  // The smallest spare with room for `size` bytes, or the end; the caller holds the lock.
  std::vector<std::string>::iterator fitting(std::size_t size) {
    // The first match is the smallest that fits only because giveBack keeps the list sorted.
    return std::find_if(spares.begin(), spares.end(),
                        [&](const std::string& spare) { return spare.capacity() >= size; });
  }

  // Takes the lock itself, so it must not be called with the lock held; `fitting` is the one for
  // that.
  bool holds(std::size_t size) {
    std::lock_guard lock(mutex);
    return fitting(size) != spares.end();
  }

  void giveBack(std::string&& buffer) {
    if (buffer.capacity() < minimumSize || maxSpares == 0) return;
    buffer.clear();
    // Declared before the guard because locals are destroyed in reverse order: the lock goes
    // first, then this string.
    std::string dropped;  // freed outside the lock
    std::lock_guard lock(mutex);
    auto at = std::lower_bound(spares.begin(), spares.end(), buffer.capacity(),
                               [](const std::string& spare, std::size_t c) { return spare.capacity() < c; });
    spares.insert(at, std::move(buffer));
    // With room for two, spares of 4 and 8 MB and a returned 6 MB buffer, the list becomes 4, 6, 8
    // and the 4 MB one goes.
    if (spares.size() > maxSpares) {
      dropped = std::move(spares.front());
      spares.erase(spares.begin());
    }
  }
};

ShootingTextBuffers::ShootingTextBuffers(std::size_t maxSpares, std::size_t minimumSize)
    : pool_(std::make_shared<Pool>()) {
  pool_->maxSpares = maxSpares;
  pool_->minimumSize = minimumSize;
}

ShootingTextBuffers::~ShootingTextBuffers() = default;

std::string ShootingTextBuffers::take(std::size_t size) {
  {
    std::lock_guard lock(pool_->mutex);
    if (auto fit = pool_->fitting(size); fit != pool_->spares.end()) {
      std::string buffer = std::move(*fit);
      pool_->spares.erase(fit);
      return buffer;
    }
  }
  std::string buffer;
  // Allocates after the lock is released. With the default minimum, a request for 32 MiB reserves
  // 34 MiB.
  buffer.reserve(pool_->roomFor(size));
  return buffer;
}

void ShootingTextBuffers::giveBack(std::string&& buffer) {
  pool_->giveBack(std::move(buffer));
}

bool ShootingTextBuffers::holds(std::size_t size) const {
  return pool_->holds(size);
}

void ShootingTextBuffers::prepareSpare(std::size_t size, DispatchQueue& queue) {
  if (size < pool_->minimumSize || pool_->maxSpares == 0) return;
  queue.async([weak = std::weak_ptr<Pool>(pool_), size] {
    auto pool = weak.lock();
    // Checked when the job runs, not when it is queued, so a buffer given back meanwhile saves the
    // work.
    if (!pool || pool->holds(size)) return;
    std::string buffer;
    buffer.reserve(pool->roomFor(size));
    // Filling it is what touches each page; the filling is then dropped, the pages stay.
    buffer.resize(buffer.capacity());
    buffer.clear();
    pool->giveBack(std::move(buffer));
  });
}

ShootingAccessSnapshot ShootingTextBuffers::share(std::string&& text) {
  // Goes by capacity, as giveBack does: a smaller buffer would be refused there, so its snapshot
  // gets no recycler.
  if (text.capacity() < pool_->minimumSize) return ShootingAccessSnapshot(std::move(text));
  return ShootingAccessSnapshot(std::move(text), recycler());
}

ShootingAccessSnapshot::Recycler ShootingTextBuffers::recycler() const {
  std::weak_ptr<Pool> weak = pool_;
  return [weak](std::string&& buffer) {
    if (auto pool = weak.lock()) pool->giveBack(std::move(buffer));
  };
}

std::size_t ShootingTextBuffers::spareCount() const {
  std::lock_guard lock(pool_->mutex);
  return pool_->spares.size();
}

}  // namespace kelmora
