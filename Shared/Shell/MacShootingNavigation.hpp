#pragma once

#include <string>
#include <variant>

#include "Shared/Foundation/UUID.hpp"

// Whether a receiver event moves the main window: to one iPhone's receive view, into a new shooting's
// workspace, or nowhere. Kept apart from the receiver and the window so both sides stay simple; the
// receiver carries the answer out through the callbacks the window installs on it. Pure; any thread.
namespace kelmora::MacShootingNavigation {

struct FolderSessionStarted {
  std::string deviceID;
  bool isNewSession = false;
  friend bool operator==(const FolderSessionStarted&, const FolderSessionStarted&) = default;
};
struct LiveSessionCreated {
  UUID sessionID;
  friend bool operator==(const LiveSessionCreated&, const LiveSessionCreated&) = default;
};
struct FolderPhotoReceived {
  friend bool operator==(const FolderPhotoReceived&, const FolderPhotoReceived&) = default;
};
struct LiveSessionCreationFailed {
  friend bool operator==(const LiveSessionCreationFailed&, const LiveSessionCreationFailed&) = default;
};

struct OpenLiveWorkspace {
  UUID sessionID;
  friend bool operator==(const OpenLiveWorkspace&, const OpenLiveWorkspace&) = default;
};
struct ShowReceive {
  std::string deviceID;
  friend bool operator==(const ShowReceive&, const ShowReceive&) = default;
};
struct None {
  friend bool operator==(const None&, const None&) = default;
};

}  // namespace kelmora::MacShootingNavigation

namespace kelmora {

// What happened at the receiver; equal when the case and the payload are equal.
using MacShootingNavigationEvent =
    std::variant<MacShootingNavigation::FolderSessionStarted, MacShootingNavigation::LiveSessionCreated,
                 MacShootingNavigation::FolderPhotoReceived,
                 MacShootingNavigation::LiveSessionCreationFailed>;

// Where the window goes; `None` leaves it where it is.
using MacShootingNavigationRequest =
    std::variant<MacShootingNavigation::OpenLiveWorkspace, MacShootingNavigation::ShowReceive,
                 MacShootingNavigation::None>;

namespace MacShootingNavigation {

// A new save-to-folder session with a device identifier (trimmed of white space and line breaks, and
// not empty) shows that iPhone's receive view; a created live shooting opens its workspace; anything
// else answers `None`.
MacShootingNavigationRequest request(const MacShootingNavigationEvent& event);

}  // namespace MacShootingNavigation

}  // namespace kelmora
