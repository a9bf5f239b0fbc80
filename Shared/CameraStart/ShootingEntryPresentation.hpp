/*
 * Declares the states, labels and decisions that the start and camera screens draw from. Free
 * functions turn connection, session and workflow flags into states, while the badge and the
 * destination presentation are plain values built by their make functions. They compare by
 * content, so a screen can tell whether anything it shows has changed. For launching,
 * opensAutomatically is asked first and its answer is passed to outcome with the result of the
 * attempt.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Shared/SaveToFolder/ShootingStartRules.hpp"

// How the companion's start screen and camera screen present the chosen destination, and whether the
// chosen camera app opens by itself. Pure; any thread.
namespace kelmora {

enum class ShootingLiveEntryAppearance { needsMac, waiting, active };
// The first three values belong to live shooting, connected and notConnected to a Mac folder, and
// none to any other destination.
enum class ShootingDestinationCardStatus {
  liveActive,
  waiting,
  needsConnection,
  connected,
  notConnected,
  none
};
// The values index a table of names in the implementation, so a new or moved kind needs the same
// change there.
enum class ShootingCameraDestinationKind { mac, iPhone, files };
std::string_view rawValue(ShootingCameraDestinationKind kind);

namespace ShootingEntryRules {

ShootingLiveEntryAppearance liveAppearance(bool transportConnected, bool runningSessionAvailable);
bool hasCommittedDestination(ShootingWorkflow workflow, bool destinationConfigured);
ShootingDestinationCardStatus destinationCardStatus(ShootingWorkflow workflow, bool destinationIsMacFolder,
                                                    bool transportConnected, bool runningSessionAvailable);
// Absent keys are equal to each other and differ from any present key.
bool shouldWarnBeforeMacFolder(bool runningSessionAvailable, bool nextIsConfiguredMacFolder,
                               std::optional<ShootingWorkflow> previousWorkflow,
                               const std::optional<std::string>& previousFolderKey,
                               const std::optional<std::string>& nextFolderKey);

}  // namespace ShootingEntryRules

// Exactly one alternative is held at a time, and only the live and folder ones carry a Mac name,
// which is empty when unknown.
struct ShootingCameraModeBadge {
  struct Live {
    std::string macName;
    friend bool operator==(const Live&, const Live&) = default;
  };
  struct Folder {
    std::string macName;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  // Has no data, so two of these are equal whenever both badges hold this alternative.
  struct IPhone {
    friend bool operator==(const IPhone&, const IPhone&) = default;
  };
  struct Files {
    friend bool operator==(const Files&, const Files&) = default;
  };
  // A default-made badge holds the first alternative, Live with an empty name, so the order of the
  // types matters.
  std::variant<Live, Folder, IPhone, Files> value;

  static ShootingCameraModeBadge make(ShootingWorkflow workflow,
                                      std::optional<ShootingCameraDestinationKind> destinationKind,
                                      const std::optional<std::string>& macName);
  friend bool operator==(const ShootingCameraModeBadge&, const ShootingCameraModeBadge&) = default;
};

// Built by make, the library name falls back to the local default name, the shooting name may be
// empty, and the Mac name is absent rather than blank.
struct LiveShootingDestinationPresentation {
  std::string libraryName;
  std::string shootingName;
  std::optional<std::string> macName;
  // Set to false by make for every input.
  bool allowsLibraryChange = false;

  static LiveShootingDestinationPresentation make(const std::optional<std::string>& libraryDisplayName,
                                                  std::optional<bool> isLocalDefault,
                                                  const std::optional<std::string>& sessionName,
                                                  const std::optional<std::string>& macName,
                                                  std::string_view localDefaultName);
  friend bool operator==(const LiveShootingDestinationPresentation&,
                         const LiveShootingDestinationPresentation&) = default;
};

namespace CameraLaunchPolicy {

// These two IDs get rules of their own in opensAutomatically; any other ID is judged by its list
// of schemes.
inline constexpr std::string_view systemCameraID = "native";
inline constexpr std::string_view customSchemeID = "custom";

// openCameraYourself means that no automatic opening was due, openFailed that one was due and did
// not succeed.
enum class Outcome { opened, openCameraYourself, openFailed };

// The system camera never opens by itself; a custom option needs a scheme, any other option one of its own.
bool opensAutomatically(std::string_view optionID, const std::vector<std::string>& urlSchemes,
                        std::string_view customScheme);
Outcome outcome(bool opensAutomatically, bool opened);

}  // namespace CameraLaunchPolicy

}  // namespace kelmora
