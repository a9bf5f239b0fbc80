#pragma once

#include "Shared/Selection/PortablePhotoSelection.hpp"

#include <cstdint>
#include <set>
#include <string>

namespace kelmora {

// The browse filters over culling results. Not stored.
enum class PhotoSelectionSlice { all, preselection, final, rejected, unreviewed };

// Whether a photo with `selection` belongs to `slice`, given the final level of its culling: `final` is
// selected at exactly the final level (1 or more), `preselection` any other photo kept at least once.
bool photoSelectionSliceIncludes(PhotoSelectionSlice slice, const PortablePhotoSelection& selection,
                                 std::int64_t finalLevel);

namespace PhotoSelectionEngine {
// The same slices decided by a set of finished favourites (such as the completed selection union)
// instead of a level.
bool browseSliceIncludes(PhotoSelectionSlice slice, const std::string& photoID,
                         const PortablePhotoSelection& selection,
                         const std::set<std::string>& completedFavorites);
}  // namespace PhotoSelectionEngine

}  // namespace kelmora
