#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// What a ledger record holds. Raw values are the case names.
enum class ShootingImageResourceKind {
  thumbnail,
  fitPreview,
  nativeInspection,
  fullNativeDisplay,
  rawDevelopCache,
  zoomDetailCache,
  zoomDetailLocal,
  displayReference,
  transientMaterialize,
  preparedCIRAW,
};
inline constexpr int shootingImageResourceKindCount = 10;
std::string_view rawValue(ShootingImageResourceKind kind);

// Retention class: pinned records are never offered for eviction.
enum class ShootingImageResourceRetention { pinned, active, reusable, transient };
std::string_view rawValue(ShootingImageResourceRetention retention);

// One decoded image a holder keeps under budget control. Times are seconds of system uptime.
struct ShootingImageResourceRecord {
  std::string id;
  std::string photoID;
  ShootingImageResourceKind kind = ShootingImageResourceKind::thumbnail;
  ShootingImageResourceRetention retention = ShootingImageResourceRetention::reusable;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t estimatedBytes = 0;
  std::string contentRevision;
  std::string owner;
  double createdAt = 0;
  double lastUsedAt = 0;
  bool materialized = true;
  // Records with the same identity share one pixel buffer and count once (a bitmap's id()).
  std::optional<std::uint64_t> bufferIdentity;

  // Clamps width, height and bytes at 0.
  static ShootingImageResourceRecord make(std::string id, std::string photoID, ShootingImageResourceKind kind,
                                          ShootingImageResourceRetention retention, std::int64_t width,
                                          std::int64_t height, std::int64_t estimatedBytes,
                                          std::string contentRevision, std::string owner, double createdAt,
                                          double lastUsedAt, bool materialized,
                                          std::optional<std::uint64_t> bufferIdentity);

  friend bool operator==(const ShootingImageResourceRecord&, const ShootingImageResourceRecord&) = default;
};

// A record the budget policy would give up, and why.
struct ShootingImageResourceEvictionCandidate {
  std::string id;
  ShootingImageResourceKind kind = ShootingImageResourceKind::thumbnail;
  std::string photoID;
  std::int64_t estimatedBytes = 0;
  std::string reason;
  friend bool operator==(const ShootingImageResourceEvictionCandidate&,
                         const ShootingImageResourceEvictionCandidate&) = default;
};

// Builders of record IDs: a fixed prefix and the argument.
namespace ShootingImageResourceID {
std::string fitPreview(std::string_view photoID);         // "fit:"
std::string fullNativeDisplay(std::string_view photoID);  // "fullNative:"
std::string nativeInspection(std::string_view photoID);   // "native:"
std::string rawCache(std::string_view key);               // "raw:"
std::string zoomDetailCache(std::string_view key);        // "zoomCache:"
std::string zoomDetailLocal(std::string_view photoID);    // "zoomLocal:"
std::string transient(std::string_view token);            // "transient:"
}  // namespace ShootingImageResourceID

}  // namespace kelmora
