#pragma once

#include "Shared/Json/JsonCoder.hpp"
#include "Shared/Json/JsonContainerCoders.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// Writes the members of one JSON object; construction makes `j` an empty object. The writer refers
// to `j`, which must outlive it. Throws JsonEncodeError (nonFinite, invalidValue) with the key path.
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(nlohmann::json& j) : object_(j) { object_ = nlohmann::json::object(); }

  template <typename T>
  void field(std::string_view key, const T& value) {
    json_detail::writeMember(object_[std::string(key)], key, value);
  }

  // Leaves the key out when `value` is absent.
  template <typename T>
  void optional(std::string_view key, const std::optional<T>& value) {
    if (value) field(key, *value);
  }

  nlohmann::json& object() { return object_; }

 private:
  nlohmann::json& object_;
};

}  // namespace kelmora
