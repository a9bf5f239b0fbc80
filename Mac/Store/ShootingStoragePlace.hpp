#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Shared/Session/ShootingStorageRecord.hpp"

namespace kelmora {

enum class ShootingStorageAvailability { available, unavailable };

// Where a shooting's files are right now, as the store resolved it. Library and legacy places are
// always available (no disk test); an external place is available only while its folder can be found.
struct ShootingStoragePlace {
  ShootingStorageKind kind = ShootingStorageKind::kelmoraLibrary;
  ShootingStorageAvailability availability = ShootingStorageAvailability::available;
  std::optional<std::filesystem::path> container;     // holds shooting.json; none when unavailable
  std::optional<std::filesystem::path> originals;     // container/Originals; none when unavailable
  std::optional<std::filesystem::path> externalRoot;  // the found external folder (== container)
  bool writable = false;
  std::optional<std::string> displayPath;  // the full path shown to the user
  std::string compact;                     // short label; empty inside the library

  bool isAvailable() const { return availability == ShootingStorageAvailability::available; }
  bool operator==(const ShootingStoragePlace&) const = default;
};

}  // namespace kelmora
