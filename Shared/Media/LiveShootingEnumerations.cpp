/*
 * Maps the shooting enumerations to and from their raw strings, with one constexpr table for each
 * type. rawValue looks a value up by enumerator and fromRaw looks it up by text. The JSON macro at
 * the end is handed the same tables, so the spelling of a case is written once. A new enumerator
 * needs a row in its table, and a new type needs a table, a rawValue overload, a fromRaw
 * specialization and a JSON line.
 */
#include "Shared/Media/LiveShootingEnumerations.hpp"

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

namespace {
constexpr EnumName<LiveShootingLifecycle> kLifecycleNames[] = {{LiveShootingLifecycle::active, "active"},
                                                               {LiveShootingLifecycle::ended, "ended"}};
constexpr EnumName<LiveShootingStorageState> kStorageStateNames[] = {
    {LiveShootingStorageState::received, "received"},
    {LiveShootingStorageState::assigned, "assigned"},
    {LiveShootingStorageState::storing, "storing"},
    {LiveShootingStorageState::stored, "stored"},
    {LiveShootingStorageState::failed, "failed"}};
constexpr EnumName<LiveShootingConnectionState> kConnectionStateNames[] = {
    {LiveShootingConnectionState::connected, "connected"},
    {LiveShootingConnectionState::disconnected, "disconnected"}};
// These strings are stored data, so renaming an enumerator must leave its text alone. Changing
// "fileImport" here would make records that already hold it fail to decode.
constexpr EnumName<LiveShootingPhotoOrigin> kOriginNames[] = {
    {LiveShootingPhotoOrigin::capture, "capture"}, {LiveShootingPhotoOrigin::fileImport, "fileImport"}};
constexpr EnumName<ShootingMediaType> kMediaTypeNames[] = {{ShootingMediaType::photo, "photo"},
                                                           {ShootingMediaType::livePhoto, "livePhoto"},
                                                           {ShootingMediaType::video, "video"}};
constexpr EnumName<ShootingResourceRole> kResourceRoleNames[] = {
    {ShootingResourceRole::primary, "primary"}, {ShootingResourceRole::pairedVideo, "pairedVideo"}};
constexpr EnumName<LiveShootingCaptureSource> kCaptureSourceNames[] = {
    {LiveShootingCaptureSource::kelmora, "kelmora"}, {LiveShootingCaptureSource::iosCamera, "iosCamera"}};

// E and N are deduced from the table, so a table paired with a value of another enumeration does
// not compile. A value that has no row gives an empty view instead of an error, so a forgotten row
// shows up as empty text.
template <class E, std::size_t N>
std::string_view nameOf(const EnumName<E> (&table)[N], E value) {
  return enumName(table, value).value_or(std::string_view{});
}
}  // namespace

std::string_view rawValue(LiveShootingLifecycle value) {
  return nameOf(kLifecycleNames, value);
}
std::string_view rawValue(LiveShootingStorageState value) {
  return nameOf(kStorageStateNames, value);
}
std::string_view rawValue(LiveShootingConnectionState value) {
  return nameOf(kConnectionStateNames, value);
}
std::string_view rawValue(LiveShootingPhotoOrigin value) {
  return nameOf(kOriginNames, value);
}
std::string_view rawValue(ShootingMediaType value) {
  return nameOf(kMediaTypeNames, value);
}
std::string_view rawValue(ShootingResourceRole value) {
  return nameOf(kResourceRoleNames, value);
}
std::string_view rawValue(LiveShootingCaptureSource value) {
  return nameOf(kCaptureSourceNames, value);
}

// E appears only in the return type, so a caller has to name it, as in
// fromRaw<ShootingMediaType>("video"). The primary template in the header has no body; a type
// without a specialization here compiles at the call but fails to link.
template <>
std::optional<LiveShootingLifecycle> fromRaw(std::string_view text) {
  return enumFromName(kLifecycleNames, text);
}
template <>
std::optional<LiveShootingStorageState> fromRaw(std::string_view text) {
  return enumFromName(kStorageStateNames, text);
}
template <>
std::optional<LiveShootingConnectionState> fromRaw(std::string_view text) {
  return enumFromName(kConnectionStateNames, text);
}
template <>
std::optional<LiveShootingPhotoOrigin> fromRaw(std::string_view text) {
  return enumFromName(kOriginNames, text);
}
template <>
std::optional<ShootingMediaType> fromRaw(std::string_view text) {
  return enumFromName(kMediaTypeNames, text);
}
template <>
std::optional<ShootingResourceRole> fromRaw(std::string_view text) {
  return enumFromName(kResourceRoleNames, text);
}
template <>
std::optional<LiveShootingCaptureSource> fromRaw(std::string_view text) {
  return enumFromName(kCaptureSourceNames, text);
}

// These stay inside namespace kelmora because nlohmann::json finds to_json and from_json by
// argument-dependent lookup in the namespace of the type.
KELMORA_JSON_ENUM(LiveShootingLifecycle, kLifecycleNames)
KELMORA_JSON_ENUM(LiveShootingStorageState, kStorageStateNames)
KELMORA_JSON_ENUM(LiveShootingConnectionState, kConnectionStateNames)
KELMORA_JSON_ENUM(LiveShootingPhotoOrigin, kOriginNames)
KELMORA_JSON_ENUM(ShootingMediaType, kMediaTypeNames)
KELMORA_JSON_ENUM(ShootingResourceRole, kResourceRoleNames)
KELMORA_JSON_ENUM(LiveShootingCaptureSource, kCaptureSourceNames)

}  // namespace kelmora
