/*
 * Reads and writes the list of known libraries. Decoding is strict about the outer object but
 * lenient about its contents: a bad active ID or record is counted and left out, and the rest is
 * still returned.
 */
#include "Shared/Library/KnownLibrariesFile.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

std::expected<KnownLibrariesDecoding, JsonError> decodeKnownLibraries(std::string_view text) {
  auto parsed = parseJsonText(text);
  if (!parsed) return std::unexpected(parsed.error());
  const nlohmann::json& root = *parsed;
  if (!root.is_object())
    return std::unexpected(JsonError{JsonErrorKind::wrongKind, {}, "expected an object"});
  KnownLibrariesDecoding result;
  const auto version = root.find("formatVersion");
  // A version of another type, such as "1" or 1.0, is reported as missingKey too.
  if (version == root.end() || !version->is_number_integer()) {
    return std::unexpected(JsonError{JsonErrorKind::missingKey, "formatVersion", "formatVersion is missing"});
  }
  result.file.formatVersion = version->get<std::int64_t>();
  const auto libraries = root.find("libraries");
  if (libraries == root.end() || !libraries->is_array()) {
    return std::unexpected(JsonError{JsonErrorKind::missingKey, "libraries", "libraries is missing"});
  }
  // An explicit null reads as absent and isn't counted as rejected.
  if (const auto active = root.find("activeLibraryID"); active != root.end() && !active->is_null()) {
    auto id = decodeJsonValue<UUID>(*active);
    if (id) {
      result.file.activeLibraryID = *id;
    } else {
      ++result.rejectedEntries;
    }
  }
  // The counter is shared with the active ID: a bad active ID and one bad record among three give
  // two libraries and rejectedEntries 2.
  for (const nlohmann::json& entry : *libraries) {
    auto record = decodeJsonValue<ShootingLibraryCatalogRecord>(entry);
    if (record) {
      result.file.libraries.push_back(std::move(*record));
    } else {
      ++result.rejectedEntries;
    }
  }
  return result;
}

std::expected<std::string, JsonError> encodeKnownLibraries(const KnownLibrariesFile& file) {
  // Encoding failures arrive as JsonEncodeError and become the returned error; other exceptions
  // pass through to the caller.
  try {
    nlohmann::json j;
    JsonObjectWriter w(j);
    w.field("formatVersion", KnownLibrariesFile::currentFormatVersion);
    w.optional("activeLibraryID", file.activeLibraryID);
    w.field("libraries", file.libraries);
    return writeJsonText(j);
  } catch (const JsonEncodeError& e) {
    return std::unexpected(e.error());
  }
}

}  // namespace kelmora
