#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

#include "Shared/Json/JsonEnum.hpp"
#include "Shared/SaveToFolder/ShootingSessionProtocol.hpp"

// The companion's rules for where a shooting's photos go, how its destination picker behaves, how the
// chosen computer's status reads, how an arriving photo is classified and selected, and which banner
// shows. Pure; any thread. Identifiers of computers are compared trimmed of white space and line
// breaks, case-sensitively; a blank identifier is absent or empty after trimming.
namespace kelmora {

enum class ShootingWorkflow { saveToFolder, liveShooting };
inline constexpr EnumName<ShootingWorkflow> shootingWorkflowNames[] = {
    {ShootingWorkflow::saveToFolder, "saveToFolder"},
    {ShootingWorkflow::liveShooting, "liveShooting"},
};
KELMORA_JSON_ENUM_DECLARE(ShootingWorkflow)
// "folder" or "live", for log lines.
std::string_view logToken(ShootingWorkflow workflow);

// Why photos are sent: the capture window shooting, or photos the user picked.
enum class PhotoSendIntent { captureWindow, manualSelection };

// Where photos go while no shooting is live; stored by its case name.
enum class ShootingIdleDestinationPick { liveShooting, macFolder, iPhone, files };
inline constexpr EnumName<ShootingIdleDestinationPick> shootingIdleDestinationPickNames[] = {
    {ShootingIdleDestinationPick::liveShooting, "liveShooting"},
    {ShootingIdleDestinationPick::macFolder, "macFolder"},
    {ShootingIdleDestinationPick::iPhone, "iPhone"},
    {ShootingIdleDestinationPick::files, "files"},
};
std::string_view rawValue(ShootingIdleDestinationPick pick);
// Exactly one of the four names ("macfolder" is none).
std::optional<ShootingIdleDestinationPick> shootingIdleDestinationPickFromRaw(std::string_view text);

namespace ShootingDestinationRouting {
bool opensImageCaptureWorkspace(PhotoSendIntent intent, ShootingWorkflow workflow);
bool usesRemoteFolderTransfer(PhotoSendIntent intent, ShootingWorkflow workflow);
bool autoTransferOpensFolderSheet(ShootingWorkflow workflow);
inline constexpr bool manualLiveCreatesSession = false;
inline constexpr bool manualLiveForcesActiveState = false;
inline constexpr bool transferProgressIdentifiesShooting = false;
}  // namespace ShootingDestinationRouting

// The destination picker: a pick made while it is shown waits in `pendingApply` until taken once.
struct ShootingDestinationPickGate {
  bool isPresented = false;
  std::optional<ShootingIdleDestinationPick> pendingApply;

  void present();
  void dismissWithoutSelection();
  // Only while presented; otherwise nothing changes.
  void choose(ShootingIdleDestinationPick pick);
  std::optional<ShootingIdleDestinationPick> takePendingApply();

  friend bool operator==(const ShootingDestinationPickGate&, const ShootingDestinationPickGate&) = default;
};

namespace ShootingMacDestinationStatusRules {
bool isLiveConnected(bool hasLiveSession, std::optional<std::string_view> selectedMacInstanceID,
                     std::optional<std::string_view> connectedMacInstanceID);
bool shouldShowPairedOfflineHint(bool isLiveConnected, bool hasLiveSession,
                                 std::optional<bool> itemIsPairedOffline, bool selectionConfigured);
bool shouldFallBackToLiveDisplayName(bool hasSelectionDisplayName, bool hasMatchedItemName,
                                     bool hasLiveSession);
bool shouldReconcileSelectionIdentity(bool selectionKindIsMac,
                                      std::optional<std::string_view> selectedMacInstanceID,
                                      std::optional<std::string_view> connectedMacInstanceID,
                                      std::optional<std::string_view> folderMacInstanceID);
}  // namespace ShootingMacDestinationStatusRules

enum class ShootingArrivalKind { liveCapture, manualBatch };

struct ShootingArrivalDecision {
  bool select = false;
  bool startDepth = false;
  friend bool operator==(const ShootingArrivalDecision&, const ShootingArrivalDecision&) = default;
};

// How much interface work a batch of arriving photos causes in a workspace.
struct ShootingBatchUICounter {
  std::int64_t filmstripInserts = 0;
  std::int64_t primaryChanges = 0;
  std::int64_t viewerRetargets = 0;
  std::int64_t depthRetargets = 0;
  friend bool operator==(const ShootingBatchUICounter&, const ShootingBatchUICounter&) = default;
};

namespace ShootingBatchPresentation {
// Live captures each become the shown photo while following the latest; a manual batch makes its first
// photo the shown one only when nothing was selected. A count of 0 or less counts nothing.
ShootingBatchUICounter simulate(std::int64_t count, ShootingArrivalKind kind, bool followLatest,
                                bool initiallySelected);
}  // namespace ShootingBatchPresentation

namespace ShootingIncomingPhoto {
// USB photos are live captures; so are camera files ("file:" identities) that carry no "|s:" part.
// The identity is tested untrimmed.
ShootingArrivalKind kind(std::string_view sourceIdentity, bool transportIsUSB);
}  // namespace ShootingIncomingPhoto

namespace ShootingArrivalSelection {
ShootingArrivalDecision decision(ShootingArrivalKind kind, bool hasSelection, bool followLatest);
ShootingArrivalDecision decision(ShootingArrivalKind kind, bool hasSelection, bool followLatest,
                                 bool multiSelection);
}  // namespace ShootingArrivalSelection

namespace ShootingAwayStatusBanner {
enum class Presentation { active, ending };
// None: no banner.
std::optional<Presentation> presentation(std::optional<ShootingSessionState> imageCaptureState,
                                         bool liveShootingIsActive);
}  // namespace ShootingAwayStatusBanner

namespace ShootingMacWaitingCopy {
bool showsWaitingForDevice(bool relayConnected, bool imageCaptureReady);
}  // namespace ShootingMacWaitingCopy

}  // namespace kelmora
