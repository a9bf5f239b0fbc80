#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Develop/ShootingWhiteBalance.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonError.hpp"

namespace kelmora {

// A named, reusable start for a new shooting: an attribute catalog and an optional white balance.
struct ShootingPreset {
  static constexpr std::int64_t currentSchemaVersion = 1;

  UUID presetID;
  std::string name;
  std::optional<std::string> detail;
  std::vector<LiveShootingAttribute> attributes;
  std::optional<ShootingWhiteBalance> whiteBalance;
  std::int64_t schemaVersion = currentSchemaVersion;
  Date createdAt;
  Date updatedAt;

  const UUID& id() const { return presetID; }
  friend bool operator==(const ShootingPreset&, const ShootingPreset&) = default;
};

// The root of presets.json: {"version":1,"presets":[…]}.
struct ShootingPresetStoreFile {
  static constexpr std::int64_t currentVersion = 1;
  std::int64_t version = currentVersion;
  std::vector<ShootingPreset> presets;
  friend bool operator==(const ShootingPresetStoreFile&, const ShootingPresetStoreFile&) = default;
};

// JSON form of presets.json. Unlike the shooting file, every date (of presets, attributes and values) is
// a number of seconds since 2001-01-01T00:00:00Z. Decoding is all or nothing; neither "version" nor a
// preset's "schemaVersion" is checked. Encoding always writes "version" 1.
std::expected<ShootingPresetStoreFile, JsonError> decodePresetStoreFile(std::string_view text);
std::expected<std::string, JsonError> encodePresetStoreFile(const ShootingPresetStoreFile& file);

}  // namespace kelmora
