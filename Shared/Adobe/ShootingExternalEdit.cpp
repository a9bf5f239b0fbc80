/*
 * Holds the rules for noticing, spacing and answering changes to files edited elsewhere. The table
 * keeps the stamp last taken as seen for each path; detectedChange compares such a stamp with a
 * current one, shouldDeliver spaces the deliveries, and refreshPlan says what to reload.
 * noteDelivered then moves the stored stamp forward, so that the same state is not detected again.
 */
#include "Shared/Adobe/ShootingExternalEdit.hpp"

namespace kelmora {

void ShootingExternalWatchTable::watch(const std::string& photoID, const std::string& path,
                                       const ShootingFileStamp& stamp) {
  files[path] = ShootingExternalWatchFile{photoID, stamp, std::nullopt};
}

void ShootingExternalWatchTable::noteDelivered(const std::string& path, Date at,
                                               const ShootingFileStamp& stamp) {
  // Looked up with find because operator[] would create an entry without a photo for a path that
  // is no longer watched.
  auto it = files.find(path);
  if (it == files.end()) return;
  it->second.stamp = stamp;
  it->second.lastDelivered = at;
}

namespace ShootingExternalEdit {

ShootingExternalWatchMode watchMode(bool kernelWatchStarted, bool volumeIsLocal) {
  if (kernelWatchStarted && volumeIsLocal) return {ShootingExternalWatchMode::Kind::kernelEvents, 0};
  return {ShootingExternalWatchMode::Kind::timedFallback, fallbackInterval};
}

bool shouldDeliver(std::optional<Date> lastDelivered, Date now) {
  if (!lastDelivered) return true;
  // Dates are seconds since 1970 in a double: allow for the rounding of their difference.
  constexpr double rounding = 1e-6;
  // Near 1.7e9 seconds, neighbouring doubles lie about 2.4e-7 apart, so a true gap of 0.3 can come
  // out as 0.29999995. The threshold of 0.299999 still lets it through.
  return now.secondsSince(*lastDelivered) >= coalesceInterval - rounding;
}

std::optional<ShootingExternalChange> detectedChange(const std::string& photoID, const std::string& path,
                                                     const ShootingFileStamp& previous,
                                                     const std::optional<ShootingFileStamp>& current) {
  // A file that is briefly absent, as while being replaced, reports nothing; the kept stamp still
  // reveals the change once the file is back.
  if (!current || *current == previous) return std::nullopt;
  return ShootingExternalChange{photoID, path, current->modified != previous.modified,
                                current->size != previous.size, current->inode != previous.inode};
}

ShootingExternalRefreshPlan refreshPlan(const ShootingExternalChange& change,
                                        const std::optional<std::string>& selectedPhotoID,
                                        bool selectedHasDepth) {
  ShootingExternalRefreshPlan plan;
  plan.photoID = change.photoID;
  plan.reloadThumbnail = true;
  plan.reloadViewer = selectedPhotoID && *selectedPhotoID == change.photoID;
  // Depth follows the viewer: selectedHasDepth describes the selected photo, so it says nothing
  // about a change to another one.
  plan.reloadDepth = plan.reloadViewer && selectedHasDepth;
  return plan;
}

}  // namespace ShootingExternalEdit
}  // namespace kelmora
