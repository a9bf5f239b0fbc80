/*
 * Plans the names of converted photos by handing `ShootingOriginalExport::makePlan` a reduced item
 * list, in which each wanted photo keeps one resource and takes the target format's extension.
 * Stems, numbering and clash checks are therefore those of the original export.
 */
#include "Shared/Versions/ShootingConvertExportPlanner.hpp"

#include <set>

namespace kelmora::ShootingConvertExportPlanner {

std::string extension(ImageConvertOutputFormat format) {
  switch (format) {
    case ImageConvertOutputFormat::jpeg:
      return "jpg";
    case ImageConvertOutputFormat::png:
      return "png";
    case ImageConvertOutputFormat::webp:
      return "webp";
    case ImageConvertOutputFormat::heic:
      return "heic";
    case ImageConvertOutputFormat::tiff:
      return "tiff";
  }
  // Reached only by a value outside the enumerators, since the switch has no default.
  return "jpg";
}

std::optional<Outcome> makePlan(const std::vector<std::string>& photoIDs, ImageConvertOutputFormat format,
                                const std::optional<std::filesystem::path>& destinationFolder,
                                const ShootingOriginalExport::Configuration& configuration,
                                const std::optional<Sources>& sources) {
  if (!sources) return std::nullopt;
  const ShootingOriginalExport::Configuration sanitized = configuration.sanitized(sources->catalog);
  const std::string ext = extension(format);
  // As a set, repeated photo IDs count once. The plan, and so the numbering, follows the order of
  // `sources->items`, not that of `photoIDs`.
  const std::set<std::string> wanted(photoIDs.begin(), photoIDs.end());

  std::vector<ShootingOriginalExport::SourceItem> reduced;
  for (const ShootingOriginalExport::SourceItem& item : sources->items) {
    if (!wanted.contains(item.photoID) || item.resources.empty()) continue;
    ShootingOriginalExport::SourceItem converted;
    converted.photoID = item.photoID;
    converted.attributeMap = item.attributeMap;
    // The committed name serves only for its extension, as the stem comes from the attributes.
    // Taking just the front resource leaves a paired video out.
    converted.resources.push_back({"primary." + ext, item.resources.front().sourceURL});
    reduced.push_back(std::move(converted));
  }

  std::set<std::string> existing;
  if (destinationFolder) existing = ShootingOriginalExport::basenames(*destinationFolder);
  Outcome outcome;
  outcome.plan = ShootingOriginalExport::makePlan(reduced, sanitized, sources->catalog, existing, ext);
  outcome.sessionID = sources->sessionID;
  outcome.catalog = sources->catalog;
  outcome.destinationUnresolved = !destinationFolder.has_value();
  return outcome;
}

}  // namespace kelmora::ShootingConvertExportPlanner
