#pragma once

#include <concepts>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace kelmora {

// One "key=value" of a log line. Private values (names, paths, addresses, anything a user typed) are
// shown as "<private>" unless private logging is on (LogSettings); secrets are never logged at all.
struct LogArgument {
  std::string key;
  std::string value;
  bool isPrivate = false;
};

namespace detail {
template <class T>
std::string logText(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    return value.string();
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_enum_v<T> && !fmt::is_formattable<T>::value) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(value));
  } else {
    return fmt::format("{}", value);
  }
}
}  // namespace detail

// A value that may be shown as it is (counts, states, identifiers, error cases).
template <class T>
LogArgument logPublic(std::string_view key, const T& value) {
  return {std::string(key), detail::logText(value), false};
}

// A value redacted as "<private>" unless private logging is on.
template <class T>
LogArgument logPrivate(std::string_view key, const T& value) {
  return {std::string(key), detail::logText(value), true};
}

}  // namespace kelmora
