#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Shared/Folders/DestinationConfiguration.hpp"
#include "Shared/Folders/FilesStorageProvider.hpp"
#include "Shared/Foundation/UUID.hpp"

// The rules of the companion's destination screen: what each flow offers, how a draft commits or is
// refused, which computer folder is shown and accepted, and which flows remember their destination.
// Pure; any thread.
namespace kelmora {

// The user's choices while editing a destination.
struct DestinationConfigurationDraft {
  TransferDestinationKind kind = TransferDestinationKind::mac;
  MacDestinationVariant macVariant = MacDestinationVariant::folder;
  std::optional<std::string> macFolderID;
  bool macLinkConnected = false;
  bool macBrowseReady = false;
  bool requiresPersistentMacFolder = false;
  std::optional<UUID> existingShootingSessionID;
  bool existingShootingInActiveLibrary = false;
  bool existingShootingIsRunning = false;  // no flow requires a running shooting
  std::optional<std::string> iPhoneInstallationID;
  bool iPhoneSupportsTransfer = false;
  bool filesSaveToFiles = false;
  std::optional<UUID> filesDestinationID;
  bool filesAvailable = false;
  friend bool operator==(const DestinationConfigurationDraft&,
                         const DestinationConfigurationDraft&) = default;
};

namespace DestinationConfigurationRules {

inline constexpr std::string_view macFolderNavigatorName = "MacFolderBrowserView";

DestinationConfigurationCapabilities capabilities(DestinationConfigurationWorkflow workflow);
DestinationConfigurationCapabilities sendDialog(bool documentation, bool allowsNonMacDestinations);
bool showsMacFolderChooser(const DestinationConfigurationCapabilities& capabilities,
                           TransferDestinationKind kind, MacDestinationVariant variant);
bool showsExistingShootingList(const DestinationConfigurationCapabilities& capabilities,
                               TransferDestinationKind kind, MacDestinationVariant variant);
DestinationConfigurationCommit commit(const DestinationConfigurationDraft& draft,
                                      const DestinationConfigurationCapabilities& capabilities);

// A screen dismissed without confirmation keeps the previous destination.
template <class T>
std::optional<T> resolvedSelection(const std::optional<T>& committed, const T& draft, bool didConfirm) {
  return didConfirm ? std::optional<T>(draft) : committed;
}

// "macFolder", "manualExistingShooting", "iPhone", "filesFolder", "saveToFiles" or "blocked.<block>".
std::string serviceToken(const DestinationConfigurationCommit& commit);
bool usesTransferDestinationRouter(const DestinationConfigurationCommit& commit);
// Only shooting and manual remember, each under its own key.
bool persistsDestination(DestinationConfigurationWorkflow workflow, std::string_view key);
// A pick wins; leaving the browser without one keeps the previous folder.
std::pair<std::set<std::string>, std::optional<std::string>> manualFolderBrowserResult(
    const std::set<std::string>& photoIDs, const std::optional<std::string>& previousFolderID,
    const std::optional<std::string>& pickedFolderID);
// The trimmed text when it is a UUID, as written (not reformatted).
std::optional<std::string> persistentMacFolderID(const std::optional<std::string>& text);
std::optional<std::string> visibleMacFolderID(const std::optional<std::string>& selectedMacID,
                                              const std::optional<std::string>& currentMacID,
                                              const std::optional<std::string>& currentDestinationID,
                                              const std::optional<std::string>& storedMacID,
                                              const std::optional<std::string>& storedDestinationID);
// Whether a computer's answer about a folder still concerns the folder being configured.
bool acceptsMacFolderValidation(std::string_view destinationID, const std::optional<std::string>& macID,
                                const std::optional<std::string>& activeDestinationID,
                                const std::optional<std::string>& activeMacID,
                                const std::optional<std::string>& storedDestinationID);

}  // namespace DestinationConfigurationRules

}  // namespace kelmora
