#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

// What the build wrote about itself: the application's information dictionary with its identifier
// ("CFBundleIdentifier"), version ("CFBundleShortVersionString"), build number ("CFBundleVersion") and
// build time ("KelmoraBuildTimestamp", UTC with "Z"). Only this service's source includes the generated
// values, so a new build time recompiles one file. Any thread.
namespace kelmora::KelmoraBuildInfo {

const nlohmann::json& infoDictionary();
std::string marketingVersion();
std::string buildNumber();
// "0.1.0 (212)": the version and, in brackets, the build number, as the about box and "--version" show it.
std::string aboutVersion();
// "Build: 14.03.2025 · 09:05:00", or "Build: Unbekannt" when the build wrote no readable time.
std::string buildLine();

}  // namespace kelmora::KelmoraBuildInfo
