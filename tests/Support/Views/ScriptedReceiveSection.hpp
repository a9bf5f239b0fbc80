#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mac/Receive/Views/ReceiveSectionHost.hpp"

namespace kelmora::test {

// The window's side of the receive section as a test scripts it: the rows, the chosen phone, the clock
// and the sidebar's state are fields; a tile click changes the choice and every other command is counted.
struct ScriptedReceiveSection final : ReceiveSectionHost {
  std::vector<DashboardDeviceItem> rows;
  std::optional<std::string> selected;
  std::optional<Date> clock;          // none: the real time
  std::optional<ReceiveState> state;  // none: the section reads the listener
  std::vector<std::string> settingsOpened;
  int libraryOpened = 0;
  int connects = 0;
  int pairingCodesShown = 0;

  std::vector<DashboardDeviceItem> items() override { return rows; }
  std::optional<std::string> selectedDeviceID() override { return selected; }
  void select(const std::string& deviceID) override { selected = deviceID; }
  void openSettings(const std::string& deviceID) override { settingsOpened.push_back(deviceID); }
  void openFolderLibrary() override { ++libraryOpened; }
  void connectIPhone() override { ++connects; }
  void showPairingCode() override { ++pairingCodesShown; }
  Date now() override { return clock ? *clock : Date::now(); }
  std::optional<ReceiveState> receiveState() override { return state; }
};

}  // namespace kelmora::test
