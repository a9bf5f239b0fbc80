#include "Mac/Store/ShootingTextBuffers.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kelmora {

struct ShootingTextBuffers::Pool {
  std::size_t maxSpares;
  std::size_t minimumSize;
  mutable std::mutex mutex;
  std::vector<std::string> spares;  // by capacity, smallest first

  void giveBack(std::string&& buffer) {
    if (buffer.capacity() < minimumSize || maxSpares == 0) return;
    buffer.clear();
    std::string dropped;  // freed outside the lock
    std::lock_guard lock(mutex);
    auto at = std::lower_bound(spares.begin(), spares.end(), buffer.capacity(),
                               [](const std::string& spare, std::size_t c) { return spare.capacity() < c; });
    spares.insert(at, std::move(buffer));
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
    auto& spares = pool_->spares;
    auto fit = std::find_if(spares.begin(), spares.end(),
                            [&](const std::string& spare) { return spare.capacity() >= size; });
    if (fit != spares.end()) {
      std::string buffer = std::move(*fit);
      spares.erase(fit);
      return buffer;
    }
  }
  std::string buffer;
  buffer.reserve(size < pool_->minimumSize ? size : size + size / 16);
  return buffer;
}

void ShootingTextBuffers::giveBack(std::string&& buffer) {
  pool_->giveBack(std::move(buffer));
}

ShootingAccessSnapshot ShootingTextBuffers::share(std::string&& text) {
  if (text.capacity() < pool_->minimumSize) return ShootingAccessSnapshot(std::move(text));
  std::weak_ptr<Pool> weak = pool_;
  return ShootingAccessSnapshot(std::move(text), [weak](std::string&& buffer) {
    if (auto pool = weak.lock()) pool->giveBack(std::move(buffer));
  });
}

std::size_t ShootingTextBuffers::spareCount() const {
  std::lock_guard lock(pool_->mutex);
  return pool_->spares.size();
}

}  // namespace kelmora
