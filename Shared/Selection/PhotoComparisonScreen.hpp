#pragma once

#include "Shared/Selection/PhotoSelectionWorkspace.hpp"

#include <string>
#include <vector>

namespace kelmora {

// The screen a culling opens on. Not stored.
enum class PhotoComparisonScreen { empty, lone, ready, paused, finished };

// `empty` without photos; with a cursor under `key`, `paused` while it runs, else `finished`; without
// one, `lone` for one photo and `ready` for more.
PhotoComparisonScreen resolvePhotoComparisonScreen(const std::vector<std::string>& orderedIDs,
                                                   const PhotoSelectionWorkspace& workspace,
                                                   const std::string& key);

}  // namespace kelmora
