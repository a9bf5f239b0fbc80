/*
 * Answers small yes-or-no and selection questions about where photos go and what the companion
 * shows. Nearly all functions compute their result from their arguments alone. The exception is
 * the destination picker gate, which carries a pick from the moment it is made until it is taken.
 * Computer identifiers pass through presentID before they are compared, so a blank one counts as
 * unknown and not as a mismatch.
 */
#include "Shared/SaveToFolder/ShootingStartRules.hpp"

#include <string>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

// The trimmed identifier, or none when it is blank.
std::optional<std::string> presentID(std::optional<std::string_view> id) {
  // Returns an owned string, since the trimmed text is a new value and not a view into the
  // argument.
  if (!id) return std::nullopt;
  auto trimmed = trimmingWhitespaceAndNewlines(*id);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

KELMORA_JSON_ENUM(ShootingWorkflow, shootingWorkflowNames)

std::string_view rawValue(ShootingIdleDestinationPick pick) {
  // All four picks are in the table; the fallback covers a value outside the enumeration.
  return enumName(shootingIdleDestinationPickNames, pick).value_or("liveShooting");
}

std::optional<ShootingIdleDestinationPick> shootingIdleDestinationPickFromRaw(std::string_view text) {
  return enumFromName(shootingIdleDestinationPickNames, text);
}

namespace ShootingBatchPresentation {

ShootingBatchUICounter simulate(std::int64_t count, ShootingArrivalKind kind, bool followLatest,
                                bool initiallySelected) {
  // Returns all zeros, so a negative count never reaches the insert counter.
  if (count <= 0) return {};
  std::int64_t changes = 0;
  bool selected = initiallySelected;
  std::int64_t lastPrimary = initiallySelected ? -1 : 0;
  for (std::int64_t index = 0; index < count; ++index) {
    // A manual batch stops qualifying once something is selected. Five manual photos with no
    // selection give 5 inserts and 1 change; with a selection they give 5 and 0. Three live
    // captures while following the latest give 3 and 3.
    const bool wantsPrimary = (kind == ShootingArrivalKind::manualBatch && !selected) ||
                              (kind == ShootingArrivalKind::liveCapture && followLatest);
    if (!wantsPrimary) continue;
    if (!(selected && index == lastPrimary)) ++changes;
    selected = true;
    lastPrimary = index;
  }
  // Each change of the shown photo also retargets the viewer and the depth work, hence the same
  // number three times.
  return {count, changes, changes, changes};
}

}  // namespace ShootingBatchPresentation

std::string_view logToken(ShootingWorkflow workflow) {
  return workflow == ShootingWorkflow::saveToFolder ? "folder" : "live";
}

namespace ShootingDestinationRouting {

bool opensImageCaptureWorkspace(PhotoSendIntent intent, ShootingWorkflow workflow) {
  return intent == PhotoSendIntent::captureWindow && workflow == ShootingWorkflow::saveToFolder;
}

bool usesRemoteFolderTransfer(PhotoSendIntent intent, ShootingWorkflow workflow) {
  return intent == PhotoSendIntent::manualSelection && workflow == ShootingWorkflow::saveToFolder;
}

bool autoTransferOpensFolderSheet(ShootingWorkflow workflow) {
  return workflow == ShootingWorkflow::saveToFolder;
}

}  // namespace ShootingDestinationRouting

void ShootingDestinationPickGate::present() {
  isPresented = true;
  // Opening the picker again discards an earlier pick that was not taken yet.
  pendingApply.reset();
}

void ShootingDestinationPickGate::dismissWithoutSelection() {
  isPresented = false;
  pendingApply.reset();
}

void ShootingDestinationPickGate::choose(ShootingIdleDestinationPick pick) {
  // The first pick closes the picker, so a second call for the same presentation is ignored and
  // cannot replace it.
  if (!isPresented) return;
  pendingApply = pick;
  isPresented = false;
}

std::optional<ShootingIdleDestinationPick> ShootingDestinationPickGate::takePendingApply() {
  auto pick = pendingApply;
  // Clearing after the copy makes the pick available once; a second call returns none.
  pendingApply.reset();
  return pick;
}

namespace ShootingMacDestinationStatusRules {

bool isLiveConnected(bool hasLiveSession, std::optional<std::string_view> selectedMacInstanceID,
                     std::optional<std::string_view> connectedMacInstanceID) {
  if (!hasLiveSession) return false;
  const auto connected = presentID(connectedMacInstanceID);
  const auto selected = presentID(selectedMacInstanceID);
  // Differs only when both identifiers are known and unequal: " mac-1 " matches "mac-1", and a
  // missing one matches everything.
  return !connected || !selected || *connected == *selected;
}

bool shouldShowPairedOfflineHint(bool isLiveConnected, bool hasLiveSession,
                                 std::optional<bool> itemIsPairedOffline, bool selectionConfigured) {
  // A live session suppresses the hint even when it belongs to another computer and
  // isLiveConnected is therefore false.
  if (isLiveConnected || hasLiveSession) return false;
  // A known state of the item wins, even when it is false; selectionConfigured decides only when
  // that state is unknown.
  return itemIsPairedOffline.value_or(selectionConfigured);
}

bool shouldFallBackToLiveDisplayName(bool hasSelectionDisplayName, bool hasMatchedItemName,
                                     bool hasLiveSession) {
  return hasLiveSession && !hasSelectionDisplayName && !hasMatchedItemName;
}

bool shouldReconcileSelectionIdentity(bool selectionKindIsMac,
                                      std::optional<std::string_view> selectedMacInstanceID,
                                      std::optional<std::string_view> connectedMacInstanceID,
                                      std::optional<std::string_view> folderMacInstanceID) {
  if (!selectionKindIsMac) return false;
  const auto connected = presentID(connectedMacInstanceID);
  if (!connected) return false;
  const auto folder = presentID(folderMacInstanceID);
  const auto selected = presentID(selectedMacInstanceID);
  // Blank folder and selection identifiers raise no objection, but one that names another computer
  // does. With "A" connected, folder "A" and no selection gives true; folder "A" with selection
  // "B" gives false.
  return (!folder || *folder == *connected) && (!selected || *selected == *connected);
}

}  // namespace ShootingMacDestinationStatusRules

namespace ShootingIncomingPhoto {

ShootingArrivalKind kind(std::string_view sourceIdentity, bool transportIsUSB) {
  if (transportIsUSB) return ShootingArrivalKind::liveCapture;
  // "file:img_0042.heic" is a live capture, while the claim key "file:img_0042.heic|s:2048000"
  // falls through to a manual batch, as does an identity without the "file:" prefix.
  if (sourceIdentity.starts_with("file:") && sourceIdentity.find("|s:") == std::string_view::npos) {
    return ShootingArrivalKind::liveCapture;
  }
  return ShootingArrivalKind::manualBatch;
}

}  // namespace ShootingIncomingPhoto

namespace ShootingArrivalSelection {

ShootingArrivalDecision decision(ShootingArrivalKind kind, bool hasSelection, bool followLatest) {
  // A manual batch ignores followLatest and must not take over an existing selection; a live
  // capture ignores hasSelection.
  const bool value = kind == ShootingArrivalKind::manualBatch ? !hasSelection : followLatest;
  return {value, value};
}

ShootingArrivalDecision decision(ShootingArrivalKind kind, bool hasSelection, bool followLatest,
                                 bool multiSelection) {
  // A multiple selection holds back live captures so that it is not replaced. Manual batches are
  // unaffected, and with multiSelection false the result equals the shorter overload's.
  const bool value =
      kind == ShootingArrivalKind::manualBatch ? !hasSelection : (followLatest && !multiSelection);
  return {value, value};
}

}  // namespace ShootingArrivalSelection

namespace ShootingAwayStatusBanner {

std::optional<Presentation> presentation(std::optional<ShootingSessionState> imageCaptureState,
                                         bool liveShootingIsActive) {
  if (imageCaptureState) {
    switch (*imageCaptureState) {
      case ShootingSessionState::starting:
      case ShootingSessionState::active:
        return Presentation::active;
      case ShootingSessionState::ending:
        return Presentation::ending;
      case ShootingSessionState::completed:
      case ShootingSessionState::interrupted:
        // Leaves the switch, not the function: a finished capture session has no banner of its
        // own, so live shooting can still show one below. An ending session has already returned
        // and takes precedence over live shooting.
        break;
    }
  }
  if (liveShootingIsActive) return Presentation::active;
  return std::nullopt;
}

}  // namespace ShootingAwayStatusBanner

namespace ShootingMacWaitingCopy {

bool showsWaitingForDevice(bool relayConnected, bool imageCaptureReady) {
  // Either connection is enough to end the waiting text.
  return !relayConnected && !imageCaptureReady;
}

}  // namespace ShootingMacWaitingCopy

}  // namespace kelmora
