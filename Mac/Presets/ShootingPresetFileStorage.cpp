/*
 * Reads and writes the preset file without keeping state; loading tells a missing file, a decoded
 * one and an unusable one apart, because only the last must be preserved.
 */
#include "Mac/Presets/ShootingPresetFileStorage.hpp"

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"

namespace kelmora {

std::filesystem::path ShootingPresetFileStorage::defaultLocation() {
  return Paths::dataDirectory() / "ShootingPresets" / "presets.json";
}

ShootingPresetLoad ShootingPresetFileStorage::load(const std::filesystem::path& file) {
  ShootingPresetLoad result;
  auto text = FileSystem::readTextFile(file, 64 << 20);
  // Only a missing file returns here. Other read errors fall through to keepAside, together with
  // text that does not decode.
  if (!text && text.error() == FileSystemError::notFound) return result;
  if (text) {
    auto decoded = decodePresetStoreFile(*text);
    if (decoded) {
      result.presets = std::move(decoded->presets);
      return result;
    }
  }
  if (auto aside = FileSystem::keepAside(file)) {
    result.keptAside = *aside;
  } else {
    result.unreadableInPlace = true;
  }
  return result;
}

std::expected<void, FileSystemError> ShootingPresetFileStorage::save(
    const std::filesystem::path& file, const std::vector<ShootingPreset>& presets) {
  if (auto made = FileSystem::createDirectories(file.parent_path()); !made) return made;
  auto text =
      encodePresetStoreFile(ShootingPresetStoreFile{ShootingPresetStoreFile::currentVersion, presets});
  // An encoding failure is reported as an io error, and the existing file is untouched because
  // writing has not begun.
  if (!text) return std::unexpected(FileSystemError::io);
  return FileSystem::writeAtomically(file, *text);
}

}  // namespace kelmora
