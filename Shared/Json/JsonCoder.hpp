#pragma once

// JsonCoder<T>: how one C++ type maps to a JSON value, strictly. Pulls in <nlohmann/json.hpp>; include
// it (or Shared/Json/JsonCoding.hpp) from .cpp files only.

#include "Shared/Json/JsonError.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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
      // parseJsonText turns every integral literal that fits 64 bits ("3.0", "1e2") into an integer, so a
      // double here is a literal that was not integral or did not fit, or a value built in code. Only
      // doubles below 2^53 hold integers exactly; beyond that the double may be a rounded neighbour of
      // the literal (-9223372036854775809 reads as -2^63), so it is refused, never taken as that neighbour.
      const double d = j.get<double>();
      constexpr double two53 = 9007199254740992.0;
      if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= two53) {
        json_detail::throwOutOfRange(j, "integer");
      }
      const auto i = static_cast<std::int64_t>(d);
      if (!std::in_range<T>(i)) json_detail::throwOutOfRange(j, "integer");
      out = static_cast<T>(i);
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

}  // namespace kelmora
