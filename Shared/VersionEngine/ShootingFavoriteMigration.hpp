#pragma once

#include <cstdint>
#include <variant>

namespace kelmora {

struct LiveShootingSession;

// Turns the favourites of older shootings into plain picks, once per shooting: a photo picked, rated
// above 3 stars or selected in a comparison comes out picked; ratings and colour tags are dropped;
// reject and userDeleted marks survive. Pure operations on a session value; the store writes and
// logs the result.
namespace ShootingFavoriteMigration {

constexpr std::int64_t currentVersion = 1;

struct Migrated {
  std::int64_t favoritesSet = 0;   // photo IDs judged favourite
  std::int64_t photosTouched = 0;  // photo IDs whose record was absent or changed
  bool operator==(const Migrated&) const = default;
};
struct AlreadyMigrated {
  bool operator==(const AlreadyMigrated&) const = default;
};
using Outcome = std::variant<Migrated, AlreadyMigrated>;

// True when `favoritesMigrationVersion` is absent or below 1.
bool needsMigration(const LiveShootingSession& session);
bool migratedFavorite(bool pick, std::int64_t rating, bool comparisonSelected);

// Changes `session` in place unless it is already migrated (then it is left untouched). An emptied
// `reviews` becomes absent; the version becomes 1 and `updatedAt` now.
Outcome migrate(LiveShootingSession& session);

}  // namespace ShootingFavoriteMigration
}  // namespace kelmora
