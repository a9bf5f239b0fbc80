#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "Shared/SendWire/DiscoveredIPhonePeer.hpp"
#include "Shared/SendWire/FilesFolderDestination.hpp"
#include "Shared/TransferDestinations/TransferDestination.hpp"

namespace kelmora {

class StringCatalog;

// The kinds the send screen offers; JSON as the raw text.
enum class SendDestinationKind { mac, iPhone, files };
std::string_view rawValue(SendDestinationKind kind);
std::optional<SendDestinationKind> sendDestinationKindFromRaw(std::string_view text);
// The localised title ("send.destination.mac", ".iphone", ".files").
std::string title(SendDestinationKind kind, const StringCatalog& catalog);
void to_json(nlohmann::json& j, const SendDestinationKind& kind);
void from_json(const nlohmann::json& j, SendDestinationKind& kind);

enum class ShareDestinationExecutionMode { direct, requiresMainApp };

// Whether the share extension can send by itself or must hand the items to the companion app. Only the
// inputs of `kind` count.
namespace ShareDestinationReadiness {
ShareDestinationExecutionMode mode(SendDestinationKind kind,
                                   const std::optional<DiscoveredIPhonePeer>& selectedIPhone,
                                   const std::optional<MacTransferDestination>& selectedMac,
                                   bool macFolderConfigured,
                                   const std::optional<FilesFolderDestination>& selectedFiles,
                                   bool filesAddInApp, bool filesSaveToFiles);
}  // namespace ShareDestinationReadiness

}  // namespace kelmora
