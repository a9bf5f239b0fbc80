#pragma once
// The destination folder the user chose for conversions, kept in user defaults. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Folders/SecurityScopedFolderAccess.hpp"
#include "Platform/Defaults/Defaults.hpp"

namespace kelmora {

namespace ImageConvertDestinationStore {

enum class Kind { shooting, standalone };

// "kelmora.imageConvert.shootingDestination.v1" / "kelmora.imageConvert.standaloneDestination.v1".
std::string_view key(Kind kind);

// JSON {"folderBookmark": base64, "folderPathHint": text}, each key only when present.
struct Stored {
  std::optional<std::vector<std::uint8_t>> folderBookmark;
  std::optional<std::string> folderPathHint;
  bool operator==(const Stored&) const = default;
};

// Both fields absent when nothing (or nothing decodable) is stored.
Stored load(Defaults& defaults, Kind kind);
void save(Defaults& defaults, Kind kind, const SecurityScopedFolderAccess& access);
// Nothing when no path was ever stored; otherwise an access object whose availability the caller checks.
std::unique_ptr<SecurityScopedFolderAccess> restoreFolderAccess(Defaults& defaults, Kind kind);

}  // namespace ImageConvertDestinationStore

}  // namespace kelmora
