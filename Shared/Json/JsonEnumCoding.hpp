#pragma once

// JSON coding of enumerations by their EnumName tables.

#include "Shared/Json/JsonCoder.hpp"
#include "Shared/Json/JsonEnum.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace kelmora {

namespace json_detail {
template <typename E, std::size_t N>
void readEnum(const nlohmann::json& j, E& out, const EnumName<E> (&table)[N]) {
  if (!j.is_string()) throwWrongKind(j, "a string");
  const auto& text = j.get_ref<const std::string&>();
  const auto value = enumFromName(table, text);
  if (!value) throwUnknownEnumText(text);
  out = *value;
}
template <typename E, std::size_t N>
void writeEnum(nlohmann::json& j, E value, const EnumName<E> (&table)[N]) {
  const auto name = enumName(table, value);
  if (!name) throwUnnamedEnumCase(static_cast<long long>(value));
  j = std::string(*name);
}
}  // namespace json_detail

// Defines to_json/from_json for enumeration `Type` from its EnumName table: each case is written as
// its text; unknown text fails with invalidValue. Use in the .cpp, in the enumeration's namespace.
#define KELMORA_JSON_ENUM(Type, table)                   \
  void to_json(nlohmann::json& j, const Type& value) {   \
    ::kelmora::json_detail::writeEnum(j, value, table);  \
  }                                                      \
  void from_json(const nlohmann::json& j, Type& value) { \
    ::kelmora::json_detail::readEnum(j, value, table);   \
  }

}  // namespace kelmora
