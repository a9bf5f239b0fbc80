#pragma once

#include <string_view>

namespace kelmora {

// A user-defaults key declared once with its type and default, e.g. in a named namespace:
//   constexpr DefaultsKey<bool> showGrid{"viewer.showGrid.v1", true};
//   inline const DefaultsKey<std::string> lastLibrary{"library.last.v1", ""};
// T is one of bool, std::int64_t, double, std::string, Defaults::Bytes, Defaults::Date, nlohmann::json.
template <class T>
struct DefaultsKey {
  std::string_view name;
  T defaultValue;
};

}  // namespace kelmora
