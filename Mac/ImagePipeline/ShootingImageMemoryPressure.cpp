/*
 * Names an event's level, testing critical before warning, so an event with both flags reads
 * "critical".
 */
#include "Mac/ImagePipeline/ShootingImageMemoryPressure.hpp"

namespace kelmora::ShootingImageMemoryPressure {

std::string levelName(const MemoryPressureEvent& event) {
  if (event.critical) return "critical";
  if (event.warning) return "warning";
  return "normal";
}

}  // namespace kelmora::ShootingImageMemoryPressure
