#pragma once

// Coding details shared by the live payloads. Include only from .cpp files: it pulls in
// <nlohmann/json.hpp> through the Shared/Json helpers.

#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/Date.hpp"
#include "Shared/Json/JsonCoding.hpp"

namespace kelmora::LiveShootingJson {

// Live dates are internet date-time text with whole seconds. Date's own decoder accepts a fraction and
// drops it; a live body carrying one was not written by a conforming peer and fails as a whole.
inline Date wholeSecondDate(const nlohmann::json& value, std::string_view key) {
  if (!value.is_string()) {
    throw JsonDecodeError(JsonErrorKind::wrongKind, "expected an ISO-8601 date string", std::string(key));
  }
  const std::string& text = value.get_ref<const std::string&>();
  const auto date = Date::parseISO8601(text);
  if (!date || text.find('.') != std::string::npos) {
    throw JsonDecodeError(JsonErrorKind::invalidValue, "expected an ISO-8601 date with whole seconds",
                          std::string(key));
  }
  return *date;
}

inline Date requiredDate(const JsonObjectReader& reader, std::string_view key) {
  const nlohmann::json* value = reader.find(key);
  if (value == nullptr) {
    throw JsonDecodeError(JsonErrorKind::missingKey, "required key is missing", std::string(key));
  }
  return wholeSecondDate(*value, key);
}

}  // namespace kelmora::LiveShootingJson
