/*
 * Turns a receiver event into a window move by testing for the two event types that can cause one.
 */
#include "Shared/Shell/MacShootingNavigation.hpp"

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::MacShootingNavigation {

MacShootingNavigationRequest request(const MacShootingNavigationEvent& event) {
  if (const auto* started = std::get_if<FolderSessionStarted>(&event)) {
    std::string deviceID = trimmingWhitespaceAndNewlines(started->deviceID);
    // Tested after trimming, so an identifier of blanks alone moves nothing.
    if (started->isNewSession && !deviceID.empty()) return ShowReceive{std::move(deviceID)};
    return None{};
  }
  if (const auto* created = std::get_if<LiveSessionCreated>(&event))
    return OpenLiveWorkspace{created->sessionID};
  return None{};
}

}  // namespace kelmora::MacShootingNavigation
