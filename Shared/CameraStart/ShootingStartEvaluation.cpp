/*
 * Decides from its arguments alone whether shooting may start, what blocks a live start, how a
 * join came out and which idle card applies. evaluate combines the block check with the
 * joined-session check, while interpretJoin compares a capability with the session id the join
 * aimed at. The resulting outcome is turned into a pair of log words, where a failure's reason is
 * the block's own text.
 */
#include "Shared/CameraStart/ShootingStartEvaluation.hpp"

#include <array>

#include "Shared/Text/TrimmedText.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

// In the order of ShootingLiveStartBlock, because rawValue uses the enumerator's number as the
// index; reordering one without the other gives wrong words.
constexpr std::array<std::string_view, 4> kBlockNames{"macDisconnected", "noRunningSession",
                                                      "sessionUnavailable", "joinFailed"};

}  // namespace

std::string_view rawValue(ShootingLiveStartBlock block) {
  return kBlockNames[static_cast<std::size_t>(block)];
}

std::string_view ShootingLiveJoinOutcome::logResult() const {
  // Each alternative of the variant needs its own branch here and in logReason, since nothing
  // follows the last test to supply a return value.
  return std::visit(
      [](const auto& c) -> std::string_view {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Failed>) return "failed";
        if constexpr (std::is_same_v<C, Started>) return "started";
        if constexpr (std::is_same_v<C, Rejoined>) return "rejoined";
        if constexpr (std::is_same_v<C, Stored>) return "stored";
      },
      value);
}

std::string_view ShootingLiveJoinOutcome::logReason() const {
  return std::visit(
      [](const auto& c) -> std::string_view {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Failed>) return rawValue(c.block);
        if constexpr (std::is_same_v<C, Started>) return "joined";
        if constexpr (std::is_same_v<C, Rejoined>) return "alreadyJoined";
        if constexpr (std::is_same_v<C, Stored>) return "dormant";
      },
      value);
}

namespace ShootingStartRules {

std::optional<ShootingLiveStartBlock> liveAvailabilityBlock(const LiveShootingLinkCapability& c) {
  // Tested before the session, so with neither a Mac nor a session the answer is macDisconnected.
  if (!c.compatibleMacConnected || !c.liveShootingAvailable) return ShootingLiveStartBlock::macDisconnected;
  if (!c.runningSessionAvailable || !c.availableSessionID) return ShootingLiveStartBlock::noRunningSession;
  return std::nullopt;
}

bool joinedAdvertisedSession(const LiveShootingLinkCapability& c) {
  // Two empty optionals compare equal, so without the middle test "no session offered, none
  // joined" would count as joined.
  return c.runningSessionAvailable && c.availableSessionID && c.joinedSessionID == c.availableSessionID;
}

ShootingStartEvaluation evaluate(ShootingCameraSource camera, ShootingWorkflow workflow,
                                 bool destinationReady, const LiveShootingLinkCapability& capability) {
  ShootingStartEvaluation e;
  e.camera = camera;
  e.workflow = workflow;
  // Saving to a folder returns before the capability is read, so the live flags stay false and
  // liveBlock stays empty.
  if (workflow == ShootingWorkflow::saveToFolder) {
    e.requiresDestination = true;
    e.canEnter = destinationReady;
    return e;
  }
  e.liveBlock = liveAvailabilityBlock(capability);
  e.continuesJoinedSession = joinedAdvertisedSession(capability);
  e.canAttemptLiveJoin = !e.liveBlock;
  // Entering needs a session already joined: with a running but unjoined session,
  // canAttemptLiveJoin is true and canEnter is false.
  e.canEnter = e.continuesJoinedSession && !e.liveBlock;
  return e;
}

ShootingLiveJoinOutcome interpretJoin(const UUID& advertisedSessionID, bool alreadyJoined,
                                      const LiveShootingLinkCapability& c) {
  using O = ShootingLiveJoinOutcome;
  if (!c.compatibleMacConnected || !c.liveShootingAvailable)
    return {O::Failed{ShootingLiveStartBlock::macDisconnected}};
  // A vanished session is sessionUnavailable here, where liveAvailabilityBlock would say
  // noRunningSession.
  if (!c.runningSessionAvailable) return {O::Failed{ShootingLiveStartBlock::sessionUnavailable}};
  // An empty optional is unequal to any id, so a missing session id fails here too, as a missing
  // joined id does in the next test.
  if (c.availableSessionID != advertisedSessionID)
    return {O::Failed{ShootingLiveStartBlock::sessionUnavailable}};
  if (c.joinedSessionID != advertisedSessionID) return {O::Failed{ShootingLiveStartBlock::joinFailed}};
  if (alreadyJoined) return {O::Rejoined{}};
  return {O::Started{}};
}

bool requiresFolderDestination(bool receiverIsMac, ShootingWorkflow workflow) {
  // False for one combination only, a Mac receiver with live shooting.
  return !(receiverIsMac && workflow == ShootingWorkflow::liveShooting);
}

bool macReceiverReady(const std::optional<std::string>& macInstanceID) {
  return trimmedNonBlank(macInstanceID).has_value();
}

std::optional<std::string> groupDisplayName(const std::optional<std::string>& name) {
  return trimmedNonBlank(name);
}

ShootingLiveIdleDestinationCard liveIdleDestinationCard(
    bool transportConnected, bool runningSessionAvailable,
    const std::optional<std::string>& advertisedSessionName) {
  using Card = ShootingLiveIdleDestinationCard;
  if (!transportConnected) return {Card::NeedsMacConnection{}};
  if (!runningSessionAvailable) return {Card::WaitingForActiveMacSession{}};
  // The card stays ActiveMacSession even when no usable name is left.
  return {Card::ActiveMacSession{trimmedNonBlank(advertisedSessionName)}};
}

}  // namespace ShootingStartRules

}  // namespace kelmora
