#pragma once

#include <optional>
#include <string_view>

#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {

// The layers a filmstrip thumbnail can be read from, cheapest first.
enum class ShootingThumbLayer { ram, localCache, libraryThumbnail, original };

std::string_view rawValue(ShootingThumbLayer layer);

namespace ShootingThumbLayers {
bool readsOriginal(ShootingThumbLayer layer);
// The layers that touch the library's volume.
bool readsLibraryVolume(ShootingThumbLayer layer);
ShootingThumbLayer resolve(bool ramReady, bool localCacheValid, bool libraryThumbnailExists);
}  // namespace ShootingThumbLayers

namespace ShootingThumbSources {
// Nothing for a missing original (even with the bitmap in memory); else memory, disk, render.
std::optional<ShootingThumbSource> resolve(bool originalExists, bool memoryHit, bool diskValid);
}  // namespace ShootingThumbSources

}  // namespace kelmora
