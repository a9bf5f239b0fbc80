#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonError.hpp"

namespace kelmora {

// The identity of a library package, kept as `library.json` in its root. The libraryID survives moves
// and renames of the package, so catalog records, the access cache and opened documents are matched by
// it rather than by path.
struct KelmoraLibraryManifest {
  // The only format this program writes and accepts.
  static constexpr std::int64_t currentFormatVersion = 1;

  std::int64_t formatVersion = currentFormatVersion;
  UUID libraryID;
  Date createdAt;
  Date updatedAt;
  std::optional<std::string> displayName;

  // A fresh manifest: format 1, a random libraryID, both dates `now` (whole seconds), no name.
  static KelmoraLibraryManifest make(Date now);

  friend bool operator==(const KelmoraLibraryManifest&, const KelmoraLibraryManifest&) = default;
};

// JSON form: {"createdAt","displayName"?,"formatVersion","libraryID","updatedAt"}. Dates must be
// ISO-8601 with whole seconds; a fractional second or a number fails the decode. Unknown keys are ignored;
// a null displayName reads as absent.
void to_json(nlohmann::json& j, const KelmoraLibraryManifest& manifest);
void from_json(const nlohmann::json& j, KelmoraLibraryManifest& manifest);

// Decodes `library.json` text whatever its formatVersion; encodes compact with sorted keys.
std::expected<KelmoraLibraryManifest, JsonError> decodeLibraryManifest(std::string_view text);
std::expected<std::string, JsonError> encodeLibraryManifest(const KelmoraLibraryManifest& manifest);

}  // namespace kelmora
