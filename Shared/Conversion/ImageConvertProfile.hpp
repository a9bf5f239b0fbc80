#pragma once
// A named set of conversion settings, and the three built-in profiles with their fixed identifiers.

#include <array>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Shared/Conversion/ImageConvertSettings.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

struct ImageConvertProfile {
  UUID id;
  std::string name;
  ImageConvertSettings settings;
  bool isBuiltIn = false;

  bool operator==(const ImageConvertProfile&) const = default;

  // "Webshop", "Hohe Qualität", "Originalgrösse" with A1111111-..., A2222222-..., A3333333-...; always in
  // this order. The names are profile names, not localisation keys.
  static const std::array<ImageConvertProfile, 3>& builtIn();
};

// JSON keys "id" (upper-case UUID text), "name", "settings", "isBuiltIn"; all four required on decode.
void to_json(nlohmann::json& json, const ImageConvertProfile& profile);
void from_json(const nlohmann::json& json, ImageConvertProfile& profile);

}  // namespace kelmora
