/*
 * Picks where a thumbnail comes from by testing the sources in a fixed order and taking the first
 * one that is ready, and tells which layers reach the library.
 */
#include "Shared/Filmstrip/ShootingThumbLayer.hpp"

namespace kelmora {

std::string_view rawValue(ShootingThumbLayer layer) {
  switch (layer) {
    case ShootingThumbLayer::ram:
      return "ram";
    case ShootingThumbLayer::localCache:
      return "localCache";
    case ShootingThumbLayer::libraryThumbnail:
      return "libraryThumbnail";
    case ShootingThumbLayer::original:
      return "original";
  }
  return "original";
}

bool ShootingThumbLayers::readsOriginal(ShootingThumbLayer layer) {
  return layer == ShootingThumbLayer::original;
}

// Originals count too, so a layer for which readsOriginal is true is also true here.
bool ShootingThumbLayers::readsLibraryVolume(ShootingThumbLayer layer) {
  return layer == ShootingThumbLayer::libraryThumbnail || layer == ShootingThumbLayer::original;
}

ShootingThumbLayer ShootingThumbLayers::resolve(bool ramReady, bool localCacheValid,
                                                bool libraryThumbnailExists) {
  if (ramReady) return ShootingThumbLayer::ram;
  if (localCacheValid) return ShootingThumbLayer::localCache;
  if (libraryThumbnailExists) return ShootingThumbLayer::libraryThumbnail;
  // Reached when all three flags are false. It says nothing about whether the original exists;
  // ShootingThumbSources::resolve takes that as a flag of its own.
  return ShootingThumbLayer::original;
}

std::optional<ShootingThumbSource> ShootingThumbSources::resolve(bool originalExists, bool memoryHit,
                                                                 bool diskValid) {
  if (!originalExists) return std::nullopt;
  if (memoryHit) return ShootingThumbSource::memory;
  if (diskValid) return ShootingThumbSource::disk;
  return ShootingThumbSource::render;
}

}  // namespace kelmora
