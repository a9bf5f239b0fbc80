#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Shared/Folders/FilesStorageProvider.hpp"
#include "Shared/Foundation/UUID.hpp"

// The vocabulary of a phone capture workflow's destination set-up: which workflow, what kind of
// computer destination, how a Files folder is picked, what a workflow offers, why a set-up is blocked,
// what it committed and where the phone remembers its last choice. The phone's rules compute and read
// these; this computer only carries them. Creating a case from text takes the exact raw text only.
namespace kelmora {

enum class DestinationConfigurationWorkflow { shooting, manual, documentation, shareExtension };
enum class DestinationFilesPickerMode { filesFolderPickerSession, shareExtensionExport };
enum class MacDestinationVariant { folder, existingShooting };
enum class DestinationConfigurationBlock { incomplete, unsupportedKind };

std::string_view rawValue(DestinationConfigurationWorkflow value);
std::string_view rawValue(DestinationFilesPickerMode value);
std::string_view rawValue(MacDestinationVariant value);
std::string_view rawValue(DestinationConfigurationBlock value);
std::optional<DestinationConfigurationWorkflow> destinationConfigurationWorkflowFromRaw(
    std::string_view text);
std::optional<DestinationFilesPickerMode> destinationFilesPickerModeFromRaw(std::string_view text);
std::optional<MacDestinationVariant> macDestinationVariantFromRaw(std::string_view text);
std::optional<DestinationConfigurationBlock> destinationConfigurationBlockFromRaw(std::string_view text);

// As its raw text; any other text fails the decode.
void to_json(nlohmann::json& j, const MacDestinationVariant& value);
void from_json(const nlohmann::json& j, MacDestinationVariant& value);

struct DestinationConfigurationCapabilities {
  DestinationConfigurationWorkflow workflow = DestinationConfigurationWorkflow::shooting;
  std::vector<TransferDestinationKind> supportedKinds;  // in display order
  bool macFolderInSameView = false;
  bool existingMacShooting = false;
  bool existingShootingRequiresRunningSession = false;
  std::string macFolderNavigator;
  DestinationFilesPickerMode filesPicker = DestinationFilesPickerMode::filesFolderPickerSession;
  bool adoptsStoredFilesSelection = false;
  bool isolatesCommittedDestination = false;
  friend bool operator==(const DestinationConfigurationCapabilities&,
                         const DestinationConfigurationCapabilities&) = default;
};

// What committing a set-up came to.
struct DestinationConfigurationCommit {
  struct MacFolder {
    std::string folderID;
    friend bool operator==(const MacFolder&, const MacFolder&) = default;
  };
  struct ExistingMacShooting {
    UUID sessionID;
    friend bool operator==(const ExistingMacShooting&, const ExistingMacShooting&) = default;
  };
  struct IPhone {
    std::string installationID;
    friend bool operator==(const IPhone&, const IPhone&) = default;
  };
  struct FilesFolder {
    UUID id;
    friend bool operator==(const FilesFolder&, const FilesFolder&) = default;
  };
  struct Blocked {
    DestinationConfigurationBlock reason = DestinationConfigurationBlock::incomplete;
    friend bool operator==(const Blocked&, const Blocked&) = default;
  };
  struct SaveToFiles {
    friend bool operator==(const SaveToFiles&, const SaveToFiles&) = default;
  };
  std::variant<MacFolder, ExistingMacShooting, IPhone, FilesFolder, Blocked, SaveToFiles> value;
  friend bool operator==(const DestinationConfigurationCommit&,
                         const DestinationConfigurationCommit&) = default;
};

// Where the phone remembers its last destinations.
namespace DestinationMemoryKeys {
inline constexpr std::string_view shootingLastDestination = "captureWindow.lastShootingDestination.v1";
inline constexpr std::string_view manualDestination = "kelmora.manual.destination.v1";
inline constexpr bool areDistinct = shootingLastDestination != manualDestination;
}  // namespace DestinationMemoryKeys

}  // namespace kelmora
