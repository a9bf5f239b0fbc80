/*
 * Converts a library manifest to and from JSON text and makes new ones. Encoding runs through
 * encodeJson and to_json, decoding through decodeJson and from_json, which takes both dates from
 * readWholeSecondDate. That helper reports a bad date by throwing, while the two public text
 * functions hand back a JsonError.
 */
#include "Shared/Library/KelmoraLibraryManifest.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {
namespace {

// The manifest's dates are the internet date-time form without a fraction. Date's own decoder accepts
// fractions; a manifest with one was not written by us and is refused rather than silently truncated.
Date readWholeSecondDate(const JsonObjectReader& reader, std::string_view key) {
  const nlohmann::json* value = reader.find(key);
  if (value == nullptr) {
    throw JsonDecodeError(JsonErrorKind::missingKey, "required key is missing", std::string(key));
  }
  if (!value->is_string()) {
    throw JsonDecodeError(JsonErrorKind::wrongKind, "expected an ISO-8601 date string", std::string(key));
  }
  // get_ref throws the JSON library's own type error on a non-string, so the is_string test has to
  // come first.
  const std::string& text = value->get_ref<const std::string&>();
  const auto date = Date::parseISO8601(text);
  // The text is searched because the parsed date can't tell "05.000Z" from "05Z"; both name the
  // same instant, yet only the second is accepted.
  if (!date || text.find('.') != std::string::npos) {
    throw JsonDecodeError(JsonErrorKind::invalidValue, "expected an ISO-8601 date with whole seconds",
                          std::string(key));
  }
  return *date;
}

}  // namespace

KelmoraLibraryManifest KelmoraLibraryManifest::make(Date now) {
  KelmoraLibraryManifest manifest;
  manifest.libraryID = UUID::random();
  // A fraction that reached the JSON text would make readWholeSecondDate refuse the manifest on
  // the next read.
  manifest.createdAt = now.wholeSeconds();
  manifest.updatedAt = manifest.createdAt;
  return manifest;
}

void to_json(nlohmann::json& j, const KelmoraLibraryManifest& manifest) {
  JsonObjectWriter w(j);
  w.field("formatVersion", manifest.formatVersion);
  w.field("libraryID", manifest.libraryID);
  w.field("createdAt", manifest.createdAt);
  w.field("updatedAt", manifest.updatedAt);
  w.optional("displayName", manifest.displayName);
}

// Fields are filled in order, so a throw midway can leave `manifest` partly overwritten.
void from_json(const nlohmann::json& j, KelmoraLibraryManifest& manifest) {
  JsonObjectReader r(j);
  r.required("formatVersion", manifest.formatVersion);
  r.required("libraryID", manifest.libraryID);
  manifest.createdAt = readWholeSecondDate(r, "createdAt");
  manifest.updatedAt = readWholeSecondDate(r, "updatedAt");
  r.optional("displayName", manifest.displayName);
}

std::expected<KelmoraLibraryManifest, JsonError> decodeLibraryManifest(std::string_view text) {
  return decodeJson<KelmoraLibraryManifest>(text);
}

std::expected<std::string, JsonError> encodeLibraryManifest(const KelmoraLibraryManifest& manifest) {
  return encodeJson(manifest);
}

}  // namespace kelmora
