/*
 * Condenses the mirror's state into a flat snapshot and turns a photographer's group wishes into
 * request actions gated by that snapshot. capability() copies the values out, so a caller holds a
 * picture that does not follow later messages. Both request functions go through canRequest first,
 * and a default-constructed action is their refusal.
 */
#include "Shared/LiveMirror/LiveShootingLinkCapability.hpp"

#include "Shared/LiveMirror/LiveShootingMirror.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

LiveShootingLinkCapability LiveShootingMirror::capability() const {
  LiveShootingLinkCapability c;
  c.compatibleMacConnected = compatibleMacConnected_;
  c.liveShootingAvailable = compatibleMacConnected_;
  // A session that is known but not active leaves the available ID and the name empty.
  const bool running = available_ && available_->state == LiveShootingLifecycle::active;
  c.runningSessionAvailable = compatibleMacConnected_ && running;
  if (running) {
    c.availableSessionID = available_->sessionID;
    c.sessionName = available_->name;
  }
  c.joinedSessionID = joinedSessionID_;
  if (group_) {
    c.activeGroupID = group_->activeGroupID;
    c.activeGroupName = group_->activeGroupName;
    c.activeGroupGeneration = group_->generation;
  }
  // The participant list wins over the count in the session state; with neither, the count stays
  // 0.
  if (participants_) {
    c.participantCount = participants_->participantCount;
  } else if (available_) {
    c.participantCount = available_->participantCount;
  }
  return c;
}

namespace LiveShootingCameraGroupControl {

bool canRequest(const LiveShootingLinkCapability& c, bool connected) {
  // Two empty optionals compare equal, so the joined ID is tested for presence before the
  // comparison; the callers dereference it.
  return connected && c.compatibleMacConnected && c.runningSessionAvailable && c.joinedSessionID &&
         c.joinedSessionID == c.availableSessionID;
}

LiveShootingCameraGroupAction requestActivation(const LiveShootingLinkCapability& capability, bool connected,
                                                const std::optional<UUID>& groupID) {
  if (!canRequest(capability, connected)) return {};
  LiveShootingCameraGroupAction action;
  action.kind = LiveShootingCameraGroupAction::Kind::activate;
  action.activateRequest = LiveShootingActiveGroupRequestPayload{*capability.joinedSessionID, groupID};
  return action;
}

LiveShootingCameraGroupAction requestCreation(const LiveShootingLinkCapability& capability, bool connected,
                                              std::string_view name) {
  if (!canRequest(capability, connected)) return {};
  std::string trimmed = trimmingWhitespaceAndNewlines(name);
  // Testing after trimming refuses "  " and sends " Set 2 " as "Set 2".
  if (trimmed.empty()) return {};
  LiveShootingCameraGroupAction action;
  action.kind = LiveShootingCameraGroupAction::Kind::create;
  action.createRequest =
      LiveShootingCreateGroupRequestPayload{*capability.joinedSessionID, std::move(trimmed)};
  return action;
}

}  // namespace LiveShootingCameraGroupControl

}  // namespace kelmora
