/*
 * Gives the version enums their text names and converts version records and trashed records to and
 * from JSON objects. One name table per enum is used both by its rawValue overload and by its JSON
 * macro line, so the two can't drift apart. The writer and the reader of a record use the same
 * keys, so a key changed in one must change in the other. A trashed record nests a whole version,
 * so its conversion runs through the version's own functions. The rule that ties the Lightroom
 * product to the application lives in make alone, and decoding does not pass through it.
 */
#include "Shared/Versions/ShootingPhotoVersion.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {
// These strings are the text form in JSON as well as in rawValue. Renaming one changes what is
// written and which stored text matches when it is read back.
constexpr EnumName<ShootingExternalApplication> kApplicationNames[] = {
    {ShootingExternalApplication::kelmora, "kelmora"},
    {ShootingExternalApplication::lightroom, "lightroom"},
    {ShootingExternalApplication::photoshop, "photoshop"},
    {ShootingExternalApplication::other, "other"}};
constexpr EnumName<ShootingLightroomProduct> kProductNames[] = {
    {ShootingLightroomProduct::classic, "classic"},
    {ShootingLightroomProduct::desktop, "desktop"},
    {ShootingLightroomProduct::unknown, "unknown"}};
constexpr EnumName<ShootingVersionFileType> kFileTypeNames[] = {
    {ShootingVersionFileType::original, "original"},
    {ShootingVersionFileType::rawCopy, "rawCopy"},
    {ShootingVersionFileType::xmpSidecar, "xmpSidecar"},
    {ShootingVersionFileType::psd, "psd"},
    {ShootingVersionFileType::tiff, "tiff"},
    {ShootingVersionFileType::jpeg, "jpeg"},
    {ShootingVersionFileType::heic, "heic"},
    {ShootingVersionFileType::other, "other"}};
constexpr EnumName<ShootingVersionEditingState> kEditingStateNames[] = {
    {ShootingVersionEditingState::idle, "idle"},
    {ShootingVersionEditingState::preparing, "preparing"},
    {ShootingVersionEditingState::externalOpen, "externalOpen"},
    {ShootingVersionEditingState::updating, "updating"},
    {ShootingVersionEditingState::failed, "failed"}};
}  // namespace

// The lookup yields an optional. A value without a row in the table comes out as an empty view
// instead of an error, so a new enumerator needs its row too.
std::string_view rawValue(ShootingExternalApplication v) {
  return enumName(kApplicationNames, v).value_or("");
}
std::string_view rawValue(ShootingLightroomProduct v) {
  return enumName(kProductNames, v).value_or("");
}
std::string_view rawValue(ShootingVersionFileType v) {
  return enumName(kFileTypeNames, v).value_or("");
}
std::string_view rawValue(ShootingVersionEditingState v) {
  return enumName(kEditingStateNames, v).value_or("");
}

// Each line must name the same table as the matching rawValue above, or the JSON text and the raw
// value would differ.
KELMORA_JSON_ENUM(ShootingExternalApplication, kApplicationNames)
KELMORA_JSON_ENUM(ShootingLightroomProduct, kProductNames)
KELMORA_JSON_ENUM(ShootingVersionFileType, kFileTypeNames)
KELMORA_JSON_ENUM(ShootingVersionEditingState, kEditingStateNames)

ShootingPhotoVersion ShootingPhotoVersion::make(ShootingPhotoVersion fields) {
  // Photoshop with classic comes out as Photoshop with no product, Lightroom with none becomes
  // Lightroom with unknown, and Lightroom with desktop passes unchanged.
  if (fields.application != ShootingExternalApplication::lightroom) {
    fields.lightroomProduct.reset();
  } else if (!fields.lightroomProduct) {
    fields.lightroomProduct = ShootingLightroomProduct::unknown;
  }
  // The parameter is taken by value, so the edits above touch this function's copy and not an
  // object the caller still holds.
  return fields;
}

void to_json(nlohmann::json& j, const ShootingPhotoVersion& v) {
  JsonObjectWriter w(j);
  w.field("versionID", v.versionID);
  w.field("photoID", v.photoID);
  // Members that are std::optional go through optional and the rest through field. The reader
  // below makes the same split, which has to stay in step.
  w.optional("parentVersionID", v.parentVersionID);
  w.field("application", v.application);
  w.field("fileType", v.fileType);
  w.field("relativeFilePath", v.relativeFilePath);
  w.optional("sidecarRelativePath", v.sidecarRelativePath);
  w.optional("previewRelativePath", v.previewRelativePath);
  w.field("createdAt", v.createdAt);
  w.field("modifiedAt", v.modifiedAt);
  w.field("displayName", v.displayName);
  w.field("editingState", v.editingState);
  w.field("isAvailable", v.isAvailable);
  w.field("isOriginal", v.isOriginal);
  w.optional("frozenFilenameStem", v.frozenFilenameStem);
  w.optional("lightroomProduct", v.lightroomProduct);
}

void from_json(const nlohmann::json& j, ShootingPhotoVersion& v) {
  JsonObjectReader r(j);
  r.required("versionID", v.versionID);
  r.required("photoID", v.photoID);
  r.optional("parentVersionID", v.parentVersionID);
  r.required("application", v.application);
  r.required("fileType", v.fileType);
  r.required("relativeFilePath", v.relativeFilePath);
  r.optional("sidecarRelativePath", v.sidecarRelativePath);
  r.optional("previewRelativePath", v.previewRelativePath);
  r.required("createdAt", v.createdAt);
  r.required("modifiedAt", v.modifiedAt);
  r.required("displayName", v.displayName);
  r.required("editingState", v.editingState);
  // Read as required although the struct has a default of true: the defaults serve versions built
  // in code, not records lacking the key.
  r.required("isAvailable", v.isAvailable);
  r.required("isOriginal", v.isOriginal);
  r.optional("frozenFilenameStem", v.frozenFilenameStem);
  // Taken as stored, so a decoded version may pair Photoshop with a product or have Lightroom with
  // none. Code that relies on make's pairing can't assume it for decoded versions.
  r.optional("lightroomProduct", v.lightroomProduct);
}

void to_json(nlohmann::json& j, const ShootingTrashedPhotoVersion& t) {
  JsonObjectWriter w(j);
  w.field("version", t.version);
  w.field("trashedAt", t.trashedAt);
  w.field("wasPreferred", t.wasPreferred);
  w.optional("preferredBeforeTrash", t.preferredBeforeTrash);
}

void from_json(const nlohmann::json& j, ShootingTrashedPhotoVersion& t) {
  JsonObjectReader r(j);
  // Decoded by the version's from_json above, so the product is not normalised here either.
  r.required("version", t.version);
  r.required("trashedAt", t.trashedAt);
  r.required("wasPreferred", t.wasPreferred);
  r.optional("preferredBeforeTrash", t.preferredBeforeTrash);
}

}  // namespace kelmora
