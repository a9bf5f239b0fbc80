#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// A folder chosen in the receiving phone's file storage. The phone's own record; the computer only
// carries it inside IPhonePeerReceiveDestination. `bookmarkData` travels as Base64 text.
struct FilesFolderDestination {
  UUID id;
  std::string displayName;
  std::vector<std::uint8_t> bookmarkData;
  std::optional<std::string> lastKnownPathDescription;
  Date createdAt;
  Date updatedAt;
  std::optional<std::string> providerKindRaw;
  std::optional<std::string> providerDisplayName;
  std::optional<std::string> manualProviderKindRaw;
  std::optional<std::string> manualProviderDisplayName;

  // The name the phone's screens use for `lastKnownPathDescription`: the same field, not a copy.
  std::optional<std::string>& lastKnownDisplayPath() { return lastKnownPathDescription; }
  const std::optional<std::string>& lastKnownDisplayPath() const { return lastKnownPathDescription; }

  friend bool operator==(const FilesFolderDestination&, const FilesFolderDestination&) = default;
};

void to_json(nlohmann::json& j, const FilesFolderDestination& value);
void from_json(const nlohmann::json& j, FilesFolderDestination& value);

}  // namespace kelmora
