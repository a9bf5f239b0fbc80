#pragma once

// The coding helpers records use in their to_json/from_json. Include this header only from .cpp files:
// it pulls in <nlohmann/json.hpp>. Record headers include <nlohmann/json_fwd.hpp> and declare
//
//   void to_json(nlohmann::json& j, const Photo& photo);
//   void from_json(const nlohmann::json& j, Photo& photo);
//
// and the .cpp defines them in a few lines:
//
//   void to_json(nlohmann::json& j, const Photo& p) {
//     JsonObjectWriter w(j);
//     w.field("id", p.id);
//     w.optional("caption", p.caption);  // absent optionals are left out
//   }
//   void from_json(const nlohmann::json& j, Photo& p) {
//     JsonObjectReader r(j);
//     r.required("id", p.id);            // missing or null -> JsonDecodeError(missingKey, "id")
//     r.optional("caption", p.caption);  // null reads as absent
//   }
//
// Decoding is strict: a value of the wrong JSON kind, an integer that does not fit its type or is not
// integral, unknown enum text all throw JsonDecodeError carrying the key path. Unknown keys are ignored.
// Encoding refuses non-finite numbers with JsonEncodeError. The top-level entry points (decodeJson,
// encodeJson) return std::expected and never throw these.

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Json/JsonEnum.hpp"
#include "Shared/Json/JsonError.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelmora {

namespace json_detail {
[[noreturn]] void throwWrongKind(const nlohmann::json& j, std::string_view expected);
[[noreturn]] void throwOutOfRange(const nlohmann::json& j, std::string_view target);
[[noreturn]] void throwUnknownEnumText(const std::string& text);
[[noreturn]] void throwUnnamedEnumCase(long long rawValue);
// The double nearest to the shortest decimal form of `value`, so 0.1f is written as 0.1.
double floatAsShortestDouble(float value);
}  // namespace json_detail

// How one C++ type maps to a JSON value. The primary template serves records and enumerations through
// their ADL to_json/from_json; the specialisations below serve the standard types strictly.
template <typename T>
struct JsonCoder {
  static void read(const nlohmann::json& j, T& out) { from_json(j, out); }
  static void write(nlohmann::json& j, const T& value) { to_json(j, value); }
};

template <>
struct JsonCoder<bool> {
  static void read(const nlohmann::json& j, bool& out) {
    if (!j.is_boolean()) json_detail::throwWrongKind(j, "a boolean");
    out = j.get<bool>();
  }
  static void write(nlohmann::json& j, bool value) { j = value; }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct JsonCoder<T> {
  static void read(const nlohmann::json& j, T& out) {
    if (j.is_number_unsigned()) {
      const auto u = j.get<std::uint64_t>();
      if (!std::in_range<T>(u)) json_detail::throwOutOfRange(j, "integer");
      out = static_cast<T>(u);
    } else if (j.is_number_integer()) {
      const auto i = j.get<std::int64_t>();
      if (!std::in_range<T>(i)) json_detail::throwOutOfRange(j, "integer");
      out = static_cast<T>(i);
    } else if (j.is_number_float()) {
      // 3.0 is accepted as 3; 2.5, 1e30 and non-finite values do not fit.
      const double d = j.get<double>();
      constexpr double two63 = 9223372036854775808.0;
      if (!std::isfinite(d) || d != std::trunc(d)) json_detail::throwOutOfRange(j, "integer");
      if (d >= -two63 && d < two63) {
        const auto i = static_cast<std::int64_t>(d);
        if (!std::in_range<T>(i)) json_detail::throwOutOfRange(j, "integer");
        out = static_cast<T>(i);
      } else if (d >= 0 && d < 2 * two63) {
        const auto u = static_cast<std::uint64_t>(d);
        if (!std::in_range<T>(u)) json_detail::throwOutOfRange(j, "integer");
        out = static_cast<T>(u);
      } else {
        json_detail::throwOutOfRange(j, "integer");
      }
    } else {
      json_detail::throwWrongKind(j, "an integer");
    }
  }
  static void write(nlohmann::json& j, T value) {
    if constexpr (std::is_signed_v<T>) {
      j = static_cast<std::int64_t>(value);
    } else {
      j = static_cast<std::uint64_t>(value);
    }
  }
};

template <std::floating_point T>
struct JsonCoder<T> {
  static void read(const nlohmann::json& j, T& out) {
    if (!j.is_number()) json_detail::throwWrongKind(j, "a number");
    const double d = j.get<double>();
    if (!std::isfinite(d)) json_detail::throwOutOfRange(j, "number");
    if constexpr (std::same_as<T, float>) {
      if (std::fabs(d) > std::numeric_limits<float>::max()) json_detail::throwOutOfRange(j, "float");
    }
    out = static_cast<T>(d);
  }
  static void write(nlohmann::json& j, T value) {
    if (!std::isfinite(value)) throw JsonEncodeError(JsonErrorKind::nonFinite, "non-finite number");
    if constexpr (std::same_as<T, float>) {
      j = json_detail::floatAsShortestDouble(value);
    } else {
      j = static_cast<double>(value);
    }
  }
};

template <>
struct JsonCoder<std::string> {
  static void read(const nlohmann::json& j, std::string& out) {
    if (!j.is_string()) json_detail::throwWrongKind(j, "a string");
    out = j.get_ref<const std::string&>();
  }
  static void write(nlohmann::json& j, const std::string& value) { j = value; }
};

// Text that is only written (literals, views).
template <>
struct JsonCoder<std::string_view> {
  static void write(nlohmann::json& j, std::string_view value) { j = std::string(value); }
};

template <std::size_t N>
struct JsonCoder<char[N]> {
  static void write(nlohmann::json& j, const char (&value)[N]) { j = std::string(value); }
};

template <>
struct JsonCoder<nlohmann::json> {
  static void read(const nlohmann::json& j, nlohmann::json& out) { out = j; }
  static void write(nlohmann::json& j, const nlohmann::json& value) { j = value; }
};

// Reads `j` into `out` through JsonCoder<T>.
template <typename T>
void readJson(const nlohmann::json& j, T& out) {
  JsonCoder<T>::read(j, out);
}

// Writes `value` into `j` through JsonCoder<T>.
template <typename T>
void writeJson(nlohmann::json& j, const T& value) {
  JsonCoder<T>::write(j, value);
}

namespace json_detail {
template <typename T>
void readElement(const nlohmann::json& j, std::size_t index, T& out) {
  try {
    JsonCoder<T>::read(j, out);
  } catch (JsonDecodeError& e) {
    e.prependIndex(index);
    throw;
  }
}
template <typename T>
void writeElement(nlohmann::json& j, std::size_t index, const T& value) {
  try {
    JsonCoder<T>::write(j, value);
  } catch (JsonEncodeError& e) {
    e.prependIndex(index);
    throw;
  }
}
template <typename T>
void readMember(const nlohmann::json& j, std::string_view key, T& out) {
  try {
    JsonCoder<T>::read(j, out);
  } catch (JsonDecodeError& e) {
    e.prependKey(key);
    throw;
  } catch (const nlohmann::json::exception& e) {
    // A hand-written from_json that used the nlohmann API directly.
    throw JsonDecodeError(JsonErrorKind::wrongKind, e.what(), std::string(key));
  }
}
template <typename T>
void writeMember(nlohmann::json& j, std::string_view key, const T& value) {
  try {
    JsonCoder<T>::write(j, value);
  } catch (JsonEncodeError& e) {
    e.prependKey(key);
    throw;
  }
}
}  // namespace json_detail

// Inside arrays and maps an absent optional is null.
template <typename T>
struct JsonCoder<std::optional<T>> {
  static void read(const nlohmann::json& j, std::optional<T>& out) {
    if (j.is_null()) {
      out.reset();
      return;
    }
    T value{};
    JsonCoder<T>::read(j, value);
    out = std::move(value);
  }
  static void write(nlohmann::json& j, const std::optional<T>& value) {
    if (value) {
      JsonCoder<T>::write(j, *value);
    } else {
      j = nullptr;
    }
  }
};

template <typename T, typename A>
struct JsonCoder<std::vector<T, A>> {
  static void read(const nlohmann::json& j, std::vector<T, A>& out) {
    if (!j.is_array()) json_detail::throwWrongKind(j, "an array");
    out.clear();
    out.reserve(j.size());
    std::size_t index = 0;
    for (const auto& element : j) {
      T value{};
      json_detail::readElement(element, index++, value);
      out.push_back(std::move(value));
    }
  }
  static void write(nlohmann::json& j, const std::vector<T, A>& values) {
    j = nlohmann::json::array();
    auto& array = j.get_ref<nlohmann::json::array_t&>();
    array.reserve(values.size());
    std::size_t index = 0;
    for (const auto& value : values) {
      json_detail::writeElement(array.emplace_back(), index++, static_cast<const T&>(value));
    }
  }
};

// How a map key type maps to an object key: text as it stands, a UUID as its upper-case text (either
// case is read). Specialise for other key types.
template <typename K>
struct JsonKeyCoder;

template <>
struct JsonKeyCoder<std::string> {
  static std::string write(const std::string& key) { return key; }
  static std::string read(const std::string& key) { return key; }
};

template <>
struct JsonKeyCoder<UUID> {
  static std::string write(const UUID& key) { return key.string(); }
  static UUID read(const std::string& key) {
    const auto parsed = UUID::parse(key);
    if (!parsed) throw JsonDecodeError(JsonErrorKind::invalidValue, "key is not a UUID", key);
    return *parsed;
  }
};

namespace json_detail {
template <typename Map>
void readMap(const nlohmann::json& j, Map& out) {
  using Key = typename Map::key_type;
  using Value = typename Map::mapped_type;
  if (!j.is_object()) throwWrongKind(j, "an object");
  out.clear();
  for (const auto& [text, element] : j.items()) {
    Key key = JsonKeyCoder<Key>::read(text);
    Value value{};
    readMember(element, text, value);
    // Keys that differ only in spelling ("a…" and "A…" for one UUID) would silently drop a value.
    if (!out.emplace(std::move(key), std::move(value)).second) {
      throw JsonDecodeError(JsonErrorKind::invalidValue, "duplicate key", text);
    }
  }
}
template <typename Map>
void writeMap(nlohmann::json& j, const Map& values) {
  j = nlohmann::json::object();
  for (const auto& [key, value] : values) {
    std::string text = JsonKeyCoder<typename Map::key_type>::write(key);
    writeMember(j[text], text, value);
  }
}
template <typename Set>
void readSet(const nlohmann::json& j, Set& out) {
  if (!j.is_array()) throwWrongKind(j, "an array");
  out.clear();
  std::size_t index = 0;
  for (const auto& element : j) {
    typename Set::value_type value{};
    readElement(element, index++, value);
    out.insert(std::move(value));
  }
}
template <typename Set>
void writeSet(nlohmann::json& j, const Set& values) {
  j = nlohmann::json::array();
  auto& array = j.get_ref<nlohmann::json::array_t&>();
  array.reserve(values.size());
  std::size_t index = 0;
  for (const auto& value : values) writeElement(array.emplace_back(), index++, value);
}
}  // namespace json_detail

// A fixed-size array must have exactly N elements.
template <typename T, std::size_t N>
struct JsonCoder<std::array<T, N>> {
  static void read(const nlohmann::json& j, std::array<T, N>& out) {
    if (!j.is_array()) json_detail::throwWrongKind(j, "an array");
    if (j.size() != N) {
      throw JsonDecodeError(JsonErrorKind::invalidValue, "expected " + std::to_string(N) + " elements");
    }
    for (std::size_t i = 0; i < N; ++i) json_detail::readElement(j[i], i, out[i]);
  }
  static void write(nlohmann::json& j, const std::array<T, N>& values) {
    j = nlohmann::json::array();
    auto& array = j.get_ref<nlohmann::json::array_t&>();
    for (std::size_t i = 0; i < N; ++i) json_detail::writeElement(array.emplace_back(), i, values[i]);
  }
};

// Sets are arrays (an unordered set in its own order; the writer sorts only object keys). Duplicates in
// the input collapse.
template <typename T, typename C, typename A>
struct JsonCoder<std::set<T, C, A>> {
  static void read(const nlohmann::json& j, std::set<T, C, A>& out) { json_detail::readSet(j, out); }
  static void write(nlohmann::json& j, const std::set<T, C, A>& values) { json_detail::writeSet(j, values); }
};

template <typename T, typename H, typename E, typename A>
struct JsonCoder<std::unordered_set<T, H, E, A>> {
  static void read(const nlohmann::json& j, std::unordered_set<T, H, E, A>& out) {
    json_detail::readSet(j, out);
  }
  static void write(nlohmann::json& j, const std::unordered_set<T, H, E, A>& values) {
    json_detail::writeSet(j, values);
  }
};

// Maps are objects; keys go through JsonKeyCoder.
template <typename K, typename T, typename C, typename A>
struct JsonCoder<std::map<K, T, C, A>> {
  static void read(const nlohmann::json& j, std::map<K, T, C, A>& out) { json_detail::readMap(j, out); }
  static void write(nlohmann::json& j, const std::map<K, T, C, A>& values) {
    json_detail::writeMap(j, values);
  }
};

template <typename K, typename T, typename H, typename E, typename A>
struct JsonCoder<std::unordered_map<K, T, H, E, A>> {
  static void read(const nlohmann::json& j, std::unordered_map<K, T, H, E, A>& out) {
    json_detail::readMap(j, out);
  }
  static void write(nlohmann::json& j, const std::unordered_map<K, T, H, E, A>& values) {
    json_detail::writeMap(j, values);
  }
};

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

enum class JsonStyle { compact, pretty };

// Parses JSON text. Fails with `syntax` on malformed text, invalid UTF-8 or nesting deeper than
// kMaxJsonDepth. Never throws (except std::bad_alloc).
inline constexpr int kMaxJsonDepth = 512;
std::expected<nlohmann::json, JsonError> parseJsonText(std::string_view text);

// Writes `value` with sorted keys, "/" escaped as "\/", integers exact and doubles with a fraction or
// exponent. Fails with `nonFinite` for NaN or infinities and `invalidValue` for strings that are not
// UTF-8. Compact has no white space; pretty indents by two spaces.
std::expected<std::string, JsonError> writeJsonText(const nlohmann::json& value,
                                                    JsonStyle style = JsonStyle::compact);

// Decodes an already parsed value. Never throws JsonDecodeError.
template <typename T>
std::expected<T, JsonError> decodeJsonValue(const nlohmann::json& j) {
  try {
    T out{};
    JsonCoder<T>::read(j, out);
    return out;
  } catch (const JsonDecodeError& e) {
    return std::unexpected(e.error());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonError{JsonErrorKind::wrongKind, {}, e.what()});
  }
}

template <typename T>
std::expected<T, JsonError> decodeJson(std::string_view text) {
  auto parsed = parseJsonText(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return decodeJsonValue<T>(*parsed);
}

// Encodes to a JSON value. Never throws JsonEncodeError.
template <typename T>
std::expected<nlohmann::json, JsonError> encodeJsonValue(const T& value) {
  try {
    nlohmann::json j;
    JsonCoder<T>::write(j, value);
    return j;
  } catch (const JsonEncodeError& e) {
    return std::unexpected(e.error());
  }
}

template <typename T>
std::expected<std::string, JsonError> encodeJson(const T& value) {
  auto j = encodeJsonValue(value);
  if (!j) return std::unexpected(std::move(j.error()));
  return writeJsonText(*j, JsonStyle::compact);
}

template <typename T>
std::expected<std::string, JsonError> encodeJsonPretty(const T& value) {
  auto j = encodeJsonValue(value);
  if (!j) return std::unexpected(std::move(j.error()));
  return writeJsonText(*j, JsonStyle::pretty);
}

}  // namespace kelmora
