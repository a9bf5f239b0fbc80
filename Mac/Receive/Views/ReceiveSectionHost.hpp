#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mac/Receive/DashboardDeviceItem.hpp"
#include "Mac/Receive/Views/ReceiveStatusHeader.hpp"
#include "Shared/Foundation/Date.hpp"

namespace kelmora {

// What the receive section asks of the window that shows it: the phones to list and the one chosen, the
// commands behind its tiles, buttons and menus, the clock its "today" is counted by, and the receive state
// in the sidebar's words. The main window implements it over its model; tests implement it to script the
// rows and record the commands. Main thread; it outlives the section.
class ReceiveSectionHost {
 public:
  virtual ~ReceiveSectionHost() = default;

  virtual std::vector<DashboardDeviceItem> items() = 0;
  virtual std::optional<std::string> selectedDeviceID() = 0;
  // A tile was clicked.
  virtual void select(const std::string& deviceID) = 0;
  // The overflow menu's device settings.
  virtual void openSettings(const std::string& deviceID) = 0;
  // The shared-folders card's library button.
  virtual void openFolderLibrary() = 0;
  // The add tile: the pairing help, or the code once the help was seen.
  virtual void connectIPhone() = 0;
  // An unpaired phone's "show code" button.
  virtual void showPairingCode() = 0;
  virtual Date now() = 0;
  // The state as the window's sidebar shows it, so the two never disagree; none: whether the listener runs.
  virtual std::optional<ReceiveState> receiveState() = 0;
};

}  // namespace kelmora
