#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// The receive folders of one paired device, stored for all devices as one JSON object under
// user-defaults "deviceFolders". Bookmarks are Base64 text and left out when absent.
struct DeviceFolderSettings {
  std::string preferredPath;
  std::string fallbackPath;
  std::optional<std::vector<std::uint8_t>> preferredBookmark;
  std::optional<std::vector<std::uint8_t>> fallbackBookmark;

  friend bool operator==(const DeviceFolderSettings&, const DeviceFolderSettings&) = default;
};

void to_json(nlohmann::json& j, const DeviceFolderSettings& value);
void from_json(const nlohmann::json& j, DeviceFolderSettings& value);

}  // namespace kelmora
