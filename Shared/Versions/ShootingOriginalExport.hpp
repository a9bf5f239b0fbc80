#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// How originals (and converted photos) are named when they leave a shooting: stem of attribute values,
// separator, number, extension ("Studio_Anna_007.heic"). The number counts per stem (letter case
// ignored) after the highest one already in the destination; names never meet a destination entry or
// another planned name, whatever their letter case. Every planned name leaves room for the hidden
// temporary name of its copy (57 bytes more) within the 255 bytes a file name may have. Stateless;
// any thread. The planning and listing functions read the disk.
namespace ShootingOriginalExport {

enum class Separator { underscore, hyphen, space };
inline constexpr std::array<Separator, 3> kSeparators = {Separator::underscore, Separator::hyphen,
                                                         Separator::space};
std::string_view rawValue(Separator separator);  // "_", "-", " "
std::optional<Separator> separatorFromRaw(std::string_view text);
inline std::string_view displaySymbol(Separator separator) {
  return rawValue(separator);
}

enum class NumberWidth { one = 1, two = 2, three = 3 };
inline constexpr std::array<NumberWidth, 3> kNumberWidths = {NumberWidth::one, NumberWidth::two,
                                                             NumberWidth::three};

// The longest stem in characters, and the bytes a copy's temporary name adds to the planned name.
inline constexpr std::size_t kMaxStemCharacters = 180;
inline constexpr std::size_t kTemporaryNameOverhead = 57;
inline constexpr std::size_t kMaxFileNameBytes = 255;

struct Configuration {
  std::vector<UUID> attributeIDsInOrder;
  Separator separator = Separator::underscore;
  NumberWidth numberWidth = NumberWidth::three;
  std::int64_t startNumber = 1;  // below 1 acts as 1

  // Keeps the catalog's attributes in the given order; none left: all of the catalog by sortOrder, then
  // UUID text. startNumber at least 1.
  Configuration sanitized(const std::vector<LiveShootingAttribute>& catalog) const;
  bool operator==(const Configuration&) const = default;
};
void to_json(nlohmann::json& j, const Configuration& configuration);
void from_json(const nlohmann::json& j, Configuration& configuration);

struct SourceResource {
  std::string committedName;
  std::filesystem::path sourceURL;
  std::string pathExtension() const;  // after the last "." of committedName; empty without one
  bool operator==(const SourceResource&) const = default;
};

struct SourceItem {
  std::string photoID;
  std::optional<LiveShootingPhotoAttributeMap> attributeMap;
  std::vector<SourceResource> resources;  // the original first, then its paired video
  bool operator==(const SourceItem&) const = default;
};

struct PlannedFile {
  std::string photoID;
  std::filesystem::path sourceURL;
  std::string destinationFileName;
  std::string baseStem;  // after the length cuts, before the blank trimming of the name
  std::int64_t sequenceNumber = 0;
  std::int64_t byteCount = 0;  // 0 when the size cannot be read
  std::string id() const { return photoID + "|" + destinationFileName; }
  bool operator==(const PlannedFile&) const = default;
};

struct Plan {
  std::vector<PlannedFile> files;
  std::int64_t missingOriginalCount = 0;  // items none of whose files exists
  std::int64_t totalByteCount = 0;
  std::size_t exportableCount() const { return files.size(); }
  bool operator==(const Plan&) const = default;
};

using ByteCount = std::function<std::int64_t(const std::filesystem::path&)>;
// The file's size; 0 when it cannot be read.
std::int64_t defaultByteCount(const std::filesystem::path& path);

std::vector<std::string> stemParts(const std::vector<UUID>& attributeIDsInOrder,
                                   const std::vector<LiveShootingAttribute>& catalog,
                                   const std::optional<LiveShootingPhotoAttributeMap>& map,
                                   Separator separator);
// Parts joined ("Foto" without any); longer than `maxLength` characters (when above 8) cut to it and
// then "." and "_" trimmed from both ends.
std::string baseStem(const std::vector<UUID>& attributeIDsInOrder,
                     const std::vector<LiveShootingAttribute>& catalog,
                     const std::optional<LiveShootingPhotoAttributeMap>& map, Separator separator,
                     std::size_t maxLength);
std::string formatNumber(std::int64_t number, NumberWidth width);
std::string fileName(std::string_view baseStem, std::int64_t number, NumberWidth width, Separator separator,
                     std::string_view pathExtension);
// The highest number used with this stem (letter case ignored) among the names; 0 when none.
std::int64_t highestExistingSequence(std::string_view baseStem, Separator separator,
                                     const std::set<std::string>& existingBasenames);
// The names of the folder's entries, files and folders, except hidden ones; empty when it cannot be listed.
std::set<std::string> basenames(const std::filesystem::path& folder);

Plan makePlan(const std::vector<SourceItem>& items, const Configuration& configuration,
              const std::vector<LiveShootingAttribute>& catalog,
              const std::set<std::string>& existingBasenamesInDestination,
              const std::optional<std::string>& pathExtensionOverride = std::nullopt,
              const ByteCount& fileByteCount = defaultByteCount);

// Lower-case hexadecimal SHA-256 of at most `maxBytes` bytes from the file's start. Throws
// std::system_error when the file cannot be opened or read.
std::string sha256(const std::filesystem::path& file, std::int64_t maxBytes);

}  // namespace ShootingOriginalExport
}  // namespace kelmora
