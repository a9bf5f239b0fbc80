#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The delivery of a filmstrip cell: every bitmap for its photo reaches it through `deliver`, on the
// main queue.
struct FilmstripBitmapHandler {
  UUID token;
  std::function<void(const ShootingDisplayImage&)> deliver;
};

enum class FilmstripBitmapHandlerRemoval { removed, ignoredStale };

// Which cell binding owns each photo's handler, so that an old cell unbinding after a new one bound
// never removes the new cell's handler. A value; used on the main queue.
struct FilmstripBitmapHandlerTable {
  std::map<std::string, UUID> tokens;

  // A new token for the photo, replacing any earlier one.
  UUID registerPhoto(const std::string& photoID);
  std::optional<UUID> token(const std::string& photoID) const;
  // `removed` (and the entry dropped) when `token` owns the photo, else `ignoredStale` and nothing changes.
  FilmstripBitmapHandlerRemoval remove(const std::string& photoID, const UUID& token);
  void removeAll() { tokens.clear(); }

  friend bool operator==(const FilmstripBitmapHandlerTable&, const FilmstripBitmapHandlerTable&) = default;
};

}  // namespace kelmora
