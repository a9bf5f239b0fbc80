/*
 * Converts the preset store to JSON text and back. Control runs down one writer and one reader per
 * level, from file to preset to attribute to value, with each level calling the next for the
 * elements of its array. Dates go through the seconds helpers at every level, so they appear as
 * plain numbers. A bad record is signalled by an exception inside the file, and the two public
 * functions at the end turn it into an error value. Each key is spelled once in a writer and once
 * in a reader, and the two must stay identical.
 */
#include "Shared/Presets/ShootingPreset.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {
namespace {

// Dates in presets.json are numbers since the reference date, not ISO text.
double readReferenceSeconds(const JsonObjectReader& r, std::string_view key) {
  // The 0 is not a default date: when the key is missing, required() throws before the return is
  // reached.
  double seconds = 0;
  r.required(key, seconds);
  return seconds;
}

nlohmann::json writeValue(const LiveShootingAttributeValue& value) {
  nlohmann::json j;
  JsonObjectWriter w(j);
  w.field("valueID", value.valueID);
  w.field("displayName", value.displayName);
  w.field("sortOrder", value.sortOrder);
  w.field("createdAt", value.createdAt.secondsSinceReferenceDate());
  w.optional("legacyGroupID", value.legacyGroupID);
  return j;
}

LiveShootingAttributeValue readValue(const nlohmann::json& j) {
  JsonObjectReader r(j);
  LiveShootingAttributeValue value;
  r.required("valueID", value.valueID);
  r.required("displayName", value.displayName);
  r.required("sortOrder", value.sortOrder);
  value.createdAt = Date::fromSecondsSinceReferenceDate(readReferenceSeconds(r, "createdAt"));
  r.optional("legacyGroupID", value.legacyGroupID);
  return value;
}

// Applies `read` to the elements in file order. An empty array gives an empty vector, while a
// missing key is an error. One failing element abandons the whole array, so a caller never gets
// part of a list.
template <typename T, typename Read>
std::vector<T> readArray(const JsonObjectReader& r, std::string_view key, Read read) {
  const nlohmann::json* array = r.find(key);
  if (array == nullptr) {
    throw JsonDecodeError(JsonErrorKind::missingKey, "required key is missing", std::string(key));
  }
  if (!array->is_array())
    throw JsonDecodeError(JsonErrorKind::wrongKind, "expected an array", std::string(key));
  std::vector<T> out;
  std::size_t index = 0;
  for (const nlohmann::json& item : *array) {
    try {
      out.push_back(read(item));
    } catch (JsonDecodeError& e) {
      // The path is built from the inside out, so the index goes in before the key that precedes
      // it. A failure in value 1 of attribute 0 of preset 2 passes here three times and gains
      // values/1, then attributes/0, then presets/2 at the front.
      e.prependIndex(index);
      e.prependKey(key);
      throw;
    }
    ++index;
  }
  return out;
}

nlohmann::json writeAttribute(const LiveShootingAttribute& attribute) {
  nlohmann::json j;
  JsonObjectWriter w(j);
  w.field("attributeID", attribute.attributeID);
  w.field("displayName", attribute.displayName);
  w.field("sortOrder", attribute.sortOrder);
  w.field("createdAt", attribute.createdAt.secondsSinceReferenceDate());
  // Starts as an explicit array because a default json is null: an attribute without values must
  // be written as [], which readArray accepts.
  nlohmann::json values = nlohmann::json::array();
  for (const auto& value : attribute.values) values.push_back(writeValue(value));
  w.object()["values"] = std::move(values);
  w.optional("role", attribute.role);
  return j;
}

LiveShootingAttribute readAttribute(const nlohmann::json& j) {
  JsonObjectReader r(j);
  LiveShootingAttribute attribute;
  r.required("attributeID", attribute.attributeID);
  r.required("displayName", attribute.displayName);
  r.required("sortOrder", attribute.sortOrder);
  attribute.createdAt = Date::fromSecondsSinceReferenceDate(readReferenceSeconds(r, "createdAt"));
  attribute.values = readArray<LiveShootingAttributeValue>(r, "values", readValue);
  r.optional("role", attribute.role);
  return attribute;
}

nlohmann::json writePreset(const ShootingPreset& preset) {
  nlohmann::json j;
  JsonObjectWriter w(j);
  w.field("presetID", preset.presetID);
  w.field("name", preset.name);
  w.optional("detail", preset.detail);
  nlohmann::json attributes = nlohmann::json::array();
  for (const auto& attribute : preset.attributes) attributes.push_back(writeAttribute(attribute));
  w.object()["attributes"] = std::move(attributes);
  w.optional("whiteBalance", preset.whiteBalance);
  // The preset's own number is written back as it was read, unlike the file's version, which the
  // encoder takes from a constant.
  w.field("schemaVersion", preset.schemaVersion);
  w.field("createdAt", preset.createdAt.secondsSinceReferenceDate());
  w.field("updatedAt", preset.updatedAt.secondsSinceReferenceDate());
  return j;
}

ShootingPreset readPreset(const nlohmann::json& j) {
  JsonObjectReader r(j);
  ShootingPreset preset;
  r.required("presetID", preset.presetID);
  r.required("name", preset.name);
  r.optional("detail", preset.detail);
  preset.attributes = readArray<LiveShootingAttribute>(r, "attributes", readAttribute);
  r.optional("whiteBalance", preset.whiteBalance);
  r.required("schemaVersion", preset.schemaVersion);
  preset.createdAt = Date::fromSecondsSinceReferenceDate(readReferenceSeconds(r, "createdAt"));
  preset.updatedAt = Date::fromSecondsSinceReferenceDate(readReferenceSeconds(r, "updatedAt"));
  return preset;
}

}  // namespace

std::expected<ShootingPresetStoreFile, JsonError> decodePresetStoreFile(std::string_view text) {
  auto parsed = parseJsonText(text);
  // Malformed text ends here with the parser's error; the handlers below deal with well-formed
  // JSON of the wrong shape.
  if (!parsed) return std::unexpected(parsed.error());
  try {
    JsonObjectReader r(*parsed);
    ShootingPresetStoreFile file;
    r.required("version", file.version);
    file.presets = readArray<ShootingPreset>(r, "presets", readPreset);
    return file;
  } catch (const JsonDecodeError& e) {
    return std::unexpected(e.error());
  } catch (const nlohmann::json::exception& e) {
    // Exceptions raised by the JSON library itself are reported as wrongKind with the library's
    // message, so they do not leave this function.
    return std::unexpected(JsonError{JsonErrorKind::wrongKind, {}, e.what()});
  }
}

std::expected<std::string, JsonError> encodePresetStoreFile(const ShootingPresetStoreFile& file) {
  try {
    nlohmann::json j;
    JsonObjectWriter w(j);
    w.field("version", ShootingPresetStoreFile::currentVersion);
    nlohmann::json presets = nlohmann::json::array();
    // The file's order of presets is kept; nothing is sorted or filtered on the way out.
    for (const auto& preset : file.presets) presets.push_back(writePreset(preset));
    w.object()["presets"] = std::move(presets);
    return writeJsonText(j);
  } catch (const JsonEncodeError& e) {
    return std::unexpected(e.error());
  }
}

}  // namespace kelmora
