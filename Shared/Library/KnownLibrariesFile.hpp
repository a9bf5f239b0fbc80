#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shared/Json/JsonError.hpp"
#include "Shared/Library/ShootingLibraryCatalogRecord.hpp"

namespace kelmora {

// The content of `known-libraries.json`: {"formatVersion","activeLibraryID"?,"libraries":[…]}.
struct KnownLibrariesFile {
  static constexpr std::int64_t currentFormatVersion = 1;
  static constexpr std::string_view fileName = "known-libraries.json";

  std::int64_t formatVersion = currentFormatVersion;
  std::optional<UUID> activeLibraryID;
  std::vector<ShootingLibraryCatalogRecord> libraries;

  friend bool operator==(const KnownLibrariesFile&, const KnownLibrariesFile&) = default;
};

// A decoded file and how many of its library entries could not be read. Entries are decoded one by one,
// so one damaged record costs only itself; the caller keeps the file aside before it rewrites it.
struct KnownLibrariesDecoding {
  KnownLibrariesFile file;
  std::size_t rejectedEntries = 0;
};

// Fails only when the text is not a JSON object with an integer "formatVersion" and a "libraries" array;
// any formatVersion is accepted. An "activeLibraryID" that is not a UUID reads as absent (and counts
// as rejected, so the original is kept aside).
std::expected<KnownLibrariesDecoding, JsonError> decodeKnownLibraries(std::string_view text);

// Compact JSON with formatVersion 1, whatever `file.formatVersion` says.
std::expected<std::string, JsonError> encodeKnownLibraries(const KnownLibrariesFile& file);

}  // namespace kelmora
