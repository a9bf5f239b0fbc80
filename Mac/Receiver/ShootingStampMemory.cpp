/*
 * Keeps file stamps in a map by path and judges their age at lookup, without a timer.
 */
#include "Mac/Receiver/ShootingStampMemory.hpp"

namespace kelmora {

std::optional<ShootingFileStamp> ShootingStampMemory::cached(const std::string& path,
                                                             Clock::time_point now) const {
  const auto it = values.find(path);
  if (it == values.end()) return std::nullopt;
  // A stamp stored at 10 s is still returned at 11.9 s but not at 12 s; its entry stays until
  // replaced or erased.
  if (now - it->second.at >= reuseInterval) return std::nullopt;
  return it->second.stamp;
}

void ShootingStampMemory::store(const std::string& path, ShootingFileStamp stamp, Clock::time_point at) {
  values[path] = Entry{stamp, at};
}

void ShootingStampMemory::invalidate(const std::string& path) {
  values.erase(path);
}

}  // namespace kelmora
