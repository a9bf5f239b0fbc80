/*
 * Converts the folder settings to and from JSON, with both paths required and both bookmarks
 * optional, carried as Base64 text.
 */
#include "Mac/Folders/DeviceFolderSettings.hpp"

#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {

// Writes no key at all for an absent bookmark, which readBookmark() turns back into nullopt. The
// bytes 1, 2, 3 are written as "AQID".
void writeBookmark(JsonObjectWriter& w, std::string_view key,
                   const std::optional<std::vector<std::uint8_t>>& bytes) {
  if (bytes) w.field(key, base64Encode(*bytes));
}

std::optional<std::vector<std::uint8_t>> readBookmark(const JsonObjectReader& r, std::string_view key) {
  std::optional<std::string> text;
  r.optional(key, text);
  if (!text) return std::nullopt;
  auto bytes = base64Decode(*text);
  // Damaged text is an error and not an absent bookmark; the key in the exception tells which
  // field failed.
  if (!bytes) throw JsonDecodeError(JsonErrorKind::invalidValue, "not Base64", std::string(key));
  return bytes;
}

}  // namespace

void to_json(nlohmann::json& j, const DeviceFolderSettings& v) {
  JsonObjectWriter w(j);
  w.field("preferredPath", v.preferredPath);
  w.field("fallbackPath", v.fallbackPath);
  writeBookmark(w, "preferredBookmark", v.preferredBookmark);
  writeBookmark(w, "fallbackBookmark", v.fallbackBookmark);
}

void from_json(const nlohmann::json& j, DeviceFolderSettings& v) {
  JsonObjectReader r(j);
  r.required("preferredPath", v.preferredPath);
  r.required("fallbackPath", v.fallbackPath);
  v.preferredBookmark = readBookmark(r, "preferredBookmark");
  v.fallbackBookmark = readBookmark(r, "fallbackBookmark");
}

}  // namespace kelmora
