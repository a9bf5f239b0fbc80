#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// One known library as the catalog remembers it.
struct ShootingLibraryCatalogRecord {
  UUID libraryID;
  std::string name;  // the package's file name without its extension, when it was remembered
  std::string path;  // file-system path of the package
  std::optional<std::vector<std::uint8_t>> bookmark;
  bool isLocalDefault = false;
  std::optional<std::string> customName;  // the manifest's displayName, trimmed

  friend bool operator==(const ShootingLibraryCatalogRecord&, const ShootingLibraryCatalogRecord&) = default;
};

// JSON form: {"libraryID","name","path","bookmark"? (standard Base64),"isLocalDefault","customName"?}.
// A bookmark that is not Base64 fails the decode.
void to_json(nlohmann::json& j, const ShootingLibraryCatalogRecord& record);
void from_json(const nlohmann::json& j, ShootingLibraryCatalogRecord& record);

}  // namespace kelmora
