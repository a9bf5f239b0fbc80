/*
 * Rebuilds the review records of a session so that favourites survive only as picks. migrate
 * checks the stored version, gathers the photo IDs, rewrites the records in a copy and stores that
 * copy at the end.
 */
#include "Shared/VersionEngine/ShootingFavoriteMigration.hpp"

#include "Shared/Session/LiveShootingSession.hpp"

#include <set>

namespace kelmora::ShootingFavoriteMigration {

bool needsMigration(const LiveShootingSession& session) {
  return !session.favoritesMigrationVersion || *session.favoritesMigrationVersion < currentVersion;
}

bool migratedFavorite(bool pick, std::int64_t rating, bool comparisonSelected) {
  return pick || rating > 3 || comparisonSelected;
}

Outcome migrate(LiveShootingSession& session) {
  // Stops at a version above 0, while needsMigration compares with currentVersion; the two agree
  // as long as currentVersion is 1.
  if (session.favoritesMigrationVersion && *session.favoritesMigrationVersion > 0) {
    return AlreadyMigrated{};
  }
  auto reviews = session.reviews.value_or(std::map<std::string, PortableShootingReview>{});
  const auto selections = session.selections.value_or(std::map<std::string, SessionPhotoSelection>{});

  std::set<std::string> ids;
  for (const auto& photo : session.photos) ids.insert(photo.photoID);
  // Reviews and selections can name photos missing from the photo list. Collecting the IDs first
  // also lets the loop erase and add reviews freely.
  for (const auto& [id, _] : reviews) ids.insert(id);
  for (const auto& [id, _] : selections) ids.insert(id);

  Migrated outcome;
  for (const auto& id : ids) {
    const auto found = reviews.find(id);
    const bool hadRecord = found != reviews.end();
    const PortableShootingReview old = hadRecord ? found->second : PortableShootingReview{};
    const auto selection = selections.find(id);
    const bool chosen =
        selection != selections.end() && selection->second.state == PhotoSelectionState::selected;
    const bool favorite = migratedFavorite(old.pick, old.rating, chosen);
    if (favorite) ++outcome.favoritesSet;

    PortableShootingReview next;
    next.pick = favorite;
    next.reject = old.reject;
    next.userDeleted = old.userDeleted;
    // A photo with no review and no selection counts as touched, yet its empty record is not
    // stored.
    if (!hadRecord || !(old == next)) ++outcome.photosTouched;

    if (!next.pick && !next.reject && !next.userDeleted) {
      reviews.erase(id);
    } else {
      reviews[id] = next;
    }
  }

  session.reviews = reviews.empty() ? std::nullopt : std::optional{std::move(reviews)};
  session.favoritesMigrationVersion = currentVersion;
  session.updatedAt = Date::now();
  return outcome;
}

}  // namespace kelmora::ShootingFavoriteMigration
