#pragma once

#include <optional>
#include <string>

namespace kelmora {

// One paired device's folders as the dashboard and the settings list show them.
struct PairedDeviceFolderRow {
  std::string deviceID;
  std::string name;  // the paired name when it is a user-facing name, else "iPhone"
  std::string preferredPath;
  std::string fallbackPath;
  std::string effectivePath;  // where its files go now
  bool usingFallbackNow = false;
  std::optional<std::string> preferredAccessNote;  // why the preferred folder is not used; catalog text

  friend bool operator==(const PairedDeviceFolderRow&, const PairedDeviceFolderRow&) = default;
};

}  // namespace kelmora
