/*
 * Supplies the fixed profiles and converts a profile to and from JSON; the settings member goes
 * through its own JSON conversion, so an error raised there surfaces here too.
 */
#include "Shared/Conversion/ImageConvertProfile.hpp"

#include <nlohmann/json.hpp>

#include "Shared/Json/JsonCoding.hpp"

namespace kelmora {

const std::array<ImageConvertProfile, 3>& ImageConvertProfile::builtIn() {
  // Built once on first use and shared afterwards, so the returned reference stays valid. The
  // parse results are dereferenced unchecked, so each identifier literal must be a well-formed
  // UUID.
  static const std::array<ImageConvertProfile, 3> profiles{
      ImageConvertProfile{*UUID::parse("A1111111-1111-4111-8111-111111111111"), "Webshop",
                          ImageConvertSettings::webshop(), true},
      ImageConvertProfile{*UUID::parse("A2222222-2222-4222-8222-222222222222"), "Hohe Qualit\u00e4t",
                          ImageConvertSettings::highQuality(), true},
      ImageConvertProfile{*UUID::parse("A3333333-3333-4333-8333-333333333333"), "Originalgr\u00f6sse",
                          ImageConvertSettings::originalSize(), true},
  };
  return profiles;
}

void to_json(nlohmann::json& j, const ImageConvertProfile& p) {
  j = nlohmann::json::object();
  j["id"] = p.id.string();
  j["name"] = p.name;
  j["settings"] = p.settings;
  j["isBuiltIn"] = p.isBuiltIn;
}

void from_json(const nlohmann::json& j, ImageConvertProfile& out) {
  JsonObjectReader r(j);
  // Decoding fills a local first; a throw from a later field leaves out as it was.
  ImageConvertProfile p;
  r.required("id", p.id);
  r.required("name", p.name);
  r.required("settings", p.settings);
  r.required("isBuiltIn", p.isBuiltIn);
  out = std::move(p);
}

}  // namespace kelmora
