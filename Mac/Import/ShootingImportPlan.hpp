#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Transfer/ShootingImportPairing.hpp"

namespace kelmora {

// One source file of an import, as it stood when the run began.
struct ShootingImportDescribedFile {
  std::filesystem::path url;
  std::optional<std::int64_t> bytes;  // none when the size cannot be read
  std::optional<Date> creation;       // birth time where the file system keeps one, else modification
};

// The import groups of a run over media files (ShootingImageFiles::mediaFiles): each file described,
// Live Photo halves paired by content identifier. Blocking (reads each file's facts and, when a video
// is among them, each file's identifier); build it on the import queue.
struct ShootingImportPlan {
  std::vector<ShootingImportGroup> groups;
  std::map<std::string, ShootingImportDescribedFile> described;  // by path; a repeated path once

  static ShootingImportPlan make(const std::vector<std::filesystem::path>& mediaFiles);

  // The file of a group member (its id is the path).
  const ShootingImportDescribedFile& file(const ShootingImportCandidate& member) const;

  // Sum of the sizes of the files whose lower-cased name is not in `existingNames`; none when one of
  // them has no known size.
  std::optional<std::int64_t> totalBytes(const std::set<std::string>& existingNames) const;
};

// The duplicate test's form of a file name: full Unicode lower case.
std::string importNameKey(std::string_view filename);

}  // namespace kelmora
