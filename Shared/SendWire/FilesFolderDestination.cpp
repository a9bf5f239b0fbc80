/*
 * Converts a folder record to and from JSON. The bookmark bytes pass through a small wrapper type
 * whose own conversions turn them into Base64 text, so the object writer and reader handle them
 * like the other fields.
 */
#include "Shared/SendWire/FilesFolderDestination.hpp"

#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {
namespace {

// A type of its own is needed because the JSON library would write a plain byte vector as an array
// of numbers.
struct Base64Bytes {
  std::vector<std::uint8_t> bytes;
};

void to_json(nlohmann::json& j, const Base64Bytes& value) {
  j = base64Encode(value.bytes);
}

void from_json(const nlohmann::json& j, Base64Bytes& value) {
  std::string text;
  readJson(j, text);
  auto decoded = base64Decode(text);
  // Text that does not decode throws, so it cannot pass for an empty bookmark.
  if (!decoded) throw JsonDecodeError(JsonErrorKind::invalidValue, "not Base64 text");
  value.bytes = std::move(*decoded);
}

}  // namespace

void to_json(nlohmann::json& j, const FilesFolderDestination& v) {
  JsonObjectWriter w(j);
  w.field("id", v.id);
  w.field("displayName", v.displayName);
  w.field("bookmarkData", Base64Bytes{v.bookmarkData});
  w.optional("lastKnownPathDescription", v.lastKnownPathDescription);
  w.field("createdAt", v.createdAt);
  w.field("updatedAt", v.updatedAt);
  w.optional("providerKindRaw", v.providerKindRaw);
  w.optional("providerDisplayName", v.providerDisplayName);
  w.optional("manualProviderKindRaw", v.manualProviderKindRaw);
  w.optional("manualProviderDisplayName", v.manualProviderDisplayName);
}

void from_json(const nlohmann::json& j, FilesFolderDestination& v) {
  JsonObjectReader r(j);
  Base64Bytes bookmark;
  r.required("id", v.id);
  r.required("displayName", v.displayName);
  r.required("bookmarkData", bookmark);
  // The bytes reach the record only after decoding has succeeded; until then `v.bookmarkData`
  // keeps its old content.
  v.bookmarkData = std::move(bookmark.bytes);
  r.optional("lastKnownPathDescription", v.lastKnownPathDescription);
  r.required("createdAt", v.createdAt);
  r.required("updatedAt", v.updatedAt);
  r.optional("providerKindRaw", v.providerKindRaw);
  r.optional("providerDisplayName", v.providerDisplayName);
  r.optional("manualProviderKindRaw", v.manualProviderKindRaw);
  r.optional("manualProviderDisplayName", v.manualProviderDisplayName);
}

}  // namespace kelmora
