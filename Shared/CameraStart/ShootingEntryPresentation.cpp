/*
 * Decides what the start and camera screens show from plain flags and optional names. The rules
 * test the workflow or the connection first, because later facts count only once those are
 * settled. The two make functions clean up names and pick fallbacks, and the launch policy first
 * says whether an app opens by itself and then names the result of trying.
 */
#include "Shared/CameraStart/ShootingEntryPresentation.hpp"

#include <algorithm>
#include <array>

#include "Shared/Text/TrimmedText.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {

namespace {

bool blank(std::string_view text) {
  return trimmingWhitespaceAndNewlines(text).empty();
}

// Indexed by the enumerator's value, so the order must match ShootingCameraDestinationKind.
constexpr std::array<std::string_view, 3> kDestinationKindNames{"mac", "iPhone", "files"};

}  // namespace

std::string_view rawValue(ShootingCameraDestinationKind kind) {
  return kDestinationKindNames[static_cast<std::size_t>(kind)];
}

namespace ShootingEntryRules {

ShootingLiveEntryAppearance liveAppearance(bool transportConnected, bool runningSessionAvailable) {
  // Without a connection an available session does not matter; the Mac comes first.
  if (!transportConnected) return ShootingLiveEntryAppearance::needsMac;
  return runningSessionAvailable ? ShootingLiveEntryAppearance::active : ShootingLiveEntryAppearance::waiting;
}

bool hasCommittedDestination(ShootingWorkflow workflow, bool destinationConfigured) {
  // Live shooting counts as committed even when no destination is configured.
  return workflow == ShootingWorkflow::liveShooting || destinationConfigured;
}

ShootingDestinationCardStatus destinationCardStatus(ShootingWorkflow workflow, bool destinationIsMacFolder,
                                                    bool transportConnected, bool runningSessionAvailable) {
  using S = ShootingDestinationCardStatus;
  if (workflow == ShootingWorkflow::liveShooting) {
    if (!transportConnected) return S::needsConnection;
    return runningSessionAvailable ? S::liveActive : S::waiting;
  }
  // Outside live shooting the connection matters only for a Mac folder; other destinations show no
  // status.
  if (!destinationIsMacFolder) return S::none;
  return transportConnected ? S::connected : S::notConnected;
}

bool shouldWarnBeforeMacFolder(bool runningSessionAvailable, bool nextIsConfiguredMacFolder,
                               std::optional<ShootingWorkflow> previousWorkflow,
                               const std::optional<std::string>& previousFolderKey,
                               const std::optional<std::string>& nextFolderKey) {
  if (!runningSessionAvailable || !nextIsConfiguredMacFolder) return false;
  // Leaving live shooting warns even when the folder key is unchanged. From another workflow,
  // going from folder key "A" to "A" is silent and "A" to "B" warns.
  return previousWorkflow == ShootingWorkflow::liveShooting || previousFolderKey != nextFolderKey;
}

}  // namespace ShootingEntryRules

ShootingCameraModeBadge ShootingCameraModeBadge::make(
    ShootingWorkflow workflow, std::optional<ShootingCameraDestinationKind> destinationKind,
    const std::optional<std::string>& macName) {
  std::string name = trimmedNonBlank(macName).value_or(std::string());
  // Live shooting is tested before the destination kind, so a kind left from another workflow has
  // no effect.
  if (workflow == ShootingWorkflow::liveShooting) return {Live{std::move(name)}};
  if (destinationKind == ShootingCameraDestinationKind::iPhone) return {IPhone{}};
  if (destinationKind == ShootingCameraDestinationKind::files) return {Files{}};
  // Both the mac kind and an absent kind end here, with an empty name when no Mac name is known.
  return {Folder{std::move(name)}};
}

LiveShootingDestinationPresentation LiveShootingDestinationPresentation::make(
    const std::optional<std::string>& libraryDisplayName, std::optional<bool> isLocalDefault,
    const std::optional<std::string>& sessionName, const std::optional<std::string>& macName,
    std::string_view localDefaultName) {
  LiveShootingDestinationPresentation p;
  // The local default flag overrides a given library name. An absent flag counts as false, and
  // then the local default name still stands in for a missing library name.
  p.libraryName = isLocalDefault.value_or(false)
                      ? std::string(localDefaultName)
                      : trimmedNonBlank(libraryDisplayName).value_or(std::string(localDefaultName));
  // A missing session name becomes empty text, while a missing Mac name stays absent, so callers
  // test the two differently.
  p.shootingName = sessionName ? trimmingWhitespaceAndNewlines(*sessionName) : std::string();
  p.macName = trimmedNonBlank(macName);
  p.allowsLibraryChange = false;
  return p;
}

namespace CameraLaunchPolicy {

bool opensAutomatically(std::string_view optionID, const std::vector<std::string>& urlSchemes,
                        std::string_view customScheme) {
  if (optionID == systemCameraID) return false;
  // A custom option is judged by its own scheme alone; the list of schemes is ignored.
  if (optionID == customSchemeID) return !blank(customScheme);
  // One scheme that is not blank is enough, and an empty list gives false.
  return std::ranges::any_of(urlSchemes, [](const std::string& s) { return !blank(s); });
}

Outcome outcome(bool opensAutomatically, bool opened) {
  // When nothing was meant to open, the second flag is ignored, so this case is never reported as
  // a failure.
  if (!opensAutomatically) return Outcome::openCameraYourself;
  return opened ? Outcome::opened : Outcome::openFailed;
}

}  // namespace CameraLaunchPolicy

}  // namespace kelmora
