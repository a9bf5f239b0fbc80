#pragma once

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
// The .cpp file then defines the JSON coding with KELMORA_JSON_ENUM (Shared/Json/JsonCoding.hpp).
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
