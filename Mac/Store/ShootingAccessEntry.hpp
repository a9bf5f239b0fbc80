#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Store/ShootingAccessSnapshot.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"
#include "Shared/Session/ShootingStorageRecord.hpp"

namespace kelmora {

// How the store reaches one shooting's folder, with a summary and a last-known copy of its record, as
// access.json keeps it. Bytes are Base64 text in JSON.
struct ShootingAccessEntry {
  UUID sessionID;
  ShootingStorageKind kind = ShootingStorageKind::kelmoraLibrary;
  std::optional<std::vector<std::uint8_t>> bookmark;
  bool securityScoped = false;
  std::optional<std::string> displayPath;
  std::string name;
  Date createdAt;
  Date updatedAt;
  std::int64_t photoCount = 0;
  std::int64_t groupCount = 0;
  LiveShootingLifecycle state = LiveShootingLifecycle::ended;
  ShootingAccessSnapshot snapshot;  // the record encoded as shooting.json is

  bool operator==(const ShootingAccessEntry&) const = default;
};

using ShootingAccessTable = std::map<UUID, ShootingAccessEntry>;

void to_json(nlohmann::json& j, const ShootingAccessEntry& entry);
void from_json(const nlohmann::json& j, ShootingAccessEntry& entry);

}  // namespace kelmora
