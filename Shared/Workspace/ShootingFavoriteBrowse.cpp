/*
 * Decides membership of one photo from the slice alone, except for `final`, the only case that
 * looks at `pick` and `favorites`.
 */
#include "Shared/Workspace/ShootingFavoriteBrowse.hpp"

namespace kelmora::ShootingFavoriteBrowse {

bool includes(PhotoSelectionSlice slice, bool pick, const std::set<std::string>& favorites,
              const std::string& photoID) {
  switch (slice) {
    case PhotoSelectionSlice::all:
      return true;
    case PhotoSelectionSlice::final:
      // Either condition is enough: an unpicked photo whose ID is in the set still shows.
      return pick || favorites.contains(photoID);
    case PhotoSelectionSlice::preselection:
    case PhotoSelectionSlice::rejected:
    case PhotoSelectionSlice::unreviewed:
      return false;
  }
  return false;
}

}  // namespace kelmora::ShootingFavoriteBrowse
