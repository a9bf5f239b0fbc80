/*
 * Maps one catalog record to and from a JSON object. The bookmark's bytes travel as Base64 text,
 * while the other fields go straight through the shared reader and writer. decodeKnownLibraries
 * calls this for each entry.
 */
#include "Shared/Library/ShootingLibraryCatalogRecord.hpp"

#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

void to_json(nlohmann::json& j, const ShootingLibraryCatalogRecord& record) {
  JsonObjectWriter w(j);
  w.field("libraryID", record.libraryID);
  w.field("name", record.name);
  w.field("path", record.path);
  // Without a bookmark the key is left out.
  if (record.bookmark) w.field("bookmark", base64Encode(*record.bookmark));
  w.field("isLocalDefault", record.isLocalDefault);
  w.optional("customName", record.customName);
}

void from_json(const nlohmann::json& j, ShootingLibraryCatalogRecord& record) {
  JsonObjectReader r(j);
  r.required("libraryID", record.libraryID);
  r.required("name", record.name);
  r.required("path", record.path);
  std::optional<std::string> bookmark;
  r.optional("bookmark", bookmark);
  // Clears any bookmark the target already held, so a missing key can't leave an old one behind.
  record.bookmark.reset();
  if (bookmark) {
    auto bytes = base64Decode(*bookmark);
    if (!bytes) throw JsonDecodeError(JsonErrorKind::invalidValue, "bookmark is not Base64", "bookmark");
    record.bookmark = std::move(*bytes);
  }
  r.required("isLocalDefault", record.isLocalDefault);
  r.optional("customName", record.customName);
}

}  // namespace kelmora
