/*
 * Maps each notification type to one type-erased signal, made on the first post or observe and
 * kept as long as the centre.
 */
#include "Platform/Observation/NotificationCenter.hpp"

#include <mutex>
#include <unordered_map>

namespace kelmora {

struct NotificationCenter::Channels {
  std::mutex mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> byType;
};

NotificationCenter::NotificationCenter() : channels_(std::make_unique<Channels>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::shared() {
  // Never destroyed: posts may arrive while the process exits.
  static auto* center = new NotificationCenter();
  return *center;
}

std::shared_ptr<void> NotificationCenter::channel(std::type_index type,
                                                  const std::function<std::shared_ptr<void>()>& make) const {
  std::lock_guard lock(channels_->mutex);
  // A new type gets a null entry here; filling it under the same lock gives two racing threads one
  // signal.
  auto& entry = channels_->byType[type];
  if (!entry) {
    entry = make();
  }
  return entry;
}

}  // namespace kelmora
