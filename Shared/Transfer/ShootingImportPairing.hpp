#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Shared/Media/LiveShootingEnumerations.hpp"

namespace kelmora {

// One media file offered to an import.
struct ShootingImportCandidate {
  std::string id;  // unique per candidate; the import uses the file's path
  std::string filename;
  std::optional<std::string> contentIdentifier;       // the Live Photo identifier the file carries
  ShootingMediaType kind = ShootingMediaType::photo;  // photo for a still, video for a video
  bool operator==(const ShootingImportCandidate&) const = default;
};

// One unit of an import: a single file, or a Live Photo's still and then its video.
struct ShootingImportGroup {
  std::vector<ShootingImportCandidate> members;
  ShootingMediaType mediaType = ShootingMediaType::photo;
  bool operator==(const ShootingImportGroup&) const = default;
};

namespace ShootingImportPairing {

// A still and a video pair when their trimmed identifiers are equal (exactly, case included) and no
// other still or video carries that identifier: two stills with one identifier could be either half,
// so none of them is paired. A pair stands where its first half stood; a repeated id is left out.
// Pure.
std::vector<ShootingImportGroup> groups(const std::vector<ShootingImportCandidate>& candidates);

}  // namespace ShootingImportPairing

}  // namespace kelmora
