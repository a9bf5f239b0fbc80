#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace kelmora {

// One case of an enumeration and the text that stands for it in files and on the wire. A table of
// these, declared once beside the enumeration, is the single source of its texts:
//
//   enum class ShootingState { active, ended };
//   inline constexpr EnumName<ShootingState> kShootingStateNames[] = {
//       {ShootingState::active, "active"}, {ShootingState::ended, "ended"}};
//
// The header declares the JSON coding with KELMORA_JSON_ENUM_DECLARE(ShootingState) and the .cpp
// defines it with KELMORA_JSON_ENUM(ShootingState, kShootingStateNames) from Shared/Json/JsonCoding.hpp.
template <typename E>
struct EnumName {
  E value;
  std::string_view name;
};

// The text of `value`, or nullopt when the table lacks it.
template <typename E, std::size_t N>
constexpr std::optional<std::string_view> enumName(const EnumName<E> (&table)[N], E value) {
  for (const auto& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return std::nullopt;
}

// The case whose text is exactly `name` (case-sensitive), or nullopt.
template <typename E, std::size_t N>
constexpr std::optional<E> enumFromName(const EnumName<E> (&table)[N], std::string_view name) {
  for (const auto& entry : table) {
    if (entry.name == name) return entry.value;
  }
  return std::nullopt;
}

}  // namespace kelmora

// Declares to_json/from_json for an enumeration; put it in the enumeration's namespace.
#define KELMORA_JSON_ENUM_DECLARE(Type)               \
  void to_json(nlohmann::json& j, const Type& value); \
  void from_json(const nlohmann::json& j, Type& value);
