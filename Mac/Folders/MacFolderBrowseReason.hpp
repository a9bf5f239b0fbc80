#pragma once

#include <optional>
#include <string_view>

namespace kelmora {

// Why a folder could not be listed, chosen or written; on the wire the reason code text.
enum class MacFolderFailure {
  unsupportedProtocol,
  unauthorized,
  invalidBrowseReference,
  locationUnavailable,
  locationNeedsReselection,
  folderGone,
  folderNotSelectable,
  folderNotWritable,
  destinationInvalid,
  destinationOutsideRoot,
};

// The reason code ("folderGone", ...).
std::string_view reasonCode(MacFolderFailure failure);
std::optional<MacFolderFailure> macFolderFailureFromCode(std::string_view code);

// Catalog key of the refusal text a transfer gets for a reason code; unknown codes give the key of
// "destinationInvalid".
std::string_view localizedTransferNackKey(std::string_view reasonCode);
inline std::string_view localizedTransferNackKey(MacFolderFailure failure) {
  return localizedTransferNackKey(reasonCode(failure));
}

// True for folder-browse log lines worth keeping: those naming a reason or a failure.
bool isLoggableBrowseLine(std::string_view line);

}  // namespace kelmora
