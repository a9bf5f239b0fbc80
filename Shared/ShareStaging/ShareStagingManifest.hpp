#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Link/MediaTransferPayloads.hpp"
#include "Shared/TransferDestinations/TransferDestination.hpp"

// The records of a share-extension hand-off: "manifest.json" in a staging folder names the staged items
// and their files, the destination the user chose and how far the hand-off got. See
// docs/companion-records.md ("Share staging manifest") for the file.
namespace kelmora {

// One staged file. `relativePath` comes from the file and is joined to the staging folder only through
// `ShareStagingManifest::resolvedPath`.
struct ShareStagedResource {
  std::string filename;
  std::string relativePath;
  std::optional<std::string> uti;
  MediaKind kind = MediaKind::photo;
  friend bool operator==(const ShareStagedResource&, const ShareStagedResource&) = default;
};

struct ShareStagedItem {
  UUID id;
  MediaKind logicalKind = MediaKind::photo;
  std::optional<std::string> livePhotoPairID;
  std::vector<ShareStagedResource> resources;
  friend bool operator==(const ShareStagedItem&, const ShareStagedItem&) = default;
};

struct ShareDestinationIntent {
  struct FilesFolder {
    std::optional<UUID> destinationID;
    friend bool operator==(const FilesFolder&, const FilesFolder&) = default;
  };
  struct SaveToFiles {
    friend bool operator==(const SaveToFiles&, const SaveToFiles&) = default;
  };
  std::variant<MacTransferDestination, IPhoneTransferDestination, FilesFolder, SaveToFiles> value;
  friend bool operator==(const ShareDestinationIntent&, const ShareDestinationIntent&) = default;
};

enum class ShareStagingRecoveryState { awaitingHandoff, directInProgress, interrupted };

struct ShareStagingManifest {
  static constexpr std::int64_t currentVersion = 1;
  static constexpr std::string_view fileName = "manifest.json";

  std::int64_t version = currentVersion;  // read as stored, never compared
  UUID sessionID;
  Date createdAt;
  std::vector<ShareStagedItem> items;  // in the order shared
  std::optional<ShareDestinationIntent> destination;
  std::optional<ShareStagingRecoveryState> recoveryState;

  // `relativePath` below `stagingFolder`, or none when it could leave the folder or name nothing: an
  // absolute path, a ".." or "." piece, an empty piece, a backslash or a NUL. A manifest is outside
  // input (another process wrote it), so its paths are never joined any other way.
  static std::optional<std::filesystem::path> resolvedPath(const std::filesystem::path& stagingFolder,
                                                           std::string_view relativePath);

  friend bool operator==(const ShareStagingManifest&, const ShareStagingManifest&) = default;
};

void to_json(nlohmann::json& j, const ShareStagedResource& value);
void from_json(const nlohmann::json& j, ShareStagedResource& value);
void to_json(nlohmann::json& j, const ShareStagedItem& value);
void from_json(const nlohmann::json& j, ShareStagedItem& value);
void to_json(nlohmann::json& j, const ShareDestinationIntent& value);
void from_json(const nlohmann::json& j, ShareDestinationIntent& value);
void to_json(nlohmann::json& j, const ShareStagingRecoveryState& value);
void from_json(const nlohmann::json& j, ShareStagingRecoveryState& value);
void to_json(nlohmann::json& j, const ShareStagingManifest& value);
void from_json(const nlohmann::json& j, ShareStagingManifest& value);

}  // namespace kelmora
