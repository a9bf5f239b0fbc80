#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Conversion/ImageConvertOptions.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Versions/ShootingOriginalExport.hpp"

namespace kelmora {

// Names the files a batch conversion makes of shooting photos by the rule that names exported
// originals, with the target format's extension. Reads the destination's entries and the sources'
// sizes; writes nothing. Any thread.
namespace ShootingConvertExportPlanner {

struct Sources {
  UUID sessionID;
  std::vector<LiveShootingAttribute> catalog;
  std::vector<ShootingOriginalExport::SourceItem> items;
};

struct Outcome {
  ShootingOriginalExport::Plan plan;
  UUID sessionID;
  std::vector<LiveShootingAttribute> catalog;
  bool destinationUnresolved = false;  // no folder given: planned against an empty one
  bool operator==(const Outcome&) const = default;
};

// "jpg", "png", "webp", "heic", "tiff".
std::string extension(ImageConvertOutputFormat format);

// One name per photo of `photoIDs` whose item has a resource, from its original (a paired video is
// never converted); none only without sources.
std::optional<Outcome> makePlan(const std::vector<std::string>& photoIDs, ImageConvertOutputFormat format,
                                const std::optional<std::filesystem::path>& destinationFolder,
                                const ShootingOriginalExport::Configuration& configuration,
                                const std::optional<Sources>& sources);

}  // namespace ShootingConvertExportPlanner
}  // namespace kelmora
