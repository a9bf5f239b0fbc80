/*
 * Converts the kind of an overview row to its text and back; anything but the two exact texts
 * yields no kind.
 */
#include "Shared/Overview/ShootingOverviewIdentity.hpp"

namespace kelmora {

std::string_view rawValue(ShootingOverviewKind kind) {
  return kind == ShootingOverviewKind::library ? "library" : "folderIndex";
}

std::optional<ShootingOverviewKind> shootingOverviewKindFromRaw(std::string_view text) {
  if (text == "library") return ShootingOverviewKind::library;
  if (text == "folderIndex") return ShootingOverviewKind::folderIndex;
  return std::nullopt;
}

}  // namespace kelmora
