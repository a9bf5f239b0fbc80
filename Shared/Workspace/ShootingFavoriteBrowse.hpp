#pragma once

#include <set>
#include <string>

#include "Shared/Selection/PhotoSelectionSlice.hpp"

namespace kelmora {

// Which photos a selection slice shows in the workspace: `all` every photo, `final` the picked ones and
// the favourites (the photos chosen in finished culling), the other slices none. Pure.
namespace ShootingFavoriteBrowse {
bool includes(PhotoSelectionSlice slice, bool pick, const std::set<std::string>& favorites,
              const std::string& photoID);
}  // namespace ShootingFavoriteBrowse

}  // namespace kelmora
