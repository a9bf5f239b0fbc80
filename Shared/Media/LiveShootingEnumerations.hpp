#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

// The small state enumerations of a shooting. Their raw strings are shared with the phone and the
// shooting file; construction from text is exact and case-sensitive, and unknown text gives none (so a
// record holding one fails to decode).
namespace kelmora {

enum class LiveShootingLifecycle { active, ended };
enum class LiveShootingStorageState { received, assigned, storing, stored, failed };
enum class LiveShootingConnectionState { connected, disconnected };
enum class LiveShootingPhotoOrigin { capture, fileImport };
enum class ShootingMediaType { photo, livePhoto, video };
enum class ShootingResourceRole { primary, pairedVideo };
enum class LiveShootingCaptureSource { kelmora, iosCamera };

std::string_view rawValue(LiveShootingLifecycle value);
std::string_view rawValue(LiveShootingStorageState value);
std::string_view rawValue(LiveShootingConnectionState value);
std::string_view rawValue(LiveShootingPhotoOrigin value);
std::string_view rawValue(ShootingMediaType value);
std::string_view rawValue(ShootingResourceRole value);
std::string_view rawValue(LiveShootingCaptureSource value);

// `fromRaw<E>("…")`: the case with that raw string, or none.
template <class E>
std::optional<E> fromRaw(std::string_view text);

template <>
std::optional<LiveShootingLifecycle> fromRaw(std::string_view text);
template <>
std::optional<LiveShootingStorageState> fromRaw(std::string_view text);
template <>
std::optional<LiveShootingConnectionState> fromRaw(std::string_view text);
template <>
std::optional<LiveShootingPhotoOrigin> fromRaw(std::string_view text);
template <>
std::optional<ShootingMediaType> fromRaw(std::string_view text);
template <>
std::optional<ShootingResourceRole> fromRaw(std::string_view text);
template <>
std::optional<LiveShootingCaptureSource> fromRaw(std::string_view text);

void to_json(nlohmann::json& j, const LiveShootingLifecycle& value);
void from_json(const nlohmann::json& j, LiveShootingLifecycle& value);
void to_json(nlohmann::json& j, const LiveShootingStorageState& value);
void from_json(const nlohmann::json& j, LiveShootingStorageState& value);
void to_json(nlohmann::json& j, const LiveShootingConnectionState& value);
void from_json(const nlohmann::json& j, LiveShootingConnectionState& value);
void to_json(nlohmann::json& j, const LiveShootingPhotoOrigin& value);
void from_json(const nlohmann::json& j, LiveShootingPhotoOrigin& value);
void to_json(nlohmann::json& j, const ShootingMediaType& value);
void from_json(const nlohmann::json& j, ShootingMediaType& value);
void to_json(nlohmann::json& j, const ShootingResourceRole& value);
void from_json(const nlohmann::json& j, ShootingResourceRole& value);
void to_json(nlohmann::json& j, const LiveShootingCaptureSource& value);
void from_json(const nlohmann::json& j, LiveShootingCaptureSource& value);

// Work started under generation `task` is current only while the generation is still `task`.
namespace ShootingWorkGeneration {
constexpr bool isCurrent(long long task, long long current) {
  return task == current;
}
}  // namespace ShootingWorkGeneration

}  // namespace kelmora
