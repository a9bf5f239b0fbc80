/*
 * Gives each registration a fresh random token and drops a photo's entry only for the holder of
 * its newest one.
 */
#include "Mac/Filmstrip/FilmstripBitmapHandlerTable.hpp"

namespace kelmora {

UUID FilmstripBitmapHandlerTable::registerPhoto(const std::string& photoID) {
  const UUID fresh = UUID::random();
  tokens.insert_or_assign(photoID, fresh);
  return fresh;
}

std::optional<UUID> FilmstripBitmapHandlerTable::token(const std::string& photoID) const {
  const auto it = tokens.find(photoID);
  if (it == tokens.end()) return std::nullopt;
  return it->second;
}

FilmstripBitmapHandlerRemoval FilmstripBitmapHandlerTable::remove(const std::string& photoID,
                                                                  const UUID& owner) {
  const auto it = tokens.find(photoID);
  // A missing entry counts as stale too: removing twice with one token gives removed, then
  // ignoredStale.
  if (it == tokens.end() || it->second != owner) return FilmstripBitmapHandlerRemoval::ignoredStale;
  tokens.erase(it);
  return FilmstripBitmapHandlerRemoval::removed;
}

}  // namespace kelmora
