#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/Presets/ShootingPreset.hpp"

namespace kelmora {

// What reading presets.json found.
struct ShootingPresetLoad {
  std::vector<ShootingPreset> presets;
  // Where an undecodable file was moved before anything could replace it; the caller tells the user.
  std::optional<std::filesystem::path> keptAside;
  // The file could not be read or decoded and could not be moved aside either: it is still in place,
  // and nothing may replace it until it has been moved.
  bool unreadableInPlace = false;
};

// Reads and writes presets.json ("<data dir>/ShootingPresets/presets.json" by default). Blocking; any
// thread, but callers serialise their own saves.
struct ShootingPresetFileStorage {
  static std::filesystem::path defaultLocation();

  // A missing file gives no presets. A file that cannot be read or decoded is moved aside (never
  // overwritten later) and gives no presets; when the move fails it stays where it is, flagged.
  static ShootingPresetLoad load(const std::filesystem::path& file);
  // Creates the folders and replaces the file atomically with "version" 1 and `presets`.
  static std::expected<void, FileSystemError> save(const std::filesystem::path& file,
                                                   const std::vector<ShootingPreset>& presets);
};

}  // namespace kelmora
