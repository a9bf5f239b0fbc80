#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Media/LiveShootingEnumerations.hpp"
#include "Shared/Versions/ShootingColorTag.hpp"
#include "Shared/Versions/ShootingReviewRecord.hpp"

namespace kelmora {

// One photo of the workspace's filmstrip: the file, its thumbnail as shown, its review marks and what the
// filmstrip sorts, groups and labels it by. `id` is the filmstrip photo ID (not always the sender's
// claim). A value; the thumbnail's bitmaps are shared between copies.
struct ShootingFilmstripItem {
  std::string id;
  std::string path;
  ShootingDisplayImage thumb;
  bool pick = false;
  bool reject = false;
  int rating = 0;  // 0 to 5
  std::optional<ShootingColorTag> colorTag;
  int pixelWidth = 0;
  int pixelHeight = 0;
  int orientation = 1;  // EXIF orientation, 1 upright
  std::int64_t byteCount = 0;
  bool thumbReady = false;
  bool thumbFailed = false;
  bool participatesInLiveGroup = true;
  std::optional<UUID> liveGroupID;
  std::map<std::string, UUID> attributeAssignments;  // attribute UUID text -> value UUID
  ShootingMediaType mediaType = ShootingMediaType::photo;
  std::optional<double> durationSeconds;
  std::optional<Date> captureDate;
  Date addedAt = Date::distantPast();
  Date contentModifiedAt = Date::distantPast();
  int versionCount = 1;
  std::optional<std::string> cameraModelDisplay;
  std::optional<LiveShootingCaptureSource> captureSource;
  // The name the file had when it was sent or imported, as the shooting's record keeps it; empty for a
  // file that kept its own name. `path` ends in the store's internal name, which the user never saw.
  std::string originalFilename;

  // Field by field, the thumbnail's bitmaps by identity: equal items paint the same cell.
  friend bool operator==(const ShootingFilmstripItem&, const ShootingFilmstripItem&) = default;

  // The file's name as the user knows it: the original name, else the last piece of `path`.
  std::string shownFilename() const {
    return originalFilename.empty() ? std::filesystem::path(path).filename().string() : originalFilename;
  }

  // Shows the record's marks, a rating outside 0…5 clamped; true when one of them changed.
  bool takeMarks(const ShootingReviewRecord& review) {
    const int clamped = static_cast<int>(std::clamp<std::int64_t>(review.rating, 0, 5));
    const bool changed =
        pick != review.pick || reject != review.reject || rating != clamped || colorTag != review.colorTag;
    pick = review.pick;
    reject = review.reject;
    rating = clamped;
    colorTag = review.colorTag;
    return changed;
  }
};

}  // namespace kelmora
