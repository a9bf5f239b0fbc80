#pragma once

#include "Shared/Json/JsonCoder.hpp"
#include "Shared/Json/JsonContainerCoders.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// Reads the members of one JSON object. Throws JsonDecodeError(wrongKind) when `j` is not an object.
// Absent and null members are the same thing. The reader refers to `j`, which must outlive it.
class JsonObjectReader {
 public:
  explicit JsonObjectReader(const nlohmann::json& j) : object_(j) {
    if (!j.is_object()) json_detail::throwWrongKind(j, "an object");
  }

  // Throws JsonDecodeError(missingKey) when `key` is absent or null, or the value's own error.
  template <typename T>
  void required(std::string_view key, T& out) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr) {
      throw JsonDecodeError(JsonErrorKind::missingKey, "required key is missing", std::string(key));
    }
    json_detail::readMember(*value, key, out);
  }

  // Absent or null resets `out`; a present value must decode.
  template <typename T>
  void optional(std::string_view key, std::optional<T>& out) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr) {
      out.reset();
      return;
    }
    T decoded{};
    json_detail::readMember(*value, key, decoded);
    out = std::move(decoded);
  }

  // Absent or null leaves `out` as it is (the record's default); a present value must decode.
  template <typename T>
  void optional(std::string_view key, T& out) const {
    if (const nlohmann::json* value = find(key)) json_detail::readMember(*value, key, out);
  }

  // True when `key` is present and not null.
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // The member for `key`, or nullptr when absent or null.
  const nlohmann::json* find(std::string_view key) const {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  const nlohmann::json& object() const { return object_; }

 private:
  const nlohmann::json& object_;
};

}  // namespace kelmora
