#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelmora {

// Where a shooting's container lives: inside the library or in an external folder.
enum class ShootingStorageKind { kelmoraLibrary, externalFolder };

std::string_view rawValue(ShootingStorageKind kind);
std::optional<ShootingStorageKind> shootingStorageKindFromRaw(std::string_view text);

// The `storage` object of `shooting.json`. Both keys are always written and required when read.
struct ShootingStorageRecord {
  static constexpr std::int64_t currentFormatVersion = 1;

  std::int64_t formatVersion = currentFormatVersion;
  ShootingStorageKind kind = ShootingStorageKind::kelmoraLibrary;

  // formatVersion 1, kind kelmoraLibrary.
  static ShootingStorageRecord library() { return {}; }
  bool operator==(const ShootingStorageRecord&) const = default;
};

void to_json(nlohmann::json& j, const ShootingStorageKind& kind);
void from_json(const nlohmann::json& j, ShootingStorageKind& kind);
void to_json(nlohmann::json& j, const ShootingStorageRecord& record);
void from_json(const nlohmann::json& j, ShootingStorageRecord& record);

}  // namespace kelmora
