#pragma once

#include <cstdint>
#include <string>

namespace kelmora {

// The result of the one-time migration of legacy groups into the legacy-group attribute.
struct LiveShootingAttributeMigrationOutcome {
  enum class Kind {
    migrated,         // the shooting is now stamped as migrated
    failed,           // not stamped; the shooting may hold partial changes (`reason` says why)
    alreadyMigrated,  // migrated before; the mirror has run
  };

  Kind kind = Kind::alreadyMigrated;
  // `migrated` only.
  bool createdAttribute = false;
  std::int64_t valueCount = 0;
  std::int64_t assignedPhotos = 0;
  // `failed` only.
  std::string reason;

  static LiveShootingAttributeMigrationOutcome migrated(bool created, std::int64_t values,
                                                        std::int64_t photos) {
    return {Kind::migrated, created, values, photos, {}};
  }
  static LiveShootingAttributeMigrationOutcome failed(std::string why) {
    return {Kind::failed, false, 0, 0, std::move(why)};
  }
  static LiveShootingAttributeMigrationOutcome alreadyMigrated() { return {}; }

  bool operator==(const LiveShootingAttributeMigrationOutcome&) const = default;
};

}  // namespace kelmora
