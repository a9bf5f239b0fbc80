/*
 * Supplies the names, the construction and the IDs of the records that describe decoded images.
 * The rawValue overloads look names up by enum position, make clamps negative sizes before a
 * record is formed, and the ID builders put a prefix per kind of holder before a photo ID, key or
 * token. The prefix keeps records of one photo apart: "fit:p1" and "fullNative:p1" can exist side
 * by side.
 */
#include "Shared/Viewer/ShootingImageResourceRecord.hpp"

#include <algorithm>
#include <array>

namespace kelmora {

std::string_view rawValue(ShootingImageResourceKind kind) {
  // Names stand in the order of the enumerators, so a new kind needs its name at the same position
  // and a higher count. A missing name would leave an empty view at the end, without a compile
  // error.
  static constexpr std::array<std::string_view, shootingImageResourceKindCount> names{
      "thumbnail",       "fitPreview",      "nativeInspection", "fullNativeDisplay",    "rawDevelopCache",
      "zoomDetailCache", "zoomDetailLocal", "displayReference", "transientMaterialize", "preparedCIRAW"};
  // Indexed without a range check, so the value has to be a declared enumerator. The view points
  // at a string literal and stays valid for the whole run.
  return names[static_cast<std::size_t>(kind)];
}

std::string_view rawValue(ShootingImageResourceRetention retention) {
  static constexpr std::array<std::string_view, 4> names{"pinned", "active", "reusable", "transient"};
  return names[static_cast<std::size_t>(retention)];
}

ShootingImageResourceRecord ShootingImageResourceRecord::make(
    std::string id, std::string photoID, ShootingImageResourceKind kind,
    ShootingImageResourceRetention retention, std::int64_t width, std::int64_t height,
    std::int64_t estimatedBytes, std::string contentRevision, std::string owner, double createdAt,
    double lastUsedAt, bool materialized, std::optional<std::uint64_t> bufferIdentity) {
  // The values fill the fields by position, in the order the struct declares them. Swapping
  // neighbours of one type, such as createdAt and lastUsedAt, would still compile and would upset
  // the eviction order.
  return {std::move(id),
          std::move(photoID),
          kind,
          retention,
          std::max<std::int64_t>(width, 0),
          std::max<std::int64_t>(height, 0),
          std::max<std::int64_t>(estimatedBytes, 0),
          std::move(contentRevision),
          std::move(owner),
          createdAt,
          lastUsedAt,
          materialized,
          bufferIdentity};
}

namespace ShootingImageResourceID {
namespace {
// Joins without a check or escape, so an empty value gives the bare prefix.
std::string prefixed(std::string_view prefix, std::string_view value) {
  std::string id(prefix);
  id += value;
  return id;
}
}  // namespace
std::string fitPreview(std::string_view photoID) {
  return prefixed("fit:", photoID);
}
std::string fullNativeDisplay(std::string_view photoID) {
  return prefixed("fullNative:", photoID);
}
std::string nativeInspection(std::string_view photoID) {
  return prefixed("native:", photoID);
}
// Built from a cache key rather than a photo ID, so one photo can have several such records, one
// for each key.
std::string rawCache(std::string_view key) {
  return prefixed("raw:", key);
}
std::string zoomDetailCache(std::string_view key) {
  return prefixed("zoomCache:", key);
}
std::string zoomDetailLocal(std::string_view photoID) {
  return prefixed("zoomLocal:", photoID);
}
std::string transient(std::string_view token) {
  return prefixed("transient:", token);
}
}  // namespace ShootingImageResourceID

}  // namespace kelmora
