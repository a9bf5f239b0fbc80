#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Mac/Store/ShootingRemovalPlan.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What the shootings overview asks of its host: each member one action of the user on the screen. The
// shell's ShootingsOverviewModel implements it over the receiver; tests implement it to record the
// calls. Called on the main thread.
class ShootingsOverviewActions {
 public:
  virtual ~ShootingsOverviewActions() = default;

  virtual void openLive(const UUID& sessionID) = 0;
  virtual void newShooting() = 0;
  virtual void showPresets() = 0;
  virtual void duplicateLive(const UUID& sessionID) = 0;
  virtual void moveLive(const UUID& sessionID) = 0;
  virtual void moveLiveToLibrary(const UUID& sessionID, const UUID& libraryID) = 0;
  virtual void renameLibrary(const std::string& name) = 0;
  virtual void revealLive(const UUID& sessionID) = 0;
  virtual void locateLive(const UUID& sessionID) = 0;
  // What deleting the shooting would do with its files, asked before its confirmation opens: `answer`
  // runs later on the main queue (the host looks at the files off it), or never when the shooting
  // cannot be deleted (the host tells why).
  virtual void planDeleteLive(const UUID& sessionID,
                              std::function<void(const ShootingRemovalPlan&)> answer) = 0;
  // Deletes the shooting: its folder to the Trash, or with `permanently` (confirmed as such, where no
  // Trash takes it) for good. `confirmedUnnamedFiles`: the plan's unnamed files the confirmation showed;
  // deleting for good takes no other.
  virtual void deleteLive(const UUID& sessionID, bool permanently,
                          const std::vector<std::string>& confirmedUnnamedFiles) = 0;
  virtual void clearManageNotice() = 0;
  virtual void createLibrary() = 0;
  virtual void openLibrary() = 0;
  virtual void revealLibrary() = 0;
  virtual void activateLibrary(const UUID& libraryID) = 0;
  virtual void forgetLibrary(const UUID& libraryID) = 0;
  virtual void useLocalLibrary() = 0;
  // The library copy's steps (the sheet's buttons).
  virtual void cancelTransfer() = 0;
  virtual void revealTransfer() = 0;
  virtual void keepTransferred() = 0;
  virtual void deleteTransferred() = 0;
  virtual void dismissTransfer() = 0;
};

}  // namespace kelmora
