#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Defaults/Defaults.hpp"
#include "Platform/Defaults/DefaultsKey.hpp"
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Versions/ShootingOriginalExport.hpp"

namespace kelmora {

class SecurityScopedFolderAccess;

// How the user last named exported originals and where they went, kept as one JSON data value under
// "shooting.originalExport.v1" of the standard defaults. Read when the export sheet opens and when
// shooting photos go to the batch conversion; written when an export starts. Main queue.
namespace ShootingOriginalExportPreferences {

inline const DefaultsKey<Defaults::Bytes> storedKey{"shooting.originalExport.v1", {}};

struct Stored {
  ShootingOriginalExport::Separator separator = ShootingOriginalExport::Separator::underscore;
  ShootingOriginalExport::NumberWidth numberWidth = ShootingOriginalExport::NumberWidth::three;
  std::int64_t startNumber = 1;
  // By shooting (upper-case UUID text): the attributes of the stem, in order.
  std::map<std::string, std::vector<UUID>> attributeIDsBySession;
  std::optional<std::vector<std::uint8_t>> folderBookmark;
  std::optional<std::string> folderPathHint;
  bool operator==(const Stored&) const = default;
};
void to_json(nlohmann::json& j, const Stored& stored);
void from_json(const nlohmann::json& j, Stored& stored);

// The stored record, or the defaults whole when there is none or it does not decode (the damaged value
// stays until the next save replaces it). `defaults` is the standard domain unless given.
Stored load(const std::shared_ptr<Defaults>& defaults = nullptr);
// Replaces the stored value; an encoding failure stores nothing.
void save(const Stored& stored, const std::shared_ptr<Defaults>& defaults = nullptr);

// The shooting's remembered stem order with the stored separator, width and start (at least 1),
// sanitized against its catalog.
ShootingOriginalExport::Configuration configuration(const UUID& sessionID,
                                                    const std::vector<LiveShootingAttribute>& catalog,
                                                    const Stored& stored);

// The remembered folder (by its bookmark when it has one), availability refreshed once; none without a
// path hint.
std::unique_ptr<SecurityScopedFolderAccess> restoreFolderAccess(const Stored& stored);

}  // namespace ShootingOriginalExportPreferences
}  // namespace kelmora
