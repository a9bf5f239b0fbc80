#pragma once

#include <compare>
#include <optional>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Where an overview row comes from. Raw values are the case names.
enum class ShootingOverviewKind { library, folderIndex };

std::string_view rawValue(ShootingOverviewKind kind);
// Exact and case-sensitive; none for any other text.
std::optional<ShootingOverviewKind> shootingOverviewKindFromRaw(std::string_view text);

// The identity of one overview row.
struct ShootingOverviewIdentity {
  UUID sessionID;
  ShootingOverviewKind kind = ShootingOverviewKind::library;
  friend bool operator==(const ShootingOverviewIdentity&, const ShootingOverviewIdentity&) = default;
};

}  // namespace kelmora
