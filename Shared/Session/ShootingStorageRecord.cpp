/*
 * One name table serves both the raw-text functions and the JSON form of the kind, so a new kind
 * needs its row only there.
 */
#include "Shared/Session/ShootingStorageRecord.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {
constexpr EnumName<ShootingStorageKind> kKindNames[] = {
    {ShootingStorageKind::kelmoraLibrary, "kelmoraLibrary"},
    {ShootingStorageKind::externalFolder, "externalFolder"}};
}  // namespace

std::string_view rawValue(ShootingStorageKind kind) {
  // A kind without a row gives empty text, not a failure.
  return enumName(kKindNames, kind).value_or("");
}

std::optional<ShootingStorageKind> shootingStorageKindFromRaw(std::string_view text) {
  return enumFromName(kKindNames, text);
}

KELMORA_JSON_ENUM(ShootingStorageKind, kKindNames)

void to_json(nlohmann::json& j, const ShootingStorageRecord& record) {
  JsonObjectWriter w(j);
  w.field("formatVersion", record.formatVersion);
  w.field("kind", record.kind);
}

void from_json(const nlohmann::json& j, ShootingStorageRecord& record) {
  JsonObjectReader r(j);
  // The version is taken as read, without comparing it to currentFormatVersion.
  r.required("formatVersion", record.formatVersion);
  r.required("kind", record.kind);
}

}  // namespace kelmora
