/*
 * Builds the line under a shooting's title by collecting its parts in a fixed order and joining
 * them afterwards, so an omitted part leaves no stray joiner. Numbers go through the catalog for
 * wording and locale; `stillCount` derives a still count from a summary's totals.
 */
#include "Shared/Overview/ShootingOverviewMetaLine.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "Shared/Text/CatalogFormat.hpp"

namespace kelmora {

namespace {

// The count is used twice: for the catalog to look up the text and as the value formatted into it.
std::string counted(const StringCatalog& catalog, std::string_view key, std::int64_t count) {
  const std::array<CatalogArgument, 1> arguments{CatalogArgument{count}};
  return formatCatalogText(catalog.text(key, count), arguments, catalog.locale());
}

}  // namespace

std::string ShootingOverviewMetaLine::text(const StringCatalog& catalog, std::int64_t photos,
                                           std::int64_t livePhotos, std::int64_t videos, std::int64_t groups,
                                           const std::optional<std::string>& size,
                                           const std::optional<std::string>& storage) {
  std::vector<std::string> parts;
  parts.push_back(counted(catalog, "shooting.history.photos %lld", photos));
  if (videos == 1) {
    // The singular text is taken as it stands, with no number formatted in, so it bypasses
    // `counted`.
    parts.push_back(catalog.text("shooting.live.media.video.one"));
  } else if (videos >= 2) {
    parts.push_back(counted(catalog, "shooting.live.media.videos %lld", videos));
  }
  if (livePhotos == 1) {
    parts.push_back(catalog.text("shooting.live.media.livePhoto.one"));
  } else if (livePhotos >= 2) {
    parts.push_back(counted(catalog, "shooting.live.media.livePhotos %lld", livePhotos));
  }
  parts.push_back(counted(catalog, "shooting.history.groupCount %lld", groups));
  parts.push_back(size ? *size : std::string("\u2026"));
  if (storage && !storage->empty()) parts.push_back(*storage);

  std::string line;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) line += kShootingOverviewJoiner;
    line += parts[i];
  }
  return line;
}

// 10 entries with 3 Live Photos and 2 videos leave 5; the clamp turns 1 - 2 into 0 when the totals
// disagree.
std::int64_t ShootingOverviewMetaLine::stillCount(const ShootingHistoryLiveSummary& summary) {
  return std::max<std::int64_t>(0, summary.photoCount - summary.livePhotoCount - summary.videoCount);
}

}  // namespace kelmora
