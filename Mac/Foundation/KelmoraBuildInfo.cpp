/*
 * Offers the identity and version values fixed at compile time, both as a JSON dictionary and as
 * strings ready for display. aboutVersion() and buildLine() read the build time back from the
 * dictionary through KelmoraBuildStamp, while version and build number come straight from the
 * macros.
 */
#include "Mac/Foundation/KelmoraBuildInfo.hpp"

#include <nlohmann/json.hpp>

#include "KelmoraBuildInfoValues.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Shell/KelmoraBuildStamp.hpp"

namespace kelmora::KelmoraBuildInfo {

const nlohmann::json& infoDictionary() {
  // Built on the first call and never deleted, so the returned reference stays valid until the
  // process ends.
  static const nlohmann::json* info = new nlohmann::json{
      {"CFBundleIdentifier", std::string(AppBrand::bundleIdentifier)},
      {"CFBundleName", std::string(AppBrand::name)},
      {"CFBundleShortVersionString", KELMORA_MARKETING_VERSION},
      {"CFBundleVersion", KELMORA_BUILD_NUMBER},
      {std::string(KelmoraBuildStamp::infoKey), KELMORA_BUILD_TIMESTAMP},
  };
  return *info;
}

std::string marketingVersion() {
  return KELMORA_MARKETING_VERSION;
}

std::string buildNumber() {
  return KELMORA_BUILD_NUMBER;
}

std::string aboutVersion() {
  const auto raw = KelmoraBuildStamp::rawValue(infoDictionary());
  return KelmoraBuildStamp::aboutVersionValue(KELMORA_MARKETING_VERSION, KELMORA_BUILD_NUMBER,
                                              raw ? std::optional<std::string_view>(*raw) : std::nullopt);
}

std::string buildLine() {
  const auto raw = KelmoraBuildStamp::rawValue(infoDictionary());
  // A build time that could not be read from the dictionary is passed on as nullopt.
  return KelmoraBuildStamp::buildLine(raw ? std::optional<std::string_view>(*raw) : std::nullopt);
}

}  // namespace kelmora::KelmoraBuildInfo
