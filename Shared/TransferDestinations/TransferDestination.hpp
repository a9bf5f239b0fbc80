#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <variant>

#include "Shared/CompanionLink/DiscoveredMac.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/SendWire/DiscoveredIPhonePeer.hpp"
#include "Shared/SendWire/FilesFolderDestination.hpp"

// Where the companion sends what it captures or shares: a paired computer, another phone, a stored
// Files folder, or the system's save-to-Files export. Plain values; JSON keys are the field names,
// optional ones written only when present; a missing required key or a wrong kind fails the decode.
namespace kelmora {

struct MacTransferDestination {
  std::optional<std::string> macInstanceID;
  std::string displayName;
  std::optional<std::string> bonjourName;

  // The advertised name when not empty (not trimmed for the test), else the computer name inside the
  // service instance name.
  static MacTransferDestination from(const DiscoveredMac& mac);
  friend bool operator==(const MacTransferDestination&, const MacTransferDestination&) = default;
};

struct IPhoneTransferDestination {
  std::optional<std::string> installationID;
  std::string displayName;

  static IPhoneTransferDestination from(const DiscoveredIPhonePeer& peer);
  friend bool operator==(const IPhoneTransferDestination&, const IPhoneTransferDestination&) = default;
};

// A folder the user picked while browsing a computer's allowed folders from the phone.
struct RemoteMacFolderSelection {
  std::optional<std::string> macInstanceID;
  std::string destinationID;  // a persistent folder has a UUID here
  std::string displayName;
  std::string breadcrumb;  // components joined by " › "

  std::string displayBreadcrumb() const;
  std::string trimmedDestinationID() const;
  bool hasPersistentDestinationID() const;
  // Both identifiers present, not blank and equal once trimmed.
  bool belongsToMac(const std::optional<std::string>& macID) const;
  // The cleaned copy a send carries; absent for a folder without a persistent ID, a folder of another
  // computer than the connected one, or one with nothing to show.
  std::optional<RemoteMacFolderSelection> sendSnapshot(
      const std::optional<std::string>& connectedMacID) const;

  friend bool operator==(const RemoteMacFolderSelection&, const RemoteMacFolderSelection&) = default;
};

struct TransferDestination {
  struct SaveToFiles {
    friend bool operator==(const SaveToFiles&, const SaveToFiles&) = default;
  };
  std::variant<MacTransferDestination, IPhoneTransferDestination, FilesFolderDestination, SaveToFiles> value;
  friend bool operator==(const TransferDestination&, const TransferDestination&) = default;
};

void to_json(nlohmann::json& j, const MacTransferDestination& value);
void from_json(const nlohmann::json& j, MacTransferDestination& value);
void to_json(nlohmann::json& j, const IPhoneTransferDestination& value);
void from_json(const nlohmann::json& j, IPhoneTransferDestination& value);
void to_json(nlohmann::json& j, const RemoteMacFolderSelection& value);
void from_json(const nlohmann::json& j, RemoteMacFolderSelection& value);

}  // namespace kelmora
