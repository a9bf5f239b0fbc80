#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Mac/Library/ShootingLibraryCatalog.hpp"

namespace kelmora {

// What the shootings overview asks of the receiver beside the objects it is bound to: the manage notice
// and clearing it, a refused library change shown as that notice, and the store's active library
// package. MacReceiverShellAdapter implements it; tests implement it to record what they were asked.
// Main queue only.
class ShootingsOverviewReceiver {
 public:
  virtual ~ShootingsOverviewReceiver() = default;

  // The localized text of the last refused or failed shooting or library action; none once cleared.
  virtual std::optional<std::string> shootingManageNotice() const = 0;
  virtual void clearShootingManageNotice() = 0;
  // Shows the refusal as the manage notice.
  virtual void presentLibraryError(ShootingLibraryCatalogError error) = 0;
  // The shooting store's active library package folder (the one holding library.json).
  virtual std::filesystem::path shootingStoreRoot() const = 0;
};

}  // namespace kelmora
