#pragma once

#include "Shared/Media/LiveShootingEnumerations.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// Pure rules about the files behind a shooting's entries. Callers pass names and existence facts;
// nothing here touches the disk.
namespace ShootingMediaRules {

// Constant tables, built at compile time and never destroyed: pool work may still read them while the
// process exits.
inline constexpr std::array<std::string_view, 3> kVideoExtensions{"mov", "mp4", "m4v"};
inline constexpr std::array<std::string_view, 9> kRawExtensions{"dng", "raw", "cr2", "cr3", "nef",
                                                                "arw", "raf", "orf", "rw2"};
// Whether a lower-case extension (without its period) names a RAW format.
bool isRawExtension(std::string_view extension);

// The text after the last period of the last path component; empty without one. A leading period
// alone (".profile") is a hidden name, not an extension.
std::string pathExtension(std::string_view filename);
// The name without its extension and that period.
std::string deletingPathExtension(std::string_view filename);
// pathExtension in full Unicode lower case.
std::string lowercasedExtension(std::string_view filename);

bool isRawFilename(std::string_view filename);
bool isVideoContainer(std::string_view filename);
// video for a video container, else none (read as a photo).
std::optional<ShootingMediaType> singleFileType(std::string_view filename);
inline ShootingMediaType resolved(std::optional<ShootingMediaType> type) {
  return type.value_or(ShootingMediaType::photo);
}
inline bool participatesInComparison(ShootingMediaType type) {
  return type != ShootingMediaType::video;
}

template <class Item>
struct ComparisonSplit {
  std::vector<Item> included;
  std::int64_t excludedVideos = 0;
};

// The items that take part in comparisons, in order, and how many videos were left out.
template <class Item, class TypeOf>
ComparisonSplit<Item> comparisonSplit(const std::vector<Item>& items, TypeOf&& type) {
  ComparisonSplit<Item> split;
  for (const auto& item : items) {
    if (participatesInComparison(type(item))) split.included.push_back(item);
  }
  split.excludedVideos = static_cast<std::int64_t>(items.size() - split.included.size());
  return split;
}

inline bool filmstripReadsVideoFile(ShootingMediaType type, bool posterReady) {
  return type == ShootingMediaType::video && !posterReady;
}
inline bool filmstripReadsPairedMotion(ShootingMediaType) {
  return false;
}
inline bool loadsPlaybackResource(bool userRequested) {
  return userRequested;
}
inline bool refreshesThumbnail(ShootingResourceRole editedRole) {
  return editedRole == ShootingResourceRole::primary;
}
inline bool livePhotoIsComplete(bool primaryExists, bool pairedExists) {
  return primaryExists && pairedExists;
}

struct AssetHealth {
  bool missingPrimary = false;
  bool missingPaired = false;
  bool missingThumbnail = false;
  bool fatal = false;
  bool operator==(const AssetHealth&) const = default;
};

AssetHealth health(ShootingMediaType type, bool primaryExists, bool pairedExists, bool thumbnailExists);
// Drops a Live Photo's non-empty paired name whose file is gone; every other name stays.
std::optional<std::string> repairedPairedName(ShootingMediaType type,
                                              const std::optional<std::string>& pairedName, bool fileExists);
// Entries not in `referenced` (exact match, duplicates kept), sorted by code points of their NFC form.
std::vector<std::string> unreferencedOriginals(const std::vector<std::string>& entries,
                                               const std::set<std::string>& referenced);
// `preferred`, or "stem-n.ext" with the smallest n >= 2 not in `existing` (exact, case-sensitive).
std::string exportFilename(const std::string& preferred, const std::set<std::string>& existing);

}  // namespace ShootingMediaRules

// Which originals were found missing, so the workspace does not probe the disk for them again.
struct MissingOriginalGate {
  std::set<std::string> paths;

  bool shouldLoad(const std::string& path) const { return !paths.contains(path); }
  // True when the path was not noted before.
  bool noteMissing(const std::string& path) { return paths.insert(path).second; }
  void notePresent(const std::string& path) { paths.erase(path); }
  void reset() { paths.clear(); }
  bool operator==(const MissingOriginalGate&) const = default;
};

}  // namespace kelmora
